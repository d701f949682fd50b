#pragma once
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What velquist-channel does for the portal's owner: make an Ed25519 key pair, and sign an update channel
// folder (Velquist_ver.ini and the files it names) by writing the release manifest and its signature
// beside the list. The checks the updater runs on a signed channel are the core's (SignatureCheck.h); this
// side only writes. Results are plain values with an error text; nothing throws.
namespace signer {

inline constexpr const char* kListName = "Velquist_ver.ini";

// The private key: the 32-byte Ed25519 seed. Wiped when it goes.
class SecretKey {
public:
    SecretKey() = default;
    ~SecretKey();
    SecretKey(const SecretKey& other) = default;
    SecretKey& operator=(const SecretKey& other) = default;

    static SecretKey Generate();
    // The key in a key file's text; nothing (and `error` set) when the text is no key file.
    static std::optional<SecretKey> FromFileText(std::string_view text, std::string* error);

    // The key file's text: a first line naming the format, the seed in base64 on the second.
    std::string FileText() const;
    // The public key in base64: the value of VELQUIST_UPDATE_PUBLIC_KEY.
    std::string PublicKeyBase64() const;
    // The detached Ed25519 signature of `message`, 64 bytes.
    std::string Sign(std::string_view message) const;

private:
    std::array<unsigned char, 32> seed_{};
};

// The version list as the updater reads it: a UTF-8 byte order mark dropped, every "\" made "/", split at
// CR LF. Nothing (and `error` set) when the bytes are not UTF-8.
std::optional<std::vector<std::string>> ReadListLines(std::string_view bytes, std::string* error);

struct SignedChannel {
    std::string manifest;   // the bytes of Velquist_ver.manifest
    std::string signature;  // the text of Velquist_ver.manifest.sig: base64 and LF
    std::string error;      // when not empty, nothing was made, and this says why
};

// Reads the channel's list and every file it names, and makes the manifest and its signature. Refuses a
// list the updater could not use signed: a version that is not made of numbers (a list with LF line ends
// is one line), an entry it would refuse, a named file that is missing.
SignedChannel SignChannel(const std::string& folder, const SecretKey& key);

// Writes the two files into the channel folder, each through a temporary file renamed into place.
bool WriteSignedChannel(const std::string& folder, const SignedChannel& channel, std::string* error);

// The updater's checks run on a channel folder, as if an update from `installedVersion` were made: "" when
// it would install, otherwise the reason it would not. A published channel's file index and patch index,
// when there, must be signed too and describe what is served.
std::string VerifyChannel(const std::string& folder, const std::string& publicKey,
                          const std::string& installedVersion);

// The whole file, or nothing.
std::optional<std::string> ReadWholeFile(const std::string& path);

// Writes the file through a temporary file beside it renamed into place: a reader sees the old bytes or the
// new ones, never a part.
bool WriteReplacing(const std::string& path, const std::string& bytes);

}  // namespace signer
