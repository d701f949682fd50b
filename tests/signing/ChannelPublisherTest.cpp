#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <random>
#include <stdexcept>
#include <string>

#include "BinaryPatch.h"
#include "ChannelLock.h"
#include "ChannelPublisher.h"
#include "ChannelSigner.h"
#include "PatchIndex.h"
#include "ProgramNames.h"
#include "ReleaseFiles.h"
#include "ReleaseManifest.h"
#include "ReleaseNotes.h"
#include "RolloutStage.h"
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

// The file index: every file of the release with its size and SHA-256.
updater::ReleaseManifest FilesIndex(const TempFolder& channel) {
    const updater::ParsedManifest files =
        updater::ParseReleaseFiles(Read(channel, updater::kReleaseFilesName));
    EXPECT_TRUE(files.manifest) << files.error;
    return files.manifest.value_or(updater::ReleaseManifest{});
}

// The entries whose served bytes are not the ones `files` describes.
std::vector<std::string> ServedOtherwise(const TempFolder& channel, const updater::ReleaseManifest& files) {
    std::vector<std::string> wrong;
    for (const auto& entry : files.entries) {
        if (!updater::CheckStagedFile(files, entry.path, channel.File(entry.path)).accepted)
            wrong.push_back(entry.path);
    }
    return wrong;
}

