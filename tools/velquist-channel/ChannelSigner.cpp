#include "ChannelSigner.h"

#include <sodium.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

#include "PatchIndex.h"
#include "ReleaseFiles.h"
#include "ReleaseManifest.h"
#include "SignatureCheck.h"
#include "StagedUpdate.h"
#include "VersionList.h"
#include "VersionOrder.h"

namespace signer {

namespace fs = std::filesystem;

namespace {

// The key file's first line keeps the name the tool had when key files were first made: they stay valid.
constexpr std::string_view kKeyHeader = "velquist-sign secret key 1";

fs::path U8(const std::string& text) { return fs::path(std::u8string(text.begin(), text.end())); }

std::string FileInChannel(const std::string& folder, const std::string& entry) {
    return folder + "/" + entry;
}

// A published channel's two indexes, when there: each signed with the key, of the list's version, and
// describing what is served (the files index agreeing with the manifest on every listed file).
std::string IndexProblem(const std::string& folder, const updater::ReleaseManifest& manifest,
                         const std::string& publicKey) {
    for (const auto& [name, signature] :
         {std::pair{updater::kReleaseFilesName, updater::kReleaseFilesSignatureName},
          std::pair{updater::kPatchIndexName, updater::kPatchIndexSignatureName}}) {
        const auto bytes = ReadWholeFile(FileInChannel(folder, name));
        if (!bytes) continue;
        const std::string problem = updater::SignatureProblem(
            *bytes, ReadWholeFile(FileInChannel(folder, signature)).value_or(""), publicKey);
        if (!problem.empty()) return std::string(name) + " is not signed with the key: " + problem;
    }
    if (const auto bytes = ReadWholeFile(FileInChannel(folder, updater::kReleaseFilesName))) {
        const updater::ParsedManifest files = updater::ParseReleaseFiles(*bytes);
        if (!files.manifest) return std::string(updater::kReleaseFilesName) + " is malformed: " + files.error;
        if (files.manifest->version != manifest.version)
            return std::string(updater::kReleaseFilesName) + " is of version " + files.manifest->version;
        for (const auto& entry : manifest.entries) {
            const auto* same = files.manifest->Find(entry.path);
            if (!same || same->size != entry.size || same->sha256 != entry.sha256)
                return std::string(updater::kReleaseFilesName) + " does not agree with the manifest on " +
                       entry.path;
        }
        for (const auto& entry : files.manifest->entries) {
            const updater::FileVerdict file =
                updater::CheckStagedFile(*files.manifest, entry.path, FileInChannel(folder, entry.path));
            if (!file.accepted) return file.reason;
        }
    }
    if (const auto bytes = ReadWholeFile(FileInChannel(folder, updater::kPatchIndexName))) {
        std::string error;
        const auto index = updater::ParsePatchIndex(*bytes, &error);
        if (!index) return std::string(updater::kPatchIndexName) + " is malformed: " + error;
        if (index->version != manifest.version)
            return std::string(updater::kPatchIndexName) + " is of version " + index->version;
        for (const auto& patch : index->patches) {
            const auto digest = updater::DigestFile(FileInChannel(folder, updater::PatchPath(patch)));
            if (!digest || digest->size != patch.size || digest->sha256 != patch.sha256)
                return "the patch " + updater::PatchPath(patch) + " is not the one the patch index names";
        }
    }
    return {};
}

}  // namespace

SecretKey::~SecretKey() { sodium_memzero(seed_.data(), seed_.size()); }

SecretKey SecretKey::Generate() {
    SecretKey key;
    if (sodium_init() >= 0) randombytes_buf(key.seed_.data(), key.seed_.size());
    return key;
}

std::optional<SecretKey> SecretKey::FromFileText(std::string_view text, std::string* error) {
    const auto lineEnd = text.find('\n');
    std::string_view header = text.substr(0, lineEnd);
    if (!header.empty() && header.back() == '\r') header.remove_suffix(1);
    if (header != kKeyHeader || lineEnd == std::string_view::npos) {
        *error = "not a velquist-channel key file";
        return std::nullopt;
    }
    std::string_view body = text.substr(lineEnd + 1);
    while (!body.empty() && (body.back() == '\n' || body.back() == '\r')) body.remove_suffix(1);
    auto seed = updater::FromBase64(body);
    if (!seed || seed->size() != 32) {
        *error = "the key file's second line is no 32-byte key in base64";
        if (seed) sodium_memzero(seed->data(), seed->size());
        return std::nullopt;
    }
    SecretKey key;
    std::copy(seed->begin(), seed->end(), key.seed_.begin());
    sodium_memzero(seed->data(), seed->size());
    return key;
}

std::string SecretKey::FileText() const {
    const std::string seed(seed_.begin(), seed_.end());
    std::string text = std::string(kKeyHeader) + "\n" + updater::ToBase64(seed) + "\n";
    return text;
}

std::string SecretKey::PublicKeyBase64() const {
    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
    unsigned char secretKey[crypto_sign_SECRETKEYBYTES];
    if (sodium_init() < 0) return {};
    crypto_sign_seed_keypair(publicKey, secretKey, seed_.data());
    sodium_memzero(secretKey, sizeof secretKey);
    return updater::ToBase64(std::string_view(reinterpret_cast<const char*>(publicKey), sizeof publicKey));
}

std::string SecretKey::Sign(std::string_view message) const {
    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
    unsigned char secretKey[crypto_sign_SECRETKEYBYTES];
    if (sodium_init() < 0) return {};
    crypto_sign_seed_keypair(publicKey, secretKey, seed_.data());
    std::string signature(crypto_sign_BYTES, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(message.data()), message.size(), secretKey);
    sodium_memzero(secretKey, sizeof secretKey);
    return signature;
}

bool WriteReplacing(const std::string& path, const std::string& bytes) {
    const fs::path target = U8(path);
    fs::path temporary = target;
    temporary += ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) return false;
    }
    std::error_code ec;
    fs::rename(temporary, target, ec);
    if (ec) fs::remove(temporary, ec);
    return !ec;
}

