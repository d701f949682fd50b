#include <gtest/gtest.h>

#include "TempFolder.h"
#include "TestFiles.h"
#include "platform/paths.h"

namespace {

// Linux names files case-sensitively; the program's texts name config.ini in two spellings and mean one file.
TEST(CaseResolve, LastComponentMatchesWithoutRegardToCase) {
    TempFolder folder;
    const std::string lower = folder.File("config.ini");
    EXPECT_EQ(platform::ResolveExistingPath(folder.File("Config.ini")), folder.File("Config.ini"))
        << "nothing to find yet";
    WriteRawFile(lower, "x");
    EXPECT_EQ(platform::ResolveExistingPath(folder.File("Config.ini")), lower);
    EXPECT_EQ(platform::ResolveExistingPath(folder.File("CONFIG.INI")), lower);
    EXPECT_EQ(platform::ResolveExistingPath(lower), lower);
    EXPECT_EQ(platform::ResolveExistingPath(folder.File("config.ini2")), folder.File("config.ini2"));
    EXPECT_TRUE(platform::FileExists(folder.File("Config.ini"))) << "the presence test names config.ini too";
}

TEST(CaseResolve, ExactSpellingWinsAndFoldersDoNotCount) {
    TempFolder folder;
    ASSERT_TRUE(platform::MakeFolder(folder.File("skin.ini")));
    EXPECT_EQ(platform::ResolveExistingPath(folder.File("Skin.INI")), folder.File("Skin.INI"));
    WriteRawFile(folder.File("SKIN.ini"), "a");
    WriteRawFile(folder.File("Skin.ini"), "b");
    EXPECT_EQ(platform::ResolveExistingPath(folder.File("Skin.ini")), folder.File("Skin.ini"));
    EXPECT_EQ(platform::ResolveExistingPath(folder.File("skin.INI")), folder.File("SKIN.ini"))
        << "the first spelling in byte order, so the choice is stable";
}

// A skin names its pictures as its maker's file system showed them: "Buttons\\Close.PNG" for
// buttons/close.png. Every component is matched, folders as folders.
TEST(CaseResolve, FoldersOnTheWayMatchWithoutRegardToCase) {
    TempFolder folder;
    ASSERT_TRUE(platform::MakeFolder(folder.File("buttons")));
    const std::string image = folder.File("buttons/close.png");
    WriteRawFile(image, "png");
    EXPECT_EQ(platform::ResolveExistingPath(folder.File("Buttons/Close.PNG")), image);
    EXPECT_EQ(platform::ResolveExistingPath(folder.File("BUTTONS/close.png")), image);
    EXPECT_EQ(platform::ResolveExistingPath(folder.File("Buttons/open.png")),
              folder.File("Buttons/open.png"));
    WriteRawFile(folder.File("plain"), "a file, not a folder");
    EXPECT_EQ(platform::ResolveExistingPath(folder.File("PLAIN/close.png")), folder.File("PLAIN/close.png"));
}

}  // namespace