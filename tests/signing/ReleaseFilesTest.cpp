/*
 * Pins down the release files list and the signature check the updater applies. A file list must
 * format back to the exact bytes it was parsed from. Its entries must appear in strict byte order,
 * and FormatReleaseFiles sorts them whatever order they are given in. A file list and a manifest
 * carry different headers, so neither parser accepts the other's text. SignatureProblem returns an
 * empty string only for a valid signature by the given key over exactly the given non-empty bytes.
 */
#include <gtest/gtest.h>

#include <string>

#include "ChannelSigner.h"
#include "ReleaseFiles.h"
#include "SignatureCheck.h"

namespace {

using updater::ParseReleaseFiles;

// The hash only has to be 64 lowercase hex characters; no digest is computed.
const std::string kHash = std::string(64, 'a');
const std::string kHead = "velquist-files 1\nversion 1.0\n";

TEST(ReleaseFiles, ReadsItsOneSpellingBackByteForByte) {
    // The last case is already in byte order: "A" (0x41), "B/a", "a" (0x61), then the non-ASCII
    // path, whose first byte is above any ASCII byte.
    const std::string cases[] = {
        kHead,
        kHead + "file 0 " + kHash + " Velquist.exe\n",
        "velquist-files 1\nversion  2026.12.0.2 \nfile 12 " + kHash + " Skin/my skin/ a b .ini\n",
        kHead + "file 1 " + kHash + " A\nfile 2 " + kHash + " B/a\nfile 3 " + kHash + " a\nfile 4 " + kHash +
            " 皮肤/说明.txt\n",
    };
    for (const auto& bytes : cases) {
        const auto parsed = ParseReleaseFiles(bytes);
        ASSERT_TRUE(parsed.manifest) << bytes << ": " << parsed.error;
        EXPECT_EQ(updater::FormatReleaseFiles(*parsed.manifest), bytes);
    }
    EXPECT_EQ(ParseReleaseFiles(cases[3]).manifest->entries.at(3).path, "皮肤/说明.txt");
}

TEST(ReleaseFiles, WritesEntriesInByteOrderWhateverOrderItIsGiven) {
    updater::ReleaseManifest files;
    files.version = "1.0";
    // Sizes 1 to 4 identify each entry in the expected output: "B" is 0x42, "a/b" and "b" start
    // with 0x61 and 0x62, and the multibyte entry's first byte is 0xE7, so it sorts last.
    files.entries = {{"b", 2, kHash}, {"B", 1, kHash}, {"a/b", 3, kHash}, {"\xE7\x9A\xAE", 4, kHash}};
    EXPECT_EQ(updater::FormatReleaseFiles(files), kHead + "file 1 " + kHash + " B\nfile 3 " + kHash +
                                                      " a/b\nfile 2 " + kHash + " b\nfile 4 " + kHash +
                                                      " \xE7\x9A\xAE\n");
}

TEST(ReleaseFiles, RefusesEveryOtherSpelling) {
    const struct {
        const char* why;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"a manifest", "velquist-manifest 1\nversion 1.0\nfile 1 " + kHash + " a\n"},
        {"a patch index", "velquist-patches 1\nversion 1.0\n"},
        {"other format number", "velquist-files 2\nversion 1.0\n"},
        {"no final LF", "velquist-files 1\nversion 1.0"},
        {"CR LF line ends", "velquist-files 1\r\nversion 1.0\r\n"},
        {"header only", "velquist-files 1\n"},
        {"entries out of order", kHead + "file 1 " + kHash + " b\nfile 2 " + kHash + " a\n"},
        {"upper case after lower case", kHead + "file 1 " + kHash + " a\nfile 2 " + kHash + " B\n"},
        {"UTF-8 before ASCII", kHead + "file 1 " + kHash + " \xE7\x9A\xAE\nfile 2 " + kHash + " z\n"},
        {"entry named twice", kHead + "file 1 " + kHash + " a\nfile 1 " + kHash + " a\n"},
        {"uppercase hex", kHead + "file 1 " + std::string(64, 'A') + " a\n"},
        {"leading zero in the size", kHead + "file 01 " + kHash + " a\n"},
        {"empty entry", kHead + "file 1 " + kHash + " \n"},
        {"control character in an entry", kHead + "file 1 " + kHash + " a\tb\n"},
        {"unknown line", kHead + "patch 1\n"},
    };
    for (const auto& c : cases) {
        const auto parsed = ParseReleaseFiles(c.bytes);
        EXPECT_FALSE(parsed.manifest) << c.why;
        EXPECT_FALSE(parsed.error.empty()) << c.why;
    }
}

TEST(ReleaseFiles, IsNoManifestNorTheOtherWayRound) {
    updater::ReleaseManifest files;
    files.version = "1.0";
    files.entries = {{"a", 1, kHash}};
    // The same data formatted as a file list must not parse as a manifest, and the reverse also
    // fails, because the header lines differ.
    EXPECT_FALSE(updater::ParseManifest(updater::FormatReleaseFiles(files)).manifest);
    EXPECT_FALSE(ParseReleaseFiles(updater::FormatManifest(files)).manifest);
}

const signer::SecretKey& OwnerKey() {
    // The key is generated once, on the first call, and shared by every case, so the signature and
    // the accepting key always match.
    static const signer::SecretKey key = signer::SecretKey::Generate();
    return key;
}

TEST(SignatureProblem, AcceptsOnlyTheKeysSignatureOfExactlyTheseBytes) {
    const std::string bytes = kHead + "file 1 " + kHash + " a\n";
    const std::string signature = updater::ToBase64(OwnerKey().Sign(bytes));
    const std::string key = OwnerKey().PublicKeyBase64();
    const std::string otherKey = signer::SecretKey::Generate().PublicKeyBase64();
    const struct {
        const char* why;
        std::string bytes;
        std::string signature;
        std::string key;
        bool accepted;
    } cases[] = {
        {"the signature file as written", bytes, signature + "\n", key, true},
        {"without the line end", bytes, signature, key, true},
        {"with CR LF", bytes, signature + "\r\n", key, true},
        {"one byte changed", bytes.substr(0, bytes.size() - 2) + "b\n", signature + "\n", key, false},
        {"one byte more", bytes + "\n", signature + "\n", key, false},
        {"another key", bytes, signature + "\n", otherKey, false},
        {"no key", bytes, signature + "\n", "", false},
        {"a key that is no base64", bytes, signature + "\n", "!" + key.substr(1), false},
        {"no signature", bytes, "", key, false},
        {"a signature that is no base64", bytes, "*" + signature.substr(1), key, false},
        {"a short signature", bytes, updater::ToBase64(OwnerKey().Sign(bytes).substr(1)), key, false},
        {"space after the signature", bytes, signature + " \n", key, false},
        {"nothing signed", "", updater::ToBase64(OwnerKey().Sign("")), key, false},
    };
    for (const auto& c : cases) {
        const std::string problem = updater::SignatureProblem(c.bytes, c.signature, c.key);
        // An empty problem text means accepted, so it must be empty exactly for the accepted
        // cases.
        EXPECT_EQ(problem.empty(), c.accepted) << c.why << ": " << problem;
    }
}

}  // namespace
