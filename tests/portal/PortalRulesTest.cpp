// The rules behind the demo portal that need no server: which update paths may be served, the command
// line, the login name and the return address.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "PortalOptions.h"
#include "PortalServer.h"
#include "Sessions.h"
#include "UpdateFiles.h"

namespace fs = std::filesystem;
using portal::UpdateLookup;

namespace {

class UpdateFolder : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/vq-portal-rules-XXXXXX";
        base_ = mkdtemp(pattern);
        root_ = base_ / "channel";
        fs::create_directories(root_ / "Skin" / "default");
        std::ofstream(root_ / "Velquist_ver.ini") << "2026.12.0.2";
        std::ofstream(root_ / "Skin" / "default" / "Skin.ini") << "[Config]";
        std::ofstream(base_ / "outside.txt") << "outside";
        fs::create_symlink(base_ / "outside.txt", root_ / "escape.txt");
        fs::create_symlink(root_ / "Velquist_ver.ini", root_ / "alias.ini");
    }
    void TearDown() override { fs::remove_all(base_); }

    fs::path base_;
    fs::path root_;
};

TEST_F(UpdateFolder, OnlyFilesInsideTheFolderAreServed) {
    const struct {
        const char* relative;
        UpdateLookup expected;
        const char* why;
    } cases[] = {
        {"Velquist_ver.ini", UpdateLookup::Found, "the version list"},
        {"Skin/default/Skin.ini", UpdateLookup::Found, "a file in a sub-folder"},
        {"alias.ini", UpdateLookup::Found, "a link that stays inside"},
        {"missing.exe", UpdateLookup::Missing, "no such file"},
        {"Skin", UpdateLookup::Missing, "a folder is not a file"},
        {"", UpdateLookup::Missing, "the folder itself"},
        {"../outside.txt", UpdateLookup::Refused, "parent segment"},
        {"Skin/../../outside.txt", UpdateLookup::Refused, "parent segment further down"},
        {"Skin/../Velquist_ver.ini", UpdateLookup::Refused, "parent segments are refused even when harmless"},
        {"./Velquist_ver.ini", UpdateLookup::Refused, "dot segment"},
        {"Skin//default/Skin.ini", UpdateLookup::Refused, "empty segment"},
        {"/etc/passwd", UpdateLookup::Refused, "absolute path"},
        {"..\\outside.txt", UpdateLookup::Refused, "backslash"},
        {"escape.txt", UpdateLookup::Refused, "a link that leads outside"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(portal::ResolveUpdateFile(root_, c.relative).result, c.expected) << c.relative;
    }
    EXPECT_EQ(portal::ResolveUpdateFile(root_, std::string("Velquist_ver.ini\0x", 18)).result,
              UpdateLookup::Refused);
    EXPECT_EQ(portal::ResolveUpdateFile(base_ / "absent", "Velquist_ver.ini").result, UpdateLookup::Missing);
}

TEST(PortalOptions, CommandLine) {
    const auto defaults = portal::ParseOptions({}, 8411, "/chan");
    ASSERT_TRUE(defaults.options);
    EXPECT_EQ(defaults.options->port, 8411);
    EXPECT_EQ(defaults.options->updateRoot, "/chan");
    EXPECT_EQ(defaults.options->quitAfterSeconds, 0);

    const auto all =
        portal::ParseOptions({"--port", "0", "--update-root", "/u", "--quit-after", "5"}, 8411, "/chan");
    ASSERT_TRUE(all.options);
    EXPECT_EQ(all.options->port, 0);
    EXPECT_EQ(all.options->updateRoot, "/u");
    EXPECT_EQ(all.options->quitAfterSeconds, 5);

    const std::vector<std::vector<std::string>> bad{
        {"--port", "70000"},      {"--port", "-1"},      {"--port", "80x"}, {"--port"}, {"--quit-after", "0"},
        {"--quit-after", "soon"}, {"--update-root", ""}, {"--bogus"},       {"8411"},
    };
    for (const auto& args : bad) {
        const auto parsed = portal::ParseOptions(args, 8411, "/chan");
        EXPECT_FALSE(parsed.options) << args[0];
        EXPECT_FALSE(parsed.error.empty());
    }
}

TEST(PortalOptions, PortComesFromThePortalBase) {
    EXPECT_EQ(portal::PortFromBase("http://127.0.0.1:8411"), 8411);
    EXPECT_EQ(portal::PortFromBase("http://portal.example"), 80);
    EXPECT_EQ(portal::PortFromBase("http://portal.example:81/x"), 81);
    EXPECT_EQ(portal::PortFromBase("https://portal.example"), -1);
    EXPECT_EQ(portal::PortFromBase("http://host:port"), -1);
}

TEST(PortalLogin, MemberNamesAreCheckedAndTrimmed) {
    EXPECT_EQ(portal::CleanMemberName("  张三 ").value_or("?"), "张三");
    EXPECT_EQ(portal::CleanMemberName("abcdefghijklmnopqrst").value_or("?"), "abcdefghijklmnopqrst");
    EXPECT_FALSE(portal::CleanMemberName("abcdefghijklmnopqrstu"));  // 21 characters
    EXPECT_FALSE(portal::CleanMemberName("   "));
    EXPECT_FALSE(portal::CleanMemberName("a\nb"));
    EXPECT_FALSE(portal::CleanMemberName("\xff\xfe"));
    EXPECT_FALSE(portal::CleanMemberName("\xe5\xbc"));  // cut-off character
}

TEST(PortalLogin, ReturnAddressStaysOnThePortal) {
    EXPECT_EQ(portal::SafeReturnPath("/comlist_client.php"), "/comlist_client.php");
    EXPECT_EQ(portal::SafeReturnPath("/cp.php?ac=profile"), "/cp.php?ac=profile");
    for (const char* outside :
         {"", "http://evil.example/", "//evil.example/", "/\\evil.example", "x", "/a b"})
        EXPECT_EQ(portal::SafeReturnPath(outside), "/vlq_client.php") << outside;
}

TEST(PortalLogin, CookieIsFoundAmongOthers) {
    EXPECT_EQ(portal::CookieValue("a=1; vq_session=abc; b=2", "vq_session"), "abc");
    EXPECT_EQ(portal::CookieValue("xvq_session=abc", "vq_session"), "");
    EXPECT_EQ(portal::CookieValue("", "vq_session"), "");
}

}  // namespace
