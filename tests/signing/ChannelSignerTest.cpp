/*
 * Checks the channel signer end to end in temporary folders. A generated secret key must survive
 * being written as text and read back. A channel laid out by LayOutChannel must be turned by
 * SignChannel into a manifest that WriteSignedChannel stores and VerifyChannel accepts. Lists,
 * folders and key files the signer cannot use must be refused. Each signing test lays out its own
 * folder and generates its own key, so no test depends on another, and refusals are matched by a
 * substring of the error text.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "ChannelSigner.h"
#include "SecretFile.h"
#include "SignatureCheck.h"
#include "TempFolder.h"
#include "TestFiles.h"

namespace {

namespace fs = std::filesystem;

// A channel folder as the portal's owner lays it out: the list, CR LF between lines, and the files.
void LayOutChannel(const TempFolder& folder, const std::string& list) {
    fs::create_directories(U8(folder.File("Skin/default")));
    // The non-ASCII folder and file name, with a space, make signing and verifying handle paths
    // beyond ASCII.
    fs::create_directories(U8(folder.File("皮肤")));
    // The explicit length 11 keeps the embedded NUL: "MZ", NUL and 0x01 are 4 bytes, plus 7 for
    // "program". Without it the string would stop at the NUL after 2 bytes, and the size check on
    // entry 0 would fail.
    WriteRawFile(folder.File("Velquist.exe"), std::string("MZ\0\x01program", 11));
    WriteRawFile(folder.File("Skin/default/Skin.ini"), "[Main]\r\n");
    WriteRawFile(folder.File("皮肤/说明 1.txt"), "说明");
    // The list is written raw, so its line ends and any leading bytes reach the signer exactly as
    // each test gives them.
    WriteRawFile(folder.File(signer::kListName), list);
}

// The version comes first, then one path per line. The second path uses backslashes and the third
// is non-ASCII with a space. All three name files that LayOutChannel creates.
const char* const kList = "2026.12.0.2\r\nVelquist.exe\r\nSkin\\default\\Skin.ini\r\n皮肤/说明 1.txt\r\n";

TEST(SecretKey, KeyFileTextReadsBackToTheSameKey) {
    const signer::SecretKey key = signer::SecretKey::Generate();
    std::string error;
    // Reading the key text back must give a key with the same public half, which shows the text
    // carries the whole key.
    const auto again = signer::SecretKey::FromFileText(key.FileText(), &error);
    ASSERT_TRUE(again) << error;
    EXPECT_EQ(again->PublicKeyBase64(), key.PublicKeyBase64());
    // The public key has a fixed text length, and the next check shows two generated keys differ.
    EXPECT_EQ(key.PublicKeyBase64().size(), 44U);
    EXPECT_NE(signer::SecretKey::Generate().PublicKeyBase64(), key.PublicKeyBase64());

    // This turns a two-line LF text such as "head\nseed\n" into "head\r\nseed\r\n": the first LF
    // gets a CR before it, and a CR is inserted before the final LF.
    std::string crlf = key.FileText();
    crlf.replace(crlf.find('\n'), 1, "\r\n");
    crlf.insert(crlf.size() - 1, "\r");
    EXPECT_TRUE(signer::SecretKey::FromFileText(crlf, &error)) << "a key file edited on Windows still reads";

    // This is the key text without its first line, so the header is missing.
    const std::string seedLine = key.FileText().substr(key.FileText().find('\n') + 1);
    // Each bad text, whether empty, headless, too short or otherwise malformed, must fail and must
    // also explain why. The error is cleared first, so the check sees text from this call only.
    for (const std::string& bad :
         {std::string(), seedLine, std::string("velquist-sign secret key 1\nAAAA\n"),
          "velquist-sign secret key 1\n" + updater::ToBase64(std::string(64, 'k'))}) {
        error.clear();
        EXPECT_FALSE(signer::SecretKey::FromFileText(bad, &error)) << bad;
        EXPECT_FALSE(error.empty());
    }
}

TEST(SignChannel, SignedChannelPassesTheUpdatersChecksAndNothingElseDoes) {
    TempFolder channel;
    LayOutChannel(channel, kList);
    const signer::SecretKey key = signer::SecretKey::Generate();
    // SignChannel only computes the manifest and an error text; nothing is written until
    // WriteSignedChannel.
    const signer::SignedChannel signedChannel = signer::SignChannel(channel.Utf8Path(), key);
    ASSERT_EQ(signedChannel.error, "");
    std::string error;
    ASSERT_TRUE(signer::WriteSignedChannel(channel.Utf8Path(), signedChannel, &error)) << error;

    const auto manifest = updater::ParseManifest(signedChannel.manifest);
    ASSERT_TRUE(manifest.manifest) << manifest.error;
    EXPECT_EQ(manifest.manifest->version, "2026.12.0.2");
    ASSERT_EQ(manifest.manifest->entries.size(), 3U);
    // The list spelled this entry with backslashes, and the manifest stores forward slashes in
    // list order.
    EXPECT_EQ(manifest.manifest->entries[1].path, "Skin/default/Skin.ini")
        << "entries as the updater splits them";
    // Entry 0 is the program file written with 11 bytes in LayOutChannel.
    EXPECT_EQ(manifest.manifest->entries[0].size, 11U);
    EXPECT_EQ(manifest.manifest->entries[2].sha256, updater::Sha256Hex("说明"));
    // The manifest file on disk must hold exactly the bytes that were signed.
    EXPECT_EQ(signer::ReadWholeFile(channel.File(updater::kManifestName)), signedChannel.manifest);

    const std::string publicKey = key.PublicKeyBase64();
    // An installed version below the listed one passes. One above it, two lines down, is refused,
    // as is a key that did not sign. An empty installed version passes, as the final check shows.
    EXPECT_EQ(signer::VerifyChannel(channel.Utf8Path(), publicKey, "2026.12.0.1"), "");
    EXPECT_NE(signer::VerifyChannel(channel.Utf8Path(), signer::SecretKey::Generate().PublicKeyBase64(), ""),
              "");
    EXPECT_NE(signer::VerifyChannel(channel.Utf8Path(), publicKey, "2027.1.0.0"), "");

    // The list is unchanged, but the file's content now differs from its signed size and hash.
    WriteRawFile(channel.File("Skin/default/Skin.ini"), "[Main]\r\nX=1\r\n");
    EXPECT_NE(signer::VerifyChannel(channel.Utf8Path(), publicKey, ""), "") << "a file changed after signing";
    ASSERT_EQ(signer::SignChannel(channel.Utf8Path(), key).error, "");
    // Signing again with the same key and writing over the old manifest makes the channel verify
    // once more.
    ASSERT_TRUE(
        signer::WriteSignedChannel(channel.Utf8Path(), signer::SignChannel(channel.Utf8Path(), key), &error));
    EXPECT_EQ(signer::VerifyChannel(channel.Utf8Path(), publicKey, ""), "") << "signed again";
}

TEST(SignChannel, RefusesListsTheUpdaterCouldNotUseSigned) {
    const struct {
        const char* why;
        std::string list;
        const char* errorHolds;
    } cases[] = {
        {"LF line ends make one line", "2026.12.0.2\nVelquist.exe\n", "CR LF"},
        {"version not made of numbers", "beta 2\r\nVelquist.exe", "not made of numbers"},
        {"no version", "\r\nVelquist.exe", "no version"},
        {"named file missing", "2026.12.0.2\r\nVelquist.exe\r\nmissing.dll", "missing.dll"},
        {"a folder named as a file", "2026.12.0.2\r\nSkin/default", "Skin/default"},
        {"entry leaving the folder", "2026.12.0.2\r\n..\\outside.exe", "outside the program folder"},
        {"absolute entry", "2026.12.0.2\r\n/etc/passwd", "outside the program folder"},
        {"a device name", "2026.12.0.2\r\nSkin\\aux.ini", "refused by the updater"},
        {"one file in two letter cases", "2026.12.0.2\r\nVelquist.exe\r\nvelquist.EXE", "velquist.EXE"},
        {"list not UTF-8", "2026.12.0.2\r\n\xC6\xA4\xB7\xF4.txt", "not UTF-8"},
    };
    const signer::SecretKey key = signer::SecretKey::Generate();
    // Each case gets a fresh folder, so one case's list cannot leak into the next.
    for (const auto& c : cases) {
        TempFolder channel;
        LayOutChannel(channel, c.list);
        const signer::SignedChannel result = signer::SignChannel(channel.Utf8Path(), key);
        EXPECT_NE(result.error.find(c.errorHolds), std::string::npos) << c.why << ": " << result.error;
        EXPECT_TRUE(result.manifest.empty()) << c.why;
    }
    // A folder with no list at all must be refused with an error naming the list file.
    TempFolder empty;
    EXPECT_NE(signer::SignChannel(empty.Utf8Path(), key).error.find(signer::kListName), std::string::npos);
}

TEST(SignChannel, ReadsTheListAsTheUpdaterDoes) {
    TempFolder channel;
    // Three leading bytes mark a byte order mark. Signing must skip them, or the version line
    // would start with them.
    LayOutChannel(channel, std::string("\xEF\xBB\xBF") + kList);
    const signer::SecretKey key = signer::SecretKey::Generate();
    const signer::SignedChannel result = signer::SignChannel(channel.Utf8Path(), key);
    ASSERT_EQ(result.error, "");
    EXPECT_EQ(updater::ParseManifest(result.manifest).manifest->version, "2026.12.0.2")
        << "the byte order mark is no part of line 0";
}

TEST(WriteNewSecretFile, NeverReplacesAKey) {
    TempFolder folder;
    std::string error;
    // The first write creates the key file. The second must fail, set an error and leave "first"
    // in place.
    ASSERT_TRUE(signer::WriteNewSecretFile(folder.File("owner.key"), "first", &error)) << error;
    EXPECT_FALSE(signer::WriteNewSecretFile(folder.File("owner.key"), "second", &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(signer::ReadWholeFile(folder.File("owner.key")), "first");
    // A missing parent folder is not created, so the write fails.
    EXPECT_FALSE(signer::WriteNewSecretFile(folder.File("no-such-folder/owner.key"), "x", &error));
}

}  // namespace
