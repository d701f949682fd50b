// The owner's release steps beside the files: notes kept for every kept release and signed with the
// channel, and the rollout's stage, widened or halted by replacing one small file.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "ChannelFolder.h"
#include "ChannelPublisher.h"
#include "ChannelRollout.h"
#include "ChannelSigner.h"
#include "ProgramNames.h"
#include "ReleaseNotes.h"
#include "RolloutStage.h"
#include "SignatureCheck.h"
#include "TempFolder.h"
#include "TestFiles.h"

namespace {

namespace fs = std::filesystem;

// A program folder of the release the probe's version names; `library` tells the releases' files apart.
void MakeRelease(const TempFolder& folder, const char* client, const std::string& library) {
    fs::copy_file(U8(client), U8(folder.File(velquist::ClientExeName())),
                  fs::copy_options::overwrite_existing);
    WriteRawFile(folder.File("engine.dll"), library);
}

std::optional<std::string> Served(const TempFolder& channel, const std::string& name) {
    if (!fs::exists(U8(channel.File(name)))) return std::nullopt;
    return ReadAll(U8(channel.File(name)));
}

// The versions the served notes name, in their order, and their texts.
std::vector<std::string> NotedVersions(const TempFolder& channel) {
    const auto bytes = Served(channel, updater::kReleaseNotesName);
    if (!bytes) return {};
    const updater::ParsedNotes parsed = updater::ParseReleaseNotes(*bytes);
    EXPECT_TRUE(parsed.notes) << parsed.error;
    std::vector<std::string> versions;
    for (const auto& note : parsed.notes.value_or(std::vector<updater::ReleaseNote>{}))
        versions.push_back(note.version + ": " + note.text);
    return versions;
}

constexpr const char* kA = "1.2.0.7";
constexpr const char* kB = "2026.12.-25536.-1";
constexpr const char* kC = "2027.1.0.1";

// Three releases published one after the other, each with or without notes, keeping `keep`.
struct NotesCase {
    const char* name;
    std::vector<std::optional<std::string>> notes;  // of A, B, C
    int keep;
    std::vector<std::string> served;  // newest first
};

void PrintTo(const NotesCase& row, std::ostream* out) { *out << row.name; }

class PublishNotes : public ::testing::TestWithParam<NotesCase> {};

TEST_P(PublishNotes, ServesTheNotesOfEveryKeptReleaseNewestFirst) {
    const NotesCase& row = GetParam();
    TempFolder a, b, c, channel;
    MakeRelease(a, PROBE_A, "a");
    MakeRelease(b, PROBE_B, "b");
    MakeRelease(c, PROBE_C, "c");
    const TempFolder* folders[] = {&a, &b, &c};
    for (int i = 0; i < 3; ++i) {
        const auto result = signer::Publish({folders[i]->Utf8Path(), channel.Utf8Path(), nullptr, row.keep},
                                            {row.notes[i], std::nullopt});
        ASSERT_EQ(result.error, "");
    }
    EXPECT_EQ(NotedVersions(channel), row.served);
    if (row.served.empty()) EXPECT_FALSE(Served(channel, updater::kReleaseNotesName));
}

INSTANTIATE_TEST_SUITE_P(
    Table, PublishNotes,
    ::testing::Values(NotesCase{"eachWithNotes",
                                {"# A\n- one", "B [site](https://a.example)", "C"},
                                5,
                                {std::string(kC) + ": C", std::string(kB) + ": B [site](https://a.example)",
                                 std::string(kA) + ": # A\n- one"}},
                      NotesCase{"prunedWithTheirRelease",
                                {"A", "B", "C"},
                                2,
                                {std::string(kC) + ": C", std::string(kB) + ": B"}},
                      NotesCase{"releaseWithoutNotesLeftOut",
                                {"A", std::nullopt, "C"},
                                5,
                                {std::string(kC) + ": C", std::string(kA) + ": A"}},
                      NotesCase{"noNotesNoFile", {std::nullopt, std::nullopt, std::nullopt}, 5, {}},
                      NotesCase{"htmlKeptAsText",
                                {std::nullopt, std::nullopt, "<b>bold</b><script>x()</script>"},
                                5,
                                {std::string(kC) + ": <b>bold</b><script>x()</script>"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PublishNotes, SignedChannelSignsTheNotesUnderTheirOwnFirstLine) {
    TempFolder a, channel;
    MakeRelease(a, PROBE_A, "a");
    const signer::SecretKey key = signer::SecretKey::Generate();
    ASSERT_EQ(signer::Publish({a.Utf8Path(), channel.Utf8Path(), &key, 0}, {"notes", std::nullopt}).error,
              "");
    const auto notes = Served(channel, updater::kReleaseNotesName);
    const auto signature = Served(channel, updater::kReleaseNotesSignatureName);
    ASSERT_TRUE(notes && signature);
    EXPECT_EQ(updater::SignatureProblem(*notes, *signature, key.PublicKeyBase64()), "");
    // The notes' signature stands for no other file: the manifest's first line is another.
    const auto manifest = Served(channel, "Velquist_ver.manifest");
    ASSERT_TRUE(manifest);
    EXPECT_NE(updater::SignatureProblem(*manifest, *signature, key.PublicKeyBase64()), "");
}

// A publish stopped after the list went up but before the channel kept the notes' record: publishing the
// same folder again, without --notes, keeps the notes the channel already serves.
TEST(PublishNotes, StoppedBeforeTheRecordKeepsTheServedNotes) {
    TempFolder a, b, channel;
    MakeRelease(a, PROBE_A, "a");
    MakeRelease(b, PROBE_B, "b");
    ASSERT_EQ(signer::Publish({a.Utf8Path(), channel.Utf8Path(), nullptr, 0}, {"A", std::nullopt}).error, "");
    struct Stop {};
    signer::SetPublishStepHookForTesting([](signer::PublishStep step, const std::string& name) {
        if (step == signer::PublishStep::Put && name == std::string(signer::kRecordsName) + "/notes/" + kB)
            throw Stop{};
    });
    EXPECT_THROW(signer::Publish({b.Utf8Path(), channel.Utf8Path(), nullptr, 0}, {"B", std::nullopt}), Stop);
    signer::SetPublishStepHookForTesting(nullptr);
    const std::vector<std::string> both = {std::string(kB) + ": B", std::string(kA) + ": A"};
    ASSERT_EQ(NotedVersions(channel), both);
    ASSERT_EQ(signer::Publish({b.Utf8Path(), channel.Utf8Path(), nullptr, 0}).error, "");
    EXPECT_EQ(NotedVersions(channel), both);
    ASSERT_EQ(signer::Publish({b.Utf8Path(), channel.Utf8Path(), nullptr, 0}).error, "");
    EXPECT_EQ(NotedVersions(channel), both);
}

TEST(PublishNotes, RefusesNotesThatAreNotText) {
    TempFolder a, channel;
    MakeRelease(a, PROBE_A, "a");
    for (const std::string& bad : {std::string("\xff\xfe bad"), std::string(updater::kMaxNoteBytes + 1, 'x'),
                                   std::string("nul\0byte", 8)}) {
        EXPECT_NE(signer::Publish({a.Utf8Path(), channel.Utf8Path(), nullptr, 0}, {bad, std::nullopt}).error,
                  "");
        EXPECT_FALSE(Served(channel, "Velquist_ver.ini"));
    }
}

struct ParseCase {
    const char* name;
    std::string bytes;
    bool accepted;
};

void PrintTo(const ParseCase& row, std::ostream* out) { *out << row.name; }

class NotesFile : public ::testing::TestWithParam<ParseCase> {};

TEST_P(NotesFile, IsReadOnlyWhenWholeAndWithinItsBounds) {
    EXPECT_EQ(updater::ParseReleaseNotes(GetParam().bytes).notes.has_value(), GetParam().accepted)
        << updater::ParseReleaseNotes(GetParam().bytes).error;
}

std::string ManyReleases(std::size_t count) {
    std::vector<updater::ReleaseNote> notes;
    for (std::size_t i = 0; i < count; ++i) notes.push_back({"1.0.0." + std::to_string(i), "n"});
    return updater::FormatReleaseNotes(notes);
}

INSTANTIATE_TEST_SUITE_P(
    Table, NotesFile,
    ::testing::Values(
        ParseCase{"empty", "velquist-notes 1\n", true},
        ParseCase{"two", "velquist-notes 1\nnotes 2.0 3\nb\nc\nnotes 1.0 1\na\n", true},
        ParseCase{"cutInANote", "velquist-notes 1\nnotes 2.0 10\nabc", false},
        ParseCase{"sizeTooSmall", "velquist-notes 1\nnotes 2.0 1\nabc\n", false},
        ParseCase{"otherFirstLine", "velquist-manifest 1\n", false},
        ParseCase{"garbage", "<html>not found</html>", false},
        ParseCase{"versionTwice", "velquist-notes 1\nnotes 2.0 1\na\nnotes 2.0.0 1\nb\n", false},
        ParseCase{"noVersion", "velquist-notes 1\nnotes 未知 1\na\n", false},
        ParseCase{"mostReleases", ManyReleases(updater::kMaxNotedReleases), true},
        ParseCase{"tooManyReleases", ManyReleases(updater::kMaxNotedReleases + 1), false},
        ParseCase{"noteTooLong",
                  updater::FormatReleaseNotes({{"1.0", std::string(updater::kMaxNoteBytes + 1, 'x')}}),
                  false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NotesBetween, NamesEveryVersionAboveTheInstalledUpToTheOfferedNewestFirst) {
    const std::vector<updater::ReleaseNote> notes = {{"1.0", "a"}, {"3.0", "c"}, {"2.0", "b"}, {"4.0", "d"}};
    std::vector<std::string> versions;
    for (const auto& note : updater::NotesBetween(notes, "1.0", "3.0")) versions.push_back(note.version);
    EXPECT_EQ(versions, (std::vector<std::string>{"3.0", "2.0"}));
    EXPECT_EQ(updater::NotesBetween(notes, "未知", "1.0").size(), 1U);
    EXPECT_EQ(updater::NoteHeadline("\n\n## Faster [downloads](https://x.example)\n- more"),
              "Faster downloads");
}

// The stage the channel serves after each of the owner's commands, and who is offered the release.
struct StageCase {
    const char* name;
    std::optional<int> publishShare;  // publish --rollout
    std::vector<int> laterShares;     // rollout <n> (0: halt), in order
    std::optional<int> servedShare;   // nothing: no stage file
};

void PrintTo(const StageCase& row, std::ostream* out) { *out << row.name; }

class Rollout : public ::testing::TestWithParam<StageCase> {};

TEST_P(Rollout, ReplacesOnlyTheStageFile) {
    const StageCase& row = GetParam();
    TempFolder a, b, channel;
    MakeRelease(a, PROBE_A, "a");
    MakeRelease(b, PROBE_B, "b");
    ASSERT_EQ(signer::Publish({a.Utf8Path(), channel.Utf8Path(), nullptr, 0}, {std::nullopt, 5}).error, "");
    ASSERT_EQ(
        signer::Publish({b.Utf8Path(), channel.Utf8Path(), nullptr, 0}, {std::nullopt, row.publishShare})
            .error,
        "");
    const std::string list = *Served(channel, "Velquist_ver.ini");
    const std::string manifest = *Served(channel, "Velquist_ver.manifest");
    for (const int share : row.laterShares) {
        const signer::RolloutResult result = signer::SetRolloutShare(channel.Utf8Path(), share);
        ASSERT_EQ(result.error, "");
        EXPECT_EQ(result.version, kB);
    }
    EXPECT_EQ(*Served(channel, "Velquist_ver.ini"), list);
    EXPECT_EQ(*Served(channel, "Velquist_ver.manifest"), manifest);
    const auto stage = updater::ParseRolloutStage(Served(channel, updater::kRolloutStageName).value_or(""));
    if (!row.servedShare) {
        // The first release's stage went with it.
        EXPECT_FALSE(Served(channel, updater::kRolloutStageName));
        return;
    }
    ASSERT_TRUE(stage);
    EXPECT_EQ(stage->version, kB);
    EXPECT_EQ(stage->share, *row.servedShare);
}

INSTANTIATE_TEST_SUITE_P(Table, Rollout,
                         ::testing::Values(StageCase{"publishedToAll", std::nullopt, {}, std::nullopt},
                                           StageCase{"publishedToAShare", 5, {}, 5},
                                           StageCase{"widened", 5, {20, 60}, 60},
                                           StageCase{"narrowed", 60, {10}, 10},
                                           StageCase{"halted", 5, {0}, 0},
                                           StageCase{"stagedLaterAfterAFullPublish", std::nullopt, {30}, 30}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Rollout, RefusesAChannelWithoutARelease) {
    TempFolder channel;
    EXPECT_NE(signer::SetRolloutShare(channel.Utf8Path(), 5).error, "");
    EXPECT_FALSE(Served(channel, updater::kRolloutStageName));
}

struct OfferCase {
    const char* name;
    std::string stage;
    int group;
    bool offered;
};

void PrintTo(const OfferCase& row, std::ostream* out) { *out << row.name; }

class StageOffer : public ::testing::TestWithParam<OfferCase> {};

TEST_P(StageOffer, OffersTheListsReleaseToGroupsWithinTheShare) {
    const OfferCase& row = GetParam();
    EXPECT_EQ(updater::StageOffers(updater::ParseRolloutStage(row.stage), "2.0.0.0", row.group), row.offered);
}

std::string StageOf(const char* version, int share) { return updater::FormatRolloutStage({version, share}); }

INSTANTIATE_TEST_SUITE_P(
    Table, StageOffer,
    ::testing::Values(OfferCase{"insideTheShare", StageOf("2.0.0.0", 5), 4, true},
                      OfferCase{"atTheShareOutside", StageOf("2.0.0.0", 5), 5, false},
                      OfferCase{"outsideTheShare", StageOf("2.0.0.0", 5), 50, false},
                      OfferCase{"widenedToTheGroup", StageOf("2.0.0.0", 60), 50, true},
                      OfferCase{"fullShare", StageOf("2.0.0.0", 100), 99, true},
                      OfferCase{"haltedEvenGroupZero", StageOf("2.0.0.0", 0), 0, false},
                      OfferCase{"stageOfAnOlderRelease", StageOf("1.0.0.0", 0), 50, true},
                      OfferCase{"noStage", "", 50, true},
                      OfferCase{"cutStage", StageOf("2.0.0.0", 0).substr(0, 40), 50, true},
                      OfferCase{"garbageStage", "<html>404</html>", 50, true},
                      OfferCase{"shareOutOfRange", "velquist-stage 1\nversion 2.0.0.0\nshare 101\nend\n", 50,
                                true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