std::optional<std::string> ReadWholeFile(const std::string& path) {
    std::error_code ec;
    if (!fs::is_regular_file(U8(path), ec)) return std::nullopt;
    std::ifstream in(U8(path), std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return std::move(bytes).str();
}

std::optional<std::vector<std::string>> ReadListLines(std::string_view bytes, std::string* error) {
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    if (!updater::IsUtf8(bytes)) {
        *error = std::string(kListName) + " is not UTF-8 text";
        return std::nullopt;
    }
    return updater::SplitVersionList(std::string(bytes));
}

SignedChannel SignChannel(const std::string& folder, const SecretKey& key) {
    SignedChannel result;
    const auto listBytes = ReadWholeFile(FileInChannel(folder, kListName));
    if (!listBytes) return {{}, {}, "cannot read " + FileInChannel(folder, kListName)};
    std::string error;
    const auto lines = ReadListLines(*listBytes, &error);
    if (!lines) return {{}, {}, error};
    if (lines->front().empty()) return {{}, {}, std::string(kListName) + " has no version on its first line"};
    if (const std::string problem = updater::ManifestValueProblem(lines->front()); !problem.empty())
        return {{}, {}, "the version line " + problem + " (lines of the list must end in CR LF)"};
    if (!updater::VersionNumbers(lines->front()))
        return {{}, {}, "the version \"" + lines->front() + "\" is not made of numbers such as 2026.12.0.2"};

    // The updater takes a list whole or not at all: a list it would refuse is not signed.
    if (const auto refused = updater::FirstRefusedEntry(*lines, 1))
        return {
            {},
            {},
            "the entry \"" + (*lines)[*refused] +
                "\" is refused by the updater (outside the program folder, a name Windows cannot store, or "
                "another entry's name in other letter case)"};

    updater::ReleaseManifest manifest;
    manifest.version = lines->front();
    std::set<std::string> seen;
    for (std::size_t i = 1; i < lines->size(); ++i) {
        const std::string& entry = (*lines)[i];
        if (entry.empty() || !seen.insert(entry).second) continue;
        if (const std::string problem = updater::ManifestValueProblem(entry); !problem.empty())
            return {{}, {}, "the entry \"" + entry + "\" " + problem};
        const auto digest = updater::DigestFile(FileInChannel(folder, entry));
        if (!digest)
            return {{}, {}, "cannot read " + FileInChannel(folder, entry) + ", which the list names"};
        manifest.entries.push_back({entry, digest->size, digest->sha256});
    }
    result.manifest = updater::FormatManifest(manifest);
    result.signature = updater::ToBase64(key.Sign(result.manifest)) + "\n";
    return result;
}

bool WriteSignedChannel(const std::string& folder, const SignedChannel& channel, std::string* error) {
    for (const auto& [name, bytes] : {std::pair{updater::kManifestName, &channel.manifest},
                                      std::pair{updater::kSignatureName, &channel.signature}}) {
        if (!WriteReplacing(FileInChannel(folder, name), *bytes)) {
            *error = "cannot write " + FileInChannel(folder, name);
            return false;
        }
    }
    return true;
}

std::string VerifyChannel(const std::string& folder, const std::string& publicKey,
                          const std::string& installedVersion) {
    const auto listBytes = ReadWholeFile(FileInChannel(folder, kListName));
    if (!listBytes) return "cannot read " + FileInChannel(folder, kListName);
    std::string error;
    const auto lines = ReadListLines(*listBytes, &error);
    if (!lines) return error;
    const std::string manifest = ReadWholeFile(FileInChannel(folder, updater::kManifestName)).value_or("");
    const std::string signature = ReadWholeFile(FileInChannel(folder, updater::kSignatureName)).value_or("");
    const updater::ListVerdict list =
        updater::CheckSignedList(*lines, installedVersion, manifest, signature, publicKey);
    if (!list.accepted) return list.reason;
    for (std::size_t i = 1; i < lines->size(); ++i) {
        if ((*lines)[i].empty()) continue;
        const updater::FileVerdict file =
            updater::CheckStagedFile(list.manifest, (*lines)[i], FileInChannel(folder, (*lines)[i]));
        if (!file.accepted) return file.reason;
    }
    return IndexProblem(folder, list.manifest, publicKey);
}

}  // namespace signer
