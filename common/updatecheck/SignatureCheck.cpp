#include "SignatureCheck.h"

#include <sodium.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <set>

#include "VersionOrder.h"

namespace updater {

namespace {

bool SodiumReady() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

std::string& KeyOverride() {
    static std::string key;
    return key;
}

std::string Hex(const unsigned char* bytes, std::size_t size) {
    std::string text(size * 2 + 1, '\0');
    sodium_bin2hex(text.data(), text.size(), bytes, size);
    text.pop_back();
    return text;
}

const auto* Bytes(std::string_view text) { return reinterpret_cast<const unsigned char*>(text.data()); }

// The signature file: base64 of the 64 signature bytes; a line end after it is allowed.
std::string_view WithoutLineEnd(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

ListVerdict Refused(std::string reason) { return {false, std::move(reason), {}}; }

// A text from the portal as it goes into a reason: in quotes, control characters as \xNN (so that a line
// break cannot fake a log line), cut after 200 bytes.
std::string Quoted(const std::string& text) {
    std::string quoted = "\"";
    for (std::size_t i = 0; i < text.size() && i < 200; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F) {
            static constexpr char kDigits[] = "0123456789ABCDEF";
            quoted += std::string("\\x") + kDigits[c >> 4] + kDigits[c & 0x0F];
        } else {
            quoted += static_cast<char>(c);
        }
    }
    return quoted + (text.size() > 200 ? "...\"" : "\"");
}

}  // namespace

std::string UpdatePublicKey() {
    return KeyOverride().empty() ? std::string(BuiltInUpdatePublicKey()) : KeyOverride();
}

void SetUpdatePublicKeyForTesting(const std::string& publicKey) { KeyOverride() = publicKey; }

std::string ToBase64(std::string_view bytes) {
    if (!SodiumReady()) return {};
    std::string text(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), Bytes(bytes), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    text.pop_back();  // the terminating NUL
    return text;
}

std::optional<std::string> FromBase64(std::string_view text) {
    if (!SodiumReady()) return std::nullopt;
    std::string bytes(text.size() / 4 * 3 + 3, '\0');
    std::size_t length = 0;
    const char* end = nullptr;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(),
                          text.size(), nullptr, &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size())
        return std::nullopt;
    bytes.resize(length);
    return bytes;
}

std::string Sha256Hex(std::string_view bytes) {
    if (!SodiumReady()) return {};
    std::array<unsigned char, crypto_hash_sha256_BYTES> hash{};
    crypto_hash_sha256(hash.data(), Bytes(bytes), bytes.size());
    return Hex(hash.data(), hash.size());
}

std::optional<FileDigest> DigestFile(const std::string& file) {
    if (!SodiumReady()) return std::nullopt;
    const std::filesystem::path path(std::u8string(file.begin(), file.end()));
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    crypto_hash_sha256_state state;
    crypto_hash_sha256_init(&state);
    FileDigest digest;
    std::array<char, 65536> buffer{};
    while (in) {
        in.read(buffer.data(), buffer.size());
        const auto got = static_cast<std::size_t>(in.gcount());
        crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char*>(buffer.data()), got);
        digest.size += got;
    }
    if (in.bad()) return std::nullopt;
    std::array<unsigned char, crypto_hash_sha256_BYTES> hash{};
    crypto_hash_sha256_final(&state, hash.data());
    digest.sha256 = Hex(hash.data(), hash.size());
    return digest;
}

bool VerifyDetached(std::string_view message, std::string_view signature, std::string_view publicKey) {
    if (!SodiumReady() || signature.size() != crypto_sign_BYTES ||
        publicKey.size() != crypto_sign_PUBLICKEYBYTES)
        return false;
    return crypto_sign_verify_detached(Bytes(signature), Bytes(message), message.size(), Bytes(publicKey)) ==
           0;
}

std::string ManifestListProblem(const ReleaseManifest& manifest, const std::vector<std::string>& listLines) {
    if (listLines.empty()) return "the version list is empty";
    if (manifest.version != listLines[0])
        return "the manifest names version " + Quoted(manifest.version) + ", the list " +
               Quoted(listLines[0]);
    std::set<std::string> listed;
    for (std::size_t i = 1; i < listLines.size(); ++i) {
        if (listLines[i].empty()) continue;
        if (manifest.Find(listLines[i]) == nullptr)
            return "the list's entry " + Quoted(listLines[i]) + " is not in the manifest";
        listed.insert(listLines[i]);
    }
    for (const auto& entry : manifest.entries) {
        if (listed.count(entry.path) == 0)
            return "the manifest's entry " + Quoted(entry.path) + " is not in the list";
    }
    return {};
}

