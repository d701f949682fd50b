#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ReleaseManifest.h"

// Signed updates: with a public key built in, the updater installs only what the matching private key
// signed. Beside the version list the portal publishes the release manifest (ReleaseManifest.h) and its
// Ed25519 signature; the list is used only when the signature verifies, the manifest names the list's
// version and exactly its files, and the version is not older than the installed one; every downloaded
// file must then have the manifest's size and SHA-256. Ed25519, SHA-256 and base64 are libsodium's.
// Results are plain values with a reason text for the log; nothing throws.
namespace updater {

// Where the portal keeps them, beside Velquist_ver.ini under "/soft/Velquist/".
inline constexpr const char* kManifestName = "Velquist_ver.manifest";
inline constexpr const char* kSignatureName = "Velquist_ver.manifest.sig";

// The public key the updater checks against (base64): the built-in one, or the one tests set. "" = unsigned
// updates, as before.
std::string UpdatePublicKey();
// The key built into the program (base64, "" for none): the build's VELQUIST_UPDATE_PUBLIC_KEY
// (BuiltInUpdateKey.cpp), or the test key of a test build of the updater.
const char* BuiltInUpdatePublicKey();
// Tests sign with keys of their own. Only a key can be set: "" leaves the build's key in force.
void SetUpdatePublicKeyForTesting(const std::string& publicKey);

struct ListVerdict {
    bool accepted = false;
    std::string reason;        // why it was refused, for the log
    ReleaseManifest manifest;  // the verified manifest, when accepted
};

// Checks a fetched version list against its manifest and signature, in that order: the signature file
// holds base64 of 64 bytes that verify over the manifest's exact bytes with `publicKey`; the manifest is
// well-formed; its version is line 0 byte for byte; its entries are exactly the list's non-empty entries
// 1..n (duplicates in the list count once); line 0 is a version of numbers and not lower than
// `installedVersion` (which may be "" or "未知" when it cannot be read: then any version passes).
//   listLines: SplitVersionList of the decoded list, as the wizard keeps it.
//   manifestBytes, signatureBytes: the two bodies exactly as they arrived ("" when a fetch failed).
ListVerdict CheckSignedList(const std::vector<std::string>& listLines, const std::string& installedVersion,
                            std::string_view manifestBytes, std::string_view signatureBytes,
                            const std::string& publicKey);

// "" when the manifest describes this list: its version is line 0 byte for byte and its entries are exactly
// the list's non-empty entries; otherwise why not.
std::string ManifestListProblem(const ReleaseManifest& manifest, const std::vector<std::string>& listLines);

// Without an update key: the manifest of the list, taken as it is, or nothing (and `reason` set) when the
// bytes are no manifest of this list. Such a manifest only saves downloads (files already installed,
// patches): whatever it lets the updater leave out or make must have its size and SHA-256.
std::optional<ReleaseManifest> UnsignedManifestOfList(const std::vector<std::string>& listLines,
                                                      std::string_view manifestBytes, std::string* reason);

struct FileVerdict {
    bool accepted = false;
    std::string reason;  // why it was refused, for the log
};

// Checks one downloaded file (path in UTF-8) against the manifest's size and SHA-256 of `entry`.
FileVerdict CheckStagedFile(const ReleaseManifest& manifest, const std::string& entry,
                            const std::string& file);

// Size and SHA-256 (lowercase hex) of a file; nothing when it cannot be read.
struct FileDigest {
    std::uint64_t size = 0;
    std::string sha256;
};
std::optional<FileDigest> DigestFile(const std::string& file);

// SHA-256 of bytes, lowercase hex.
std::string Sha256Hex(std::string_view bytes);

// Base64 (standard alphabet, padded) of bytes and back; nothing when the text is no such base64.
std::string ToBase64(std::string_view bytes);
std::optional<std::string> FromBase64(std::string_view text);

// "" when `signatureFileBytes` (a channel's .sig file: base64 of 64 bytes) is `publicKey`'s (base64) Ed25519
// signature of exactly `bytes`; otherwise why not. For the channel's signed files beside the manifest.
std::string SignatureProblem(std::string_view bytes, std::string_view signatureFileBytes,
                             const std::string& publicKey);

// True when `signature` (64 bytes) is `publicKey`'s (32 bytes) Ed25519 signature of `message`.
bool VerifyDetached(std::string_view message, std::string_view signature, std::string_view publicKey);

}  // namespace updater
