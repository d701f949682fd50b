// velquist-channel: publishes a release into the portal's update channel, makes the key pair of signed
// updates, signs and checks a channel folder.

#include <string>
#include <vector>

#include "AsciiText.h"
#include "ChannelPublisher.h"
#include "ChannelSigner.h"
#include "Console.h"
#include "SecretFile.h"

namespace {

constexpr const char* kUsage =
    "usage:\n"
    "  velquist-channel publish --program-folder <folder> [--key <key file>] [--keep <n>] <channel folder>\n"
    "      makes the channel of the release in the program folder: the files that differ from any release\n"
    "      the channel keeps (the last n, 5 unless said once), binary patches from each, the manifest, its\n"
    "      signature with --key, and the version list last\n"
    "  velquist-channel keygen <key file>\n"
    "      makes a new private key file, readable by you alone, and prints the public key\n"
    "      (the value of the build option VELQUIST_UPDATE_PUBLIC_KEY)\n"
    "  velquist-channel public-key <key file>\n"
    "      prints the public key of a key file again\n"
    "  velquist-channel sign --key <key file> <channel folder>\n"
    "      writes Velquist_ver.manifest and Velquist_ver.manifest.sig for the folder's Velquist_ver.ini\n"
    "      and the files it names\n"
    "  velquist-channel verify --public-key <key> [--installed <version>] <channel folder>\n"
    "      runs the updater's checks on the folder and says whether it would install\n";

int Usage(const std::string& problem) {
    signer::PrintError("velquist-channel: " + problem + "\n" + kUsage);
    return 2;
}

int Fail(const std::string& problem) {
    signer::PrintError("velquist-channel: " + problem + "\n");
    return 1;
}

std::optional<signer::SecretKey> LoadKey(const std::string& path, std::string* error) {
    const auto text = signer::ReadWholeFile(path);
    if (!text) {
        *error = "cannot read the key file " + path;
        return std::nullopt;
    }
    auto key = signer::SecretKey::FromFileText(*text, error);
    if (!key) *error = path + ": " + *error;
    return key;
}

// Takes "--name value" out of args; "" when it is not there.
std::string TakeOption(std::vector<std::string>& args, const std::string& name) {
    for (std::size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == name) {
            std::string value = args[i + 1];
            args.erase(args.begin() + static_cast<std::ptrdiff_t>(i),
                       args.begin() + static_cast<std::ptrdiff_t>(i) + 2);
            return value;
        }
    }
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args = signer::CommandArguments(argc, argv);
    if (args.empty()) return Usage("no command");
    const std::string command = args.front();
    args.erase(args.begin());
    if (command == "--help" || command == "help") {
        signer::PrintOut(kUsage);
        return 0;
    }
    std::string error;

    if (command == "keygen" || command == "public-key") {
        if (args.size() != 1) return Usage(command + " takes one key file");
        if (command == "public-key") {
            const auto key = LoadKey(args[0], &error);
            if (!key) return Fail(error);
            signer::PrintOut(key->PublicKeyBase64() + "\n");
            return 0;
        }
        const signer::SecretKey key = signer::SecretKey::Generate();
        if (!signer::WriteNewSecretFile(args[0], key.FileText(), &error))
            return Fail("cannot make the key file (an existing one is never replaced): " + error);
        signer::PrintError("Private key written to " + args[0] +
                           ". Keep it secret and off the web server. Build with\n"
                           "  -DVELQUIST_UPDATE_PUBLIC_KEY=<the line below>\n");
        signer::PrintOut(key.PublicKeyBase64() + "\n");
        return 0;
    }

    if (command == "publish") {
        const std::string program = TakeOption(args, "--program-folder");
        const std::string keyFile = TakeOption(args, "--key");
        const std::string keepText = TakeOption(args, "--keep");
        if (program.empty() || args.size() != 1)
            return Usage("publish takes --program-folder <folder> and one channel folder");
        int keep = 0;
        if (!keepText.empty()) {
            const auto value = velquist::ParseInteger(keepText, 1, 1000);
            if (!value) return Usage("--keep takes a number of releases from 1 to 1000");
            keep = static_cast<int>(*value);
        }
        std::optional<signer::SecretKey> key;
        if (!keyFile.empty()) {
            key = LoadKey(keyFile, &error);
            if (!key) return Fail(error);
        }
        const signer::PublishResult result = signer::Publish({program, args[0], key ? &*key : nullptr, keep});
        if (!result.error.empty()) return Fail(result.error);
        if (result.written == 0) {
            signer::PrintOut("Version " + result.version + " is already published in " + args[0] +
                             "; nothing changed\n");
            return 0;
        }
        signer::PrintOut("Published version " + result.version + " in " + args[0] + ": " +
                         std::to_string(result.listed.size()) + " listed files, " +
                         std::to_string(result.patches) + " patches" + (key ? ", signed" : "") + "\n");
        return 0;
    }

    if (command == "sign") {
        const std::string keyFile = TakeOption(args, "--key");
        if (keyFile.empty() || args.size() != 1)
            return Usage("sign takes --key <key file> and one channel folder");
        const auto key = LoadKey(keyFile, &error);
        if (!key) return Fail(error);
        const signer::SignedChannel channel = signer::SignChannel(args[0], *key);
        if (!channel.error.empty()) return Fail(channel.error);
        if (!signer::WriteSignedChannel(args[0], channel, &error)) return Fail(error);
        signer::PrintOut("Signed " + args[0] + "\n");
        return 0;
    }

    if (command == "verify") {
        const std::string publicKey = TakeOption(args, "--public-key");
        const std::string installed = TakeOption(args, "--installed");
        if (publicKey.empty() || args.size() != 1)
            return Usage("verify takes --public-key <key> and one channel folder");
        const std::string problem = signer::VerifyChannel(args[0], publicKey, installed);
        if (!problem.empty()) return Fail("the updater would install nothing: " + problem);
        signer::PrintOut("The updater would install " + args[0] + "\n");
        return 0;
    }
    return Usage("unknown command " + command);
}