std::optional<ReleaseManifest> UnsignedManifestOfList(const std::vector<std::string>& listLines,
                                                      std::string_view manifestBytes, std::string* reason) {
    ParsedManifest parsed = ParseManifest(manifestBytes);
    if (!parsed.manifest) {
        *reason = "the manifest is malformed: " + parsed.error;
        return std::nullopt;
    }
    *reason = ManifestListProblem(*parsed.manifest, listLines);
    if (!reason->empty()) return std::nullopt;
    return std::move(parsed.manifest);
}

namespace {

// Why `signatureBytes` (a .sig file) is not `publicKey`'s signature of `signedBytes`, or "". The names say in
// the reason which files: `signedName`, `signatureName`, and `subject` for the signed one in a sentence.
std::string DetachedProblem(std::string_view signedBytes, std::string_view signatureBytes,
                            const std::string& publicKey, const std::string& signedName,
                            const std::string& signatureName, const std::string& subject) {
    const auto key = FromBase64(publicKey);
    if (!key || key->size() != crypto_sign_PUBLICKEYBYTES)
        return "the built-in update key is no Ed25519 public key in base64";
    if (signedBytes.empty()) return signedName + " is missing or empty";
    if (signatureBytes.empty()) return signatureName + " is missing or empty";
    const auto signature = FromBase64(WithoutLineEnd(signatureBytes));
    if (!signature || signature->size() != crypto_sign_BYTES)
        return signatureName + " holds no Ed25519 signature in base64";
    if (!VerifyDetached(signedBytes, *signature, *key))
        return subject + "'s signature does not verify with the built-in key";
    return {};
}

}  // namespace

std::string SignatureProblem(std::string_view bytes, std::string_view signatureFileBytes,
                             const std::string& publicKey) {
    return DetachedProblem(bytes, signatureFileBytes, publicKey, "the signed file", "the signature file",
                           "the file");
}

ListVerdict CheckSignedList(const std::vector<std::string>& listLines, const std::string& installedVersion,
                            std::string_view manifestBytes, std::string_view signatureBytes,
                            const std::string& publicKey) {
    if (std::string problem = DetachedProblem(manifestBytes, signatureBytes, publicKey, kManifestName,
                                              kSignatureName, "the manifest");
        !problem.empty())
        return Refused(std::move(problem));

    ParsedManifest parsed = ParseManifest(manifestBytes);
    if (!parsed.manifest) return Refused("the signed manifest is malformed: " + parsed.error);
    ReleaseManifest& manifest = *parsed.manifest;
    if (const std::string problem = ManifestListProblem(manifest, listLines); !problem.empty())
        return Refused(problem);

    if (!VersionNumbers(listLines[0]))
        return Refused("the listed version " + Quoted(listLines[0]) + " is not made of numbers");
    if (CompareVersions(listLines[0], installedVersion) == VersionOrder::Lower)
        return Refused("the listed version " + Quoted(listLines[0]) + " is lower than the installed " +
                       installedVersion);
    return {true, {}, std::move(manifest)};
}

FileVerdict CheckStagedFile(const ReleaseManifest& manifest, const std::string& entry,
                            const std::string& file) {
    const ManifestEntry* expected = manifest.Find(entry);
    if (expected == nullptr) return {false, Quoted(entry) + " is not in the manifest"};
    const auto digest = DigestFile(file);
    if (!digest) return {false, "the downloaded " + Quoted(entry) + " cannot be read"};
    if (digest->size != expected->size)
        return {false, "the downloaded " + Quoted(entry) + " has " + std::to_string(digest->size) +
                           " bytes, the manifest says " + std::to_string(expected->size)};
    if (digest->sha256 != expected->sha256)
        return {false, "the downloaded " + Quoted(entry) + " has SHA-256 " + digest->sha256 +
                           ", the manifest says " + expected->sha256};
    return {true, {}};
}

}  // namespace updater
