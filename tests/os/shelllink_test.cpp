// Which folders CreateShortcut asks the shortcut maker for, through the maker seam.
#include <gtest/gtest.h>

#include "Shortcuts.h"

namespace {

// The arguments of one maker call. isPrivate comes last here but fifth in the maker's parameters.
struct Call {
    std::string folder, linkName, target, arguments, parent;
    bool isPrivate;
};

// A maker that records its calls and answers from a script (0 = not made), then 1.
struct Recorder {
    std::vector<Call> calls;
    std::vector<std::int32_t> answers;
    velquist::ShortcutMaker Maker() {
        return [this](const std::string& folder, const std::string& linkName, const std::string& target,
                      const std::string& arguments, bool isPrivate, const std::string& parent) {
            calls.push_back({folder, linkName, target, arguments, parent, isPrivate});
            std::size_t i = calls.size() - 1;
            // i is the index of the call just recorded, so answers[0] answers the first call.
            return i < answers.size() ? answers[i] : 1;
        };
    }
};

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), which gives code points: "桌面"
// is 6 bytes but 2.
std::size_t CodePoints(const std::string& utf8) {
    std::size_t n = 0;
    for (unsigned char c : utf8) n += (c & 0xC0) != 0x80;
    return n;
}

TEST(CreateShortcutTest, FoldersByKind) {
    struct Case {
        std::int32_t kind;
        std::vector<std::int32_t> answers;
        std::vector<std::string> folders;
    };
    // For kind 1, the English folder is tried only after an answer of 0, and -1 counts as made.
    // Kinds 0, 5 and -1 make no call at all.
    const std::vector<Case> cases = {
        {1, {1}, {"..\\\\..\\\\桌面"}},  // made under the Chinese name: English never tried
        {1, {-1}, {"..\\\\..\\\\桌面"}},
        {1, {0}, {"..\\\\..\\\\桌面", "..\\\\..\\\\Desktop"}},
        {1, {0, 0}, {"..\\\\..\\\\桌面", "..\\\\..\\\\Desktop"}},
        {2, {0}, {"启动"}},
        {3, {0}, {"."}},
        {4, {0}, {".."}},
        {0, {}, {}},
        {5, {}, {}},
        {-1, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("kind " + std::to_string(c.kind));
        Recorder recorder;
        recorder.answers = c.answers;
        velquist::CreateShortcut(static_cast<velquist::ShortcutPlace>(c.kind), "Orrinda",
                                 "/opt/奥林达/velquist", recorder.Maker());
        ASSERT_EQ(recorder.calls.size(), c.folders.size());
        for (std::size_t i = 0; i < c.folders.size(); ++i) {
            const Call& call = recorder.calls[i];
            EXPECT_EQ(call.folder, c.folders[i]);
            EXPECT_EQ(call.linkName, "Orrinda");
            EXPECT_EQ(call.target, "/opt/奥林达/velquist");
            EXPECT_EQ(call.arguments, "");
            EXPECT_TRUE(call.isPrivate);
            EXPECT_EQ(call.parent, "$(Programs)");
        }
    }
}

TEST(CreateShortcutTest, DesktopFolderTextsAreWrittenWithDoubledSeparators) {
    Recorder recorder;
    recorder.answers = {0, 0};
    velquist::CreateShortcut(velquist::ShortcutPlace::Desktop, "Orrinda", "x", recorder.Maker());
    ASSERT_EQ(recorder.calls.size(), 2u);
    // Each pair of escaped backslashes is two characters: ".." + 2 + ".." + 2 + 2 Chinese
    // characters gives 10. With "Desktop" in their place it gives 15.
    EXPECT_EQ(CodePoints(recorder.calls[0].folder), 10u);
    EXPECT_EQ(CodePoints(recorder.calls[1].folder), 15u);
}

}  // namespace
