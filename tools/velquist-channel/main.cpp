// velquist-channel: publishes a release into the portal's update channel, steers its rollout, makes the
// key pair of signed updates, signs and checks a channel folder.
//
// Exit codes: 0 done, 1 the command failed (said on the standard error), 2 the command line is wrong (the
// bad argument named, with the way to the command's --help).

#include <CLI/CLI.hpp>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ChannelPublisher.h"
#include "ChannelRollout.h"
#include "ChannelSigner.h"
#include "Console.h"
#include "SecretFile.h"
#include "velquist/BuildConfig.h"

namespace {

constexpr int kFailed = 1;
constexpr int kWrongUsage = 2;

int Fail(const std::string& problem) {
    signer::PrintError("velquist-channel: " + problem + "\n");
    return kFailed;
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

std::string VersionText() {
    using namespace velquist::build;
    return "velquist-channel " + std::to_string(kVersionMajor) + "." + std::to_string(kVersionMinor) + ".0." +
           std::to_string(kVersionRevision);
}

struct Options {
    std::string programFolder, keyFile, notesFile, publicKey, installed, channel, keyOut;
    int keep = 0;
    int share = 0;
    std::optional<int> rollout;
};

int Publish(const Options& o) {
    std::string error;
    std::optional<signer::SecretKey> key;
    if (!o.keyFile.empty()) {
        key = LoadKey(o.keyFile, &error);
        if (!key) return Fail(error);
    }
    const signer::PublishRequest request{o.programFolder, o.channel, key ? &*key : nullptr, o.keep};
    signer::ReleaseSteering steering{std::nullopt, o.rollout};
    if (!o.notesFile.empty()) {
        steering.notes = signer::ReadWholeFile(o.notesFile);
        if (!steering.notes) return Fail("cannot read the notes file " + o.notesFile);
    }
    const signer::PublishResult result = signer::Publish(request, steering);
    if (!result.error.empty()) return Fail(result.error);
    if (result.written == 0) {
        signer::PrintOut("Version " + result.version + " is already published in " + o.channel +
                         "; nothing changed\n");
        return 0;
    }
    std::string staged;
    if (o.rollout) staged = ", offered to " + std::to_string(*o.rollout) + "% of installs";
    signer::PrintOut("Published version " + result.version + " in " + o.channel + ": " +
                     std::to_string(result.listed.size()) + " listed files, " +
                     std::to_string(result.patches) + " patches" + (key ? ", signed" : "") + staged + "\n");
    return 0;
}

int KeyGen(const Options& o) {
    std::string error;
    const signer::SecretKey key = signer::SecretKey::Generate();
    if (!signer::WriteNewSecretFile(o.keyOut, key.FileText(), &error))
        return Fail("cannot make the key file (an existing one is never replaced): " + error);
    signer::PrintError("Private key written to " + o.keyOut +
                       ". Keep it secret and off the web server. Build with\n"
                       "  -DVELQUIST_UPDATE_PUBLIC_KEY=<the line below>\n");
    signer::PrintOut(key.PublicKeyBase64() + "\n");
    return 0;
}

int PublicKey(const Options& o) {
    std::string error;
    const auto key = LoadKey(o.keyOut, &error);
    if (!key) return Fail(error);
    signer::PrintOut(key->PublicKeyBase64() + "\n");
    return 0;
}

int Sign(const Options& o) {
    std::string error;
    const auto key = LoadKey(o.keyFile, &error);
    if (!key) return Fail(error);
    const signer::SignedChannel channel = signer::SignChannel(o.channel, *key);
    if (!channel.error.empty()) return Fail(channel.error);
    if (!signer::WriteSignedChannel(o.channel, channel, &error)) return Fail(error);
    signer::PrintOut("Signed " + o.channel + "\n");
    return 0;
}

int Verify(const Options& o) {
    const std::string problem = signer::VerifyChannel(o.channel, o.publicKey, o.installed);
    if (!problem.empty()) return Fail("the updater would install nothing: " + problem);
    signer::PrintOut("The updater would install " + o.channel + "\n");
    return 0;
}

int Rollout(const Options& o, int share) {
    const signer::RolloutResult result = signer::SetRolloutShare(o.channel, share);
    if (!result.error.empty()) return Fail(result.error);
    if (share == 0) {
        signer::PrintOut("Halted version " + result.version + " in " + o.channel +
                         ": installs that do not have it are offered nothing new\n");
    } else {
        signer::PrintOut("Version " + result.version + " in " + o.channel + " is offered to " +
                         std::to_string(share) + "% of installs\n");
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app(
        "The portal owner's tool for the update channel: publishes a release, steers its rollout, "
        "makes the key pair of signed updates, signs and checks a channel folder.\n"
        "Exit codes: 0 done, 1 the command failed, 2 the command line is wrong.",
        "velquist-channel");
    // A folder is named by an absolute path, which on Windows may start with "/" too: never an option.
    app.allow_windows_style_options(false);
    app.set_version_flag("--version", VersionText());
    app.require_subcommand(1);
    Options o;
    std::function<int()> run;  // the chosen command, run once the whole line is read

    auto* publish = app.add_subcommand(
        "publish",
        "Makes the channel of the release in the program folder: the files that differ from any release the "
        "channel keeps, binary patches from each, the manifest, the notes, the signatures with --key, and "
        "the version list last.");
    publish->add_option("--program-folder", o.programFolder, "The release's program folder")
        ->required()
        ->check(CLI::ExistingDirectory);
    publish->add_option("--key", o.keyFile, "The private key file that signs the channel");
    publish->add_option("--keep", o.keep, "How many releases the channel keeps (5 unless said once)")
        ->check(CLI::Range(1, 1000));
    publish->add_option("--notes", o.notesFile,
                        "The release's notes: UTF-8 text, a few lines of Markdown (headings, lists, links)");
    publish->add_option("--rollout", o.rollout, "Offer the release to this share of installs, in percent")
        ->check(CLI::Range(0, 100));
    publish->add_option("channel", o.channel, "The channel folder")->required();
    publish->callback([&] { run = [&] { return Publish(o); }; });

    auto* rollout = app.add_subcommand(
        "rollout", "Offers the channel's release to a share of installs, wider or narrower than before.");
    rollout->add_option("percent", o.share, "The share of installs, 0 to 100")
        ->required()
        ->check(CLI::Range(0, 100));
    rollout->add_option("channel", o.channel, "The channel folder")->required();
    rollout->callback([&] { run = [&] { return Rollout(o, o.share); }; });

    auto* halt = app.add_subcommand(
        "halt", "Stops offering the channel's release to installs that do not have it yet.");
    halt->add_option("channel", o.channel, "The channel folder")->required();
    halt->callback([&] { run = [&] { return Rollout(o, 0); }; });

    auto* keygen = app.add_subcommand(
        "keygen",
        "Makes a new private key file, readable by you alone, and prints the public key (the value "
        "of the build option VELQUIST_UPDATE_PUBLIC_KEY).");
    keygen->add_option("key-file", o.keyOut, "The key file to make")->required();
    keygen->callback([&] { run = [&] { return KeyGen(o); }; });

    auto* publicKey = app.add_subcommand("public-key", "Prints the public key of a key file again.");
    publicKey->add_option("key-file", o.keyOut, "The private key file")->required();
    publicKey->callback([&] { run = [&] { return PublicKey(o); }; });

    auto* sign =
        app.add_subcommand("sign",
                           "Writes Velquist_ver.manifest and Velquist_ver.manifest.sig for the folder's "
                           "Velquist_ver.ini and the files it names.");
    sign->add_option("--key", o.keyFile, "The private key file")->required();
    sign->add_option("channel", o.channel, "The channel folder")->required();
    sign->callback([&] { run = [&] { return Sign(o); }; });

    auto* verify = app.add_subcommand(
        "verify", "Runs the updater's checks on the folder and says whether it would install.");
    verify->add_option("--public-key", o.publicKey, "The public key built into the updater")->required();
    verify->add_option("--installed", o.installed, "The installed version to check against");
    verify->add_option("channel", o.channel, "The channel folder")->required();
    verify->callback([&] { run = [&] { return Verify(o); }; });

    // CLI11 takes the arguments last first.
    std::vector<std::string> args = signer::CommandArguments(argc, argv);
    const auto known = [&app](const std::string& name) {
        return !app.get_subcommands([&name](const CLI::App* sub) { return sub->check_name(name); }).empty();
    };
    if (!args.empty() && args.front().rfind('-', 0) != 0 && !known(args.front())) {
        signer::PrintError("velquist-channel: unknown command " + args.front() +
                           "\nRun 'velquist-channel --help' for more.\n");
        return kWrongUsage;
    }
    std::reverse(args.begin(), args.end());
    try {
        app.parse(args);
    } catch (const CLI::CallForHelp&) {
        // The help of the command asked for, when one was.
        const CLI::App* asked = &app;
        for (const CLI::App* sub : app.get_subcommands()) asked = sub;
        signer::PrintOut(asked->help());
        return 0;
    } catch (const CLI::CallForVersion& e) {
        signer::PrintOut(std::string(e.what()) + "\n");
        return 0;
    } catch (const CLI::ParseError& e) {
        const CLI::App* failed = &app;
        for (const CLI::App* sub : app.get_subcommands()) failed = sub;
        const std::string name = failed == &app ? std::string() : " " + failed->get_name();
        signer::PrintError("velquist-channel: " + std::string(e.what()) + "\nRun 'velquist-channel" + name +
                           " --help' for more.\n");
        return kWrongUsage;
    }
    return run ? run() : kWrongUsage;
}
