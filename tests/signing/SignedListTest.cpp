#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ChannelSigner.h"
#include "SignatureCheck.h"
#include "TempFolder.h"
#include "TestFiles.h"
#include "VersionList.h"

namespace {

using updater::ReleaseManifest;

// A signed channel as the updater receives it: the split list, the manifest's bytes, the signature file.
struct Channel {
    std::vector<std::string> list;
    ReleaseManifest manifest;
    std::string manifestBytes;
    std::string signature;
    std::string publicKey;
    std::string installed = "2026.12.0.1";

    void Sign(const signer::SecretKey& key) {
        manifestBytes = updater::FormatManifest(manifest);
        signature = updater::ToBase64(key.Sign(manifestBytes)) + "\n";
    }
};

const signer::SecretKey& OwnerKey() {
    static const signer::SecretKey key = signer::SecretKey::Generate();
    return key;
}

Channel ValidChannel() {
    Channel c;
    c.list = updater::SplitVersionList("2026.12.0.2\r\nVelquist.exe\r\nSkin\\default\\Skin.ini\r\n");
    c.manifest.version = "2026.12.0.2";
    c.manifest.entries = {{"Velquist.exe", 5, updater::Sha256Hex("hello")},
                          {"Skin/default/Skin.ini", 4, updater::Sha256Hex("skin")}};
    c.publicKey = OwnerKey().PublicKeyBase64();
    c.Sign(OwnerKey());
    return c;
}

struct ListCase {
    const char* why;
    std::function<void(Channel&)> change;
    bool accepted;
    const char* reasonHolds;  // a piece of the logged reason
};

TEST(CheckSignedList, AcceptsOnlyWhatTheOwnersKeySignedForThisListAndNoDowngrade) {
    const ListCase cases[] = {
        {"valid channel", [](Channel&) {}, true, ""},
        {"installed version unreadable", [](Channel& c) { c.installed = "未知"; }, true, ""},
        {"installed version missing", [](Channel& c) { c.installed = ""; }, true, ""},
        {"same version installed", [](Channel& c) { c.installed = "2026.12.0.2"; }, true, ""},
        {"signature file with CR LF after it",
         [](Channel& c) { c.signature.insert(c.signature.size() - 1, "\r"); }, true, ""},
        {"an entry listed twice", [](Channel& c) { c.list.insert(c.list.begin() + 2, "Velquist.exe"); }, true,
         ""},
        {"empty entries in the middle of the list", [](Channel& c) { c.list.insert(c.list.begin() + 1, ""); },
         true, ""},
        {"missing signature", [](Channel& c) { c.signature.clear(); }, false, "Velquist_ver.manifest.sig"},
        {"missing manifest", [](Channel& c) { c.manifestBytes.clear(); }, false, "Velquist_ver.manifest is"},
        {"signature from another key", [](Channel& c) { c.Sign(signer::SecretKey::Generate()); }, false,
         "does not verify"},
        {"built with another key",
         [](Channel& c) { c.publicKey = signer::SecretKey::Generate().PublicKeyBase64(); }, false,
         "does not verify"},
        {"manifest changed by one byte",
         [](Channel& c) { c.manifestBytes[c.manifestBytes.find("file 5 ") + 5] = '6'; }, false,
         "does not verify"},
        {"manifest's last LF cut", [](Channel& c) { c.manifestBytes.pop_back(); }, false, "does not verify"},
        {"signature changed by one bit",
         [](Channel& c) { c.signature[3] = c.signature[3] == 'A' ? 'B' : 'A'; }, false, "does not verify"},
        {"signature no base64", [](Channel& c) { c.signature = "not a signature\n"; }, false, "no Ed25519"},
        {"signature of the wrong length", [](Channel& c) { c.signature = updater::ToBase64("short") + "\n"; },
         false, "no Ed25519"},
        {"build key no key", [](Channel& c) { c.publicKey = "AAAA"; }, false, "built-in update key"},
        {"list entry not in the manifest", [](Channel& c) { c.list.push_back("evil.dll"); }, false,
         "\"evil.dll\" is not in the manifest"},
        {"list entry with a line break cannot fake a log line", [](Channel& c) { c.list.push_back("a\nb"); },
         false, "\"a\\x0Ab\" is not in the manifest"},
        {"list entry differing in letter case", [](Channel& c) { c.list[1] = "velquist.exe"; }, false,
         "\"velquist.exe\" is not in the manifest"},
        {"list entry with a backslash as the signed slash",
         [](Channel& c) { c.list[2] = "Skin\\default\\Skin.ini"; }, false, "is not in the manifest"},
        {"manifest entry not in the list", [](Channel& c) { c.list.erase(c.list.begin() + 2); }, false,
         "\"Skin/default/Skin.ini\" is not in the list"},
        {"version lower than installed", [](Channel& c) { c.installed = "2026.12.0.3"; }, false,
         "lower than the installed"},
        {"version lower than an installed word above 32767", [](Channel& c) { c.installed = "2026.12.0.-1"; },
         false, "lower than the installed"},
        {"manifest version differs from line 0", [](Channel& c) { c.list[0] = "2026.12.0.3"; }, false,
         "names version"},
        {"line 0 with spaces the manifest lacks", [](Channel& c) { c.list[0] = " 2026.12.0.2"; }, false,
         "names version"},
        {"signed manifest malformed",
         [](Channel& c) {
             c.manifest.entries[0].path = "a\tb";
             c.list[1] = "a\tb";
             c.Sign(OwnerKey());
         },
         false, "malformed"},
        {"signed version not made of numbers",
         [](Channel& c) {
             c.manifest.version = c.list[0] = "beta";
             c.Sign(OwnerKey());
         },
         false, "not made of numbers"},
        {"signed list without files, old version replayed",
         [](Channel& c) {
             c.manifest = {"2026.12.0.0", {}};
             c.list = {"2026.12.0.0"};
             c.Sign(OwnerKey());
         },
         false, "lower than the installed"},
    };
    for (const auto& c : cases) {
        Channel channel = ValidChannel();
        c.change(channel);
        const updater::ListVerdict verdict = updater::CheckSignedList(
            channel.list, channel.installed, channel.manifestBytes, channel.signature, channel.publicKey);
        EXPECT_EQ(verdict.accepted, c.accepted) << c.why << ": " << verdict.reason;
        EXPECT_NE(verdict.reason.find(c.reasonHolds), std::string::npos) << c.why << ": " << verdict.reason;
        if (c.accepted) {
            EXPECT_TRUE(verdict.reason.empty()) << c.why;
            EXPECT_EQ(verdict.manifest.entries.size(), 2U) << c.why;
        }
    }
}

TEST(CheckStagedFile, NeedsTheManifestsSizeAndHash) {
    TempFolder folder;
    WriteRawFile(folder.File("hello"), "hello");
    WriteRawFile(folder.File("jello"), "jello");
    WriteRawFile(folder.File("empty"), "");
    WriteRawFile(folder.File("说明.txt"), "hello");
    ReleaseManifest manifest{"1.0",
                             {{"Velquist.exe", 5, updater::Sha256Hex("hello")},
                              {"Skin/default/Skin.ini", 0, updater::Sha256Hex("")},
                              {"wrong-size", 6, updater::Sha256Hex("hello")}}};
    const struct {
        const char* why;
        std::string entry;
        std::string file;
        bool accepted;
        const char* reasonHolds;
    } cases[] = {
        {"same bytes", "Velquist.exe", folder.File("hello"), true, ""},
        {"Chinese file name", "Velquist.exe", folder.File("说明.txt"), true, ""},
        {"empty file", "Skin/default/Skin.ini", folder.File("empty"), true, ""},
        {"hash differs, same size", "Velquist.exe", folder.File("jello"), false, "SHA-256"},
        {"right hash, wrong size", "wrong-size", folder.File("hello"), false,
         "has 5 bytes, the manifest says 6"},
        {"file missing", "Velquist.exe", folder.File("gone"), false, "cannot be read"},
        {"a folder instead of a file", "Skin/default/Skin.ini", folder.Utf8Path(), false, "cannot be read"},
        {"entry not in the manifest", "evil.dll", folder.File("hello"), false, "not in the manifest"},
    };
    for (const auto& c : cases) {
        const updater::FileVerdict verdict = updater::CheckStagedFile(manifest, c.entry, c.file);
        EXPECT_EQ(verdict.accepted, c.accepted) << c.why << ": " << verdict.reason;
        EXPECT_NE(verdict.reason.find(c.reasonHolds), std::string::npos) << c.why << ": " << verdict.reason;
    }
}

TEST(Sha256Hex, MatchesTheStandardsVectors) {
    EXPECT_EQ(updater::Sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(updater::Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    TempFolder folder;
    WriteRawFile(folder.File("big"), std::string(200000, 'a'));  // more than one read buffer
    const auto digest = updater::DigestFile(folder.File("big"));
    ASSERT_TRUE(digest);
    EXPECT_EQ(digest->size, 200000U);
    EXPECT_EQ(digest->sha256, updater::Sha256Hex(std::string(200000, 'a')));
}

TEST(UpdatePublicKey, TestsCanSetAKeyButNotClearTheBuildsOne) {
    const std::string built = updater::UpdatePublicKey();
    updater::SetUpdatePublicKeyForTesting(OwnerKey().PublicKeyBase64());
    EXPECT_EQ(updater::UpdatePublicKey(), OwnerKey().PublicKeyBase64());
    updater::SetUpdatePublicKeyForTesting("");
    EXPECT_EQ(updater::UpdatePublicKey(), built);
}

}  // namespace
