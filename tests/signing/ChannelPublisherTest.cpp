#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <random>
#include <stdexcept>
#include <string>

#include "BinaryPatch.h"
#include "ChannelPublisher.h"
#include "ChannelSigner.h"
#include "PatchIndex.h"
#include "ProgramNames.h"
#include "ReleaseManifest.h"
#include "SignatureCheck.h"
#include "TempFolder.h"
#include "TestFiles.h"
#include "VersionList.h"

namespace {

namespace fs = std::filesystem;

// Bytes that compress badly on their own, so that only a patch can make a change cheap.
std::string Noise(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (auto& c : bytes) c = static_cast<char>(random());
    return bytes;
}

const std::string kLibrary = Noise(300000, 1);

std::string ChangedLibrary() {
    std::string bytes = kLibrary;
    bytes.replace(150000, 5, "fixed");
    return bytes;
}

// A program folder as a build leaves it, with the member's settings and an updater's staging folder that
// are never published.
void MakeProgramFolder(const TempFolder& folder, const char* client, const std::string& library,
                       bool withNewFile) {
    fs::create_directories(U8(folder.File("Skin/default")));
    fs::create_directories(U8(folder.File(".update-staging/files")));
    fs::copy_file(U8(client), U8(folder.File(velquist::ClientExeName())),
                  fs::copy_options::overwrite_existing);
    WriteRawFile(folder.File("Skin/default/Skin.ini"), "[Main]\r\n");
    WriteRawFile(folder.File("engine.dll"), library);
    WriteRawFile(folder.File("config.ini"), "[Config]\r\nStartup=1\r\n");
    WriteRawFile(folder.File(".update-staging/files/half"), "half");
    if (withNewFile) WriteRawFile(folder.File("说明.txt"), "新");
}

std::string Read(const TempFolder& channel, const std::string& name) {
    return ReadAll(U8(channel.File(name)));
}

std::vector<std::string> List(const TempFolder& channel) {
    return updater::SplitVersionList(Read(channel, signer::kListName));
}

// Every file of the channel with its bytes and time, to see that nothing changed.
std::map<std::string, std::pair<std::string, fs::file_time_type>> Snapshot(const TempFolder& channel) {
    std::map<std::string, std::pair<std::string, fs::file_time_type>> files;
    for (const auto& item : fs::recursive_directory_iterator(channel.path())) {
        if (item.is_regular_file())
            files[Str(item.path().lexically_relative(channel.path()))] = {ReadAll(item.path()),
                                                                          fs::last_write_time(item.path())};
    }
    return files;
}

// The list, the manifest (and its signature) belong together, and every listed file is the one described.
void ExpectServable(const TempFolder& channel, const std::string& publicKey) {
    const auto lines = List(channel);
    ASSERT_GE(lines.size(), 2U);
    const updater::ListVerdict verdict =
        updater::CheckSignedList(lines, "", Read(channel, updater::kManifestName),
                                 publicKey.empty() ? std::string() : Read(channel, updater::kSignatureName),
                                 publicKey.empty() ? updater::Sha256Hex("unsigned") : publicKey);
    if (!publicKey.empty()) ASSERT_TRUE(verdict.accepted) << verdict.reason;
    const updater::ParsedManifest manifest = updater::ParseManifest(Read(channel, updater::kManifestName));
    ASSERT_TRUE(manifest.manifest) << manifest.error;
    EXPECT_EQ(manifest.manifest->version, lines[0]);
    ASSERT_EQ(manifest.manifest->entries.size(), lines.size() - 1);
    for (std::size_t i = 1; i < lines.size(); ++i) {
        EXPECT_EQ(manifest.manifest->entries[i - 1].path, lines[i]);
        EXPECT_TRUE(updater::CheckStagedFile(*manifest.manifest, lines[i], channel.File(lines[i])).accepted)
            << lines[i];
    }
}

TEST(Publish, ListsWhatDiffersFromEveryKeptReleaseWithPatchesFromEach) {
    TempFolder first, second, channel;
    MakeProgramFolder(first, PROBE_A, kLibrary, false);
    const signer::PublishResult one = signer::Publish({first.Utf8Path(), channel.Utf8Path(), nullptr, 0});
    ASSERT_EQ(one.error, "");
    EXPECT_EQ(one.version, "1.2.0.7");
    // The first release lists every file but the settings and the staging folder.
    EXPECT_EQ(List(channel), (std::vector<std::string>{"1.2.0.7", "Skin/default/Skin.ini",
                                                       velquist::ClientExeName(), "engine.dll"}));
    EXPECT_EQ(Read(channel, signer::kListName).find("\r\n\r\n"), std::string::npos);
    ExpectServable(channel, "");

    MakeProgramFolder(second, PROBE_B, ChangedLibrary(), true);
    const signer::PublishResult two = signer::Publish({second.Utf8Path(), channel.Utf8Path(), nullptr, 0});
    ASSERT_EQ(two.error, "");
    // Unchanged: not listed. Changed and new: listed, and served as they are now.
    EXPECT_EQ(List(channel), (std::vector<std::string>{"2026.12.-25536.-1", velquist::ClientExeName(),
                                                       "engine.dll", "说明.txt"}));
    ExpectServable(channel, "");
    EXPECT_EQ(Read(channel, "engine.dll"), ChangedLibrary());
    EXPECT_EQ(Read(channel, "Skin/default/Skin.ini"), "[Main]\r\n");

    std::string error;
    const auto index = updater::ParsePatchIndex(Read(channel, updater::kPatchIndexName), &error);
    ASSERT_TRUE(index) << error;
    EXPECT_EQ(index->version, "2026.12.-25536.-1");
    const std::string from = updater::Sha256Hex(kLibrary);
    const std::string to = updater::Sha256Hex(ChangedLibrary());
    const updater::PatchEntry* patch = index->Find(from, to);
    ASSERT_NE(patch, nullptr);
    const std::string patchBytes = Read(channel, updater::PatchPath(*patch));
    EXPECT_EQ(patchBytes.size(), patch->size);
    EXPECT_EQ(updater::Sha256Hex(patchBytes), patch->sha256);
    EXPECT_LT(patch->size, 2000U) << "a five-byte change costs next to nothing";
    const auto made = updater::ApplyPatch(kLibrary, patchBytes, ChangedLibrary().size(), &error);
    ASSERT_TRUE(made) << error;
    EXPECT_EQ(*made, ChangedLibrary());

    // The same folder again: not one file is touched.
    const auto before = Snapshot(channel);
    const signer::PublishResult again = signer::Publish({second.Utf8Path(), channel.Utf8Path(), nullptr, 0});
    EXPECT_EQ(again.error, "");
    EXPECT_EQ(again.written, 0);
    EXPECT_EQ(Snapshot(channel), before);
}

TEST(Publish, RefusesAnOlderOrConflictingVersionAndChangesNothing) {
    TempFolder older, newer, conflicting, channel;
    MakeProgramFolder(older, PROBE_A, kLibrary, false);
    MakeProgramFolder(newer, PROBE_B, kLibrary, false);
    MakeProgramFolder(conflicting, PROBE_B, ChangedLibrary(), false);
    ASSERT_EQ(signer::Publish({newer.Utf8Path(), channel.Utf8Path(), nullptr, 0}).error, "");
    const auto before = Snapshot(channel);

    struct Case {
        const TempFolder* folder;
        const char* said;
    };
    for (const Case& refused :
         {Case{&older, "older than 2026.12.-25536.-1"},
          Case{&conflicting, "already has version 2026.12.-25536.-1 with other files"}}) {
        const signer::PublishResult result =
            signer::Publish({refused.folder->Utf8Path(), channel.Utf8Path(), nullptr, 0});
        EXPECT_NE(result.error.find(refused.said), std::string::npos) << result.error;
        EXPECT_EQ(Snapshot(channel), before);
    }
    TempFolder noClient;
    EXPECT_NE(signer::Publish({noClient.Utf8Path(), channel.Utf8Path(), nullptr, 0}).error.find("version"),
              std::string::npos);
}

TEST(Publish, SignedChannelVerifiesAndStaysSigned) {
    TempFolder first, second, channel;
    MakeProgramFolder(first, PROBE_A, kLibrary, false);
    MakeProgramFolder(second, PROBE_B, ChangedLibrary(), false);
    const signer::SecretKey key = signer::SecretKey::Generate();
    ASSERT_EQ(signer::Publish({first.Utf8Path(), channel.Utf8Path(), &key, 0}).error, "");
    ExpectServable(channel, key.PublicKeyBase64());
    // Forgetting the key would leave a signature that no longer fits: refused.
    const signer::PublishResult unsignedTry =
        signer::Publish({second.Utf8Path(), channel.Utf8Path(), nullptr, 0});
    EXPECT_NE(unsignedTry.error.find("--key"), std::string::npos) << unsignedTry.error;
    ExpectServable(channel, key.PublicKeyBase64());
    ASSERT_EQ(signer::Publish({second.Utf8Path(), channel.Utf8Path(), &key, 0}).error, "");
    ExpectServable(channel, key.PublicKeyBase64());
    EXPECT_EQ(List(channel)[0], "2026.12.-25536.-1");
}

// A publish stopped before any of its writes leaves a list that is one release's whole list, which a client
// with the key either takes together with a manifest that belongs to it or refuses; the next publish
// completes the new release. (The files under their entry names, and the manifest and signature, are renamed
// into place one by one before the list: a client that reads them between two renames refuses what it read,
// and installs nothing, until the next check.)
TEST(Publish, StoppedAtAnyStepLeavesNoHalfReleaseAndTheNextRunCompletesIt) {
    TempFolder first, second;
    MakeProgramFolder(first, PROBE_A, kLibrary, false);
    MakeProgramFolder(second, PROBE_B, ChangedLibrary(), true);
    const signer::SecretKey key = signer::SecretKey::Generate();
    std::vector<std::string> oldList, newList;
    {
        TempFolder channel;
        ASSERT_EQ(signer::Publish({first.Utf8Path(), channel.Utf8Path(), &key, 0}).error, "");
        oldList = List(channel);
        ASSERT_EQ(signer::Publish({second.Utf8Path(), channel.Utf8Path(), &key, 0}).error, "");
        newList = List(channel);
    }
    struct Stop {};
    for (int stopAt = 0;; ++stopAt) {
        TempFolder channel;
        ASSERT_EQ(signer::Publish({first.Utf8Path(), channel.Utf8Path(), &key, 0}).error, "");
        int step = 0;
        signer::SetPublishStepHookForTesting([&](const std::string&) {
            if (step++ == stopAt) throw Stop{};
        });
        bool stopped = false;
        try {
            signer::Publish({second.Utf8Path(), channel.Utf8Path(), &key, 0});
        } catch (const Stop&) {
            stopped = true;
        }
        signer::SetPublishStepHookForTesting(nullptr);
        SCOPED_TRACE("stopped before write " + std::to_string(stopAt));
        const auto list = List(channel);
        EXPECT_TRUE(list == oldList || list == newList);
        const updater::ListVerdict verdict =
            updater::CheckSignedList(list, "", Read(channel, updater::kManifestName),
                                     Read(channel, updater::kSignatureName), key.PublicKeyBase64());
        if (verdict.accepted) EXPECT_EQ(verdict.manifest.version, list[0]);
        // Once the new list shows, everything it needs is in place: manifest, signature, every file.
        if (list == newList) ExpectServable(channel, key.PublicKeyBase64());
        ASSERT_EQ(signer::Publish({second.Utf8Path(), channel.Utf8Path(), &key, 0}).error, "");
        ExpectServable(channel, key.PublicKeyBase64());
        EXPECT_EQ(List(channel), newList);
        if (!stopped) break;
    }
}

TEST(Publish, KeepsOnlyTheLastReleasesItIsToldToKeep) {
    TempFolder a, b, c, channel;
    MakeProgramFolder(a, PROBE_A, kLibrary, false);
    MakeProgramFolder(b, PROBE_B, ChangedLibrary(), false);
    MakeProgramFolder(c, PROBE_C, ChangedLibrary(), false);
    ASSERT_EQ(signer::Publish({a.Utf8Path(), channel.Utf8Path(), nullptr, 2}).error, "");
    ASSERT_EQ(signer::Publish({b.Utf8Path(), channel.Utf8Path(), nullptr, 0}).error, "");
    const std::string oldLibrary = updater::Sha256Hex(kLibrary);
    EXPECT_TRUE(fs::exists(U8(channel.File(".velquist-channel/files/" + oldLibrary))));
    // Two releases kept, remembered: the third lists only what differs from the second, and what only the
    // first had goes.
    ASSERT_EQ(signer::Publish({c.Utf8Path(), channel.Utf8Path(), nullptr, 0}).error, "");
    EXPECT_EQ(List(channel), (std::vector<std::string>{"2027.1.0.1", velquist::ClientExeName()}));
    EXPECT_FALSE(fs::exists(U8(channel.File(".velquist-channel/releases/1.2.0.7.manifest"))));
    EXPECT_FALSE(fs::exists(U8(channel.File(".velquist-channel/files/" + oldLibrary))));
    EXPECT_TRUE(fs::exists(U8(channel.File(".velquist-channel/releases/2026.12.-25536.-1.manifest"))));
    ExpectServable(channel, "");
}

}  // namespace