// The list, the manifest, the file index (and their signatures) belong together, and every file of the
// release is served as they describe it.
void ExpectServable(const TempFolder& channel, const std::string& publicKey) {
    const auto lines = List(channel);
    ASSERT_GE(lines.size(), 2U);
    if (!publicKey.empty()) EXPECT_EQ(signer::VerifyChannel(channel.Utf8Path(), publicKey, ""), "");
    const updater::ParsedManifest manifest = updater::ParseManifest(Read(channel, updater::kManifestName));
    ASSERT_TRUE(manifest.manifest) << manifest.error;
    EXPECT_EQ(manifest.manifest->version, lines[0]);
    ASSERT_EQ(manifest.manifest->entries.size(), lines.size() - 1);
    for (std::size_t i = 1; i < lines.size(); ++i) {
        EXPECT_EQ(manifest.manifest->entries[i - 1].path, lines[i]);
        EXPECT_TRUE(updater::CheckStagedFile(*manifest.manifest, lines[i], channel.File(lines[i])).accepted)
            << lines[i];
    }
    const updater::ReleaseManifest files = FilesIndex(channel);
    EXPECT_EQ(files.version, lines[0]);
    EXPECT_EQ(ServedOtherwise(channel, files), std::vector<std::string>{});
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

// A publish stopped before any of its steps: while it makes the new release in its staging folder, the old
// release stays served whole (every file of it, list, manifest, indexes and signatures all verify); in the
// run of renames at the end the old list's files each hold the old bytes or the new ones; once the new list
// is up, everything it needs is in place. The next publish completes the new release.
// The second release of the stop test comes with notes and a rollout to 5 %.
const signer::ReleaseSteering kSteering{"# Faster\n- patches", 5};

// Whatever the list names, the notes beside it are whole and signed, and a stage stands for the listed
// release only when that release was published staged: the old list is never held back by the new stage.
// Once the new list is up its notes are signed.
void ExpectStepsBelongTo(const TempFolder& channel, const std::vector<std::string>& list,
                         const std::string& publicKey) {
    ASSERT_FALSE(list.empty());
    const std::string stage = fs::exists(U8(channel.File(updater::kRolloutStageName)))
                                  ? Read(channel, updater::kRolloutStageName)
                                  : std::string();
    const bool newRelease = list[0] != "1.2.0.7";
    EXPECT_EQ(updater::StageOffers(updater::ParseRolloutStage(stage), list[0], 50), !newRelease);
    EXPECT_TRUE(updater::StageOffers(updater::ParseRolloutStage(stage), list[0], 4));
    if (!fs::exists(U8(channel.File(updater::kReleaseNotesName)))) {
        EXPECT_FALSE(newRelease) << "the new list is up without its notes";
        return;
    }
    const std::string notes = Read(channel, updater::kReleaseNotesName);
    EXPECT_TRUE(updater::ParseReleaseNotes(notes).notes);
    // Under the old list the new notes may still wait for their signature: they name no version above it.
    if (newRelease)
        EXPECT_EQ(
            updater::SignatureProblem(notes, Read(channel, updater::kReleaseNotesSignatureName), publicKey),
            "");
}

TEST(Publish, StoppedAtAnyStepLeavesNoHalfReleaseAndTheNextRunCompletesIt) {
    TempFolder first, second;
    MakeProgramFolder(first, PROBE_A, kLibrary, false);
    MakeProgramFolder(second, PROBE_B, ChangedLibrary(), true);
    const signer::SecretKey key = signer::SecretKey::Generate();
    const std::string publicKey = key.PublicKeyBase64();
    std::vector<std::string> oldList, newList;
    updater::ReleaseManifest oldFiles, newFiles;
    {
        TempFolder channel;
        ASSERT_EQ(signer::Publish({first.Utf8Path(), channel.Utf8Path(), &key, 0}).error, "");
        oldList = List(channel);
        oldFiles = FilesIndex(channel);
        ASSERT_EQ(signer::Publish({second.Utf8Path(), channel.Utf8Path(), &key, 0}, kSteering).error, "");
        newList = List(channel);
        newFiles = FilesIndex(channel);
    }
    ASSERT_NE(oldFiles.Find("engine.dll")->sha256, newFiles.Find("engine.dll")->sha256);
    struct Stop {};
    int puts = 0;
    for (int stopAt = 0;; ++stopAt) {
        TempFolder channel;
        ASSERT_EQ(signer::Publish({first.Utf8Path(), channel.Utf8Path(), &key, 0}).error, "");
        int step = 0;
        int putsBefore = 0;
        std::string stoppedAt;
        signer::SetPublishStepHookForTesting([&](signer::PublishStep kind, const std::string& name) {
            if (step++ == stopAt) {
                stoppedAt = name;
                throw Stop{};
            }
            if (kind == signer::PublishStep::Put) ++putsBefore;
        });
        try {
            signer::Publish({second.Utf8Path(), channel.Utf8Path(), &key, 0}, kSteering);
        } catch (const Stop&) {
        }
        signer::SetPublishStepHookForTesting(nullptr);
        SCOPED_TRACE("stopped before step " + std::to_string(stopAt) + " on " + stoppedAt);
        const auto list = List(channel);
        ExpectStepsBelongTo(channel, list, publicKey);
        if (list == oldList && putsBefore == 0) {
            EXPECT_EQ(signer::VerifyChannel(channel.Utf8Path(), publicKey, ""), "");
            EXPECT_EQ(ServedOtherwise(channel, oldFiles), std::vector<std::string>{});
            EXPECT_EQ(Read(channel, updater::kReleaseFilesName), updater::FormatReleaseFiles(oldFiles));
        } else if (list == oldList) {
            for (std::size_t i = 1; i < oldList.size(); ++i) {
                const auto digest = updater::DigestFile(channel.File(oldList[i]));
                ASSERT_TRUE(digest) << oldList[i];
                EXPECT_TRUE(digest->sha256 == oldFiles.Find(oldList[i])->sha256 ||
                            digest->sha256 == newFiles.Find(oldList[i])->sha256)
                    << oldList[i];
            }
        } else {
            ASSERT_EQ(list, newList);
            ExpectServable(channel, publicKey);
            EXPECT_EQ(ServedOtherwise(channel, newFiles), std::vector<std::string>{});
        }
        if (stoppedAt.empty()) break;
        puts += putsBefore;
        ASSERT_EQ(signer::Publish({second.Utf8Path(), channel.Utf8Path(), &key, 0}, kSteering).error, "");
        ExpectServable(channel, publicKey);
        ExpectStepsBelongTo(channel, List(channel), publicKey);
        EXPECT_EQ(List(channel), newList);
        EXPECT_EQ(Read(channel, updater::kReleaseFilesName), updater::FormatReleaseFiles(newFiles));
    }
    EXPECT_GT(puts, 0) << "some stops fall in the run of renames";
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

// A link's target is not the release's: a linked file would be served with another file's bytes, a linked
// folder left out. Both are refused by name, and nothing is published.
TEST(Publish, RefusesSymbolicLinksInTheProgramFolder) {
    const struct {
        const char* why;
        const char* link;
        bool folder;
    } cases[] = {{"a link to a file outside", "secret.txt", false},
                 {"a link to a folder", "Skin/linked", true}};
    for (const auto& c : cases) {
        TempFolder program, outside, channel;
        MakeProgramFolder(program, PROBE_A, kLibrary, false);
        WriteRawFile(outside.File("secret.txt"), "not the release's");
        std::error_code ec;
        if (c.folder)
            fs::create_directory_symlink(outside.path(), U8(program.File(c.link)), ec);
        else
            fs::create_symlink(U8(outside.File("secret.txt")), U8(program.File(c.link)), ec);
        if (ec) GTEST_SKIP() << "this system makes no symbolic links here: " << ec.message();
        const signer::PublishResult result =
            signer::Publish({program.Utf8Path(), channel.Utf8Path(), nullptr, 0});
        EXPECT_NE(result.error.find("symbolic link"), std::string::npos) << c.why << ": " << result.error;
        EXPECT_NE(result.error.find(c.link), std::string::npos) << c.why << ": " << result.error;
        EXPECT_FALSE(fs::exists(U8(channel.File(signer::kListName)))) << c.why;
    }
}

// The publisher's temporary files lie in its own folder: a program file named like one beside its entry is
// just another file of the release.
TEST(Publish, TakesProgramFilesNamedLikeTemporaryFiles) {
    TempFolder program, channel;
    MakeProgramFolder(program, PROBE_A, kLibrary, false);
    const std::string client = velquist::ClientExeName();
    WriteRawFile(program.File(client + ".new"), "not the client");
    WriteRawFile(program.File("engine.dll.tmp"), "not the library");
    WriteRawFile(program.File("Velquist_ver.ini.new"), "not the list");
    ASSERT_EQ(signer::Publish({program.Utf8Path(), channel.Utf8Path(), nullptr, 0}).error, "");
    ExpectServable(channel, "");
    EXPECT_EQ(Read(channel, client + ".new"), "not the client");
    EXPECT_EQ(Read(channel, "engine.dll.tmp"), "not the library");
    EXPECT_EQ(Read(channel, "Velquist_ver.ini.new"), "not the list");
    EXPECT_EQ(Read(channel, client), ReadAll(U8(PROBE_A)));
}

TEST(Publish, RefusesTheChannelsOwnNamesInAnyLetterCase) {
    for (const char* own : {"Velquist_ver.ini", "velquist_ver.MANIFEST", "Velquist_ver.manifest.sig",
                            "Velquist_ver.patches", "Velquist_ver.patches.SIG", "Velquist_ver.files",
                            "VELQUIST_VER.FILES.sig", "Patches/x.zst", ".Velquist-Channel/keep"}) {
        TempFolder program, channel;
        MakeProgramFolder(program, PROBE_A, kLibrary, false);
        fs::create_directories(U8(program.File(own)).parent_path());
        WriteRawFile(program.File(own), "mine");
        const signer::PublishResult result =
            signer::Publish({program.Utf8Path(), channel.Utf8Path(), nullptr, 0});
        EXPECT_NE(result.error.find("a name the channel uses"), std::string::npos)
            << own << ": " << result.error;
        EXPECT_FALSE(fs::exists(U8(channel.File(signer::kListName)))) << own;
    }
}

TEST(Publish, RefusesASecondPublisherWhileTheFirstHoldsTheChannel) {
    TempFolder program, channel;
    MakeProgramFolder(program, PROBE_A, kLibrary, false);
    fs::create_directories(U8(channel.File(".velquist-channel")));
    std::string error;
    {
        const auto held = signer::ChannelLock::Take(channel.File(".velquist-channel/lock"), &error);
        ASSERT_TRUE(held) << error;
        const signer::PublishResult refused =
            signer::Publish({program.Utf8Path(), channel.Utf8Path(), nullptr, 0});
        EXPECT_NE(refused.error.find("another publisher"), std::string::npos) << refused.error;
        EXPECT_NE(refused.error.find(channel.Utf8Path()), std::string::npos) << refused.error;
        EXPECT_FALSE(fs::exists(U8(channel.File(signer::kListName))));
    }
    EXPECT_EQ(signer::Publish({program.Utf8Path(), channel.Utf8Path(), nullptr, 0}).error, "");
    ExpectServable(channel, "");
}

// With a key, the file index and the patch index are signed as the manifest is; a change to either, or to a
// file the index names but the list does not, is caught.
TEST(Publish, SignsTheFileIndexAndThePatchIndex) {
    TempFolder first, second, channel;
    MakeProgramFolder(first, PROBE_A, kLibrary, false);
    MakeProgramFolder(second, PROBE_B, ChangedLibrary(), false);
    const signer::SecretKey key = signer::SecretKey::Generate();
    const std::string publicKey = key.PublicKeyBase64();
    ASSERT_EQ(signer::Publish({first.Utf8Path(), channel.Utf8Path(), &key, 0}).error, "");
    ASSERT_EQ(signer::Publish({second.Utf8Path(), channel.Utf8Path(), &key, 0}).error, "");
    ASSERT_EQ(signer::VerifyChannel(channel.Utf8Path(), publicKey, ""), "");
    const updater::ReleaseManifest files = FilesIndex(channel);
    EXPECT_EQ(files.version, List(channel)[0]);
    ASSERT_NE(files.Find("Skin/default/Skin.ini"), nullptr) << "unlisted files are in the index too";
    EXPECT_EQ(List(channel).size(), 3U);
    for (const auto& [signedName, signatureName] :
         {std::pair{updater::kReleaseFilesName, updater::kReleaseFilesSignatureName},
          std::pair{updater::kPatchIndexName, updater::kPatchIndexSignatureName}}) {
        EXPECT_EQ(
            updater::SignatureProblem(Read(channel, signedName), Read(channel, signatureName), publicKey), "")
            << signedName;
    }
    EXPECT_NE(Read(channel, updater::kPatchIndexName).find("patch "), std::string::npos);

    const struct {
        const char* name;
        std::string bytes;
    } changes[] = {
        {updater::kReleaseFilesName,
         Read(channel, updater::kReleaseFilesName) + "file 1 " + std::string(64, 'a') + " z\n"},
        {updater::kReleaseFilesSignatureName, Read(channel, updater::kSignatureName)},
        {updater::kPatchIndexName, Read(channel, updater::kPatchIndexName) + "patch " + std::string(64, 'a') +
                                       " " + std::string(64, 'b') + " 1 " + std::string(64, 'c') + "\n"},
        {updater::kPatchIndexSignatureName, ""},
        {"Skin/default/Skin.ini", "[Other]\r\n"},
    };
    for (const auto& change : changes) {
        const std::string before = Read(channel, change.name);
        WriteRawFile(channel.File(change.name), change.bytes);
        EXPECT_NE(signer::VerifyChannel(channel.Utf8Path(), publicKey, ""), "") << change.name;
        WriteRawFile(channel.File(change.name), before);
        EXPECT_EQ(signer::VerifyChannel(channel.Utf8Path(), publicKey, ""), "") << change.name;
    }
}

}  // namespace
