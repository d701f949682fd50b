// The demo portal as the client and the updater meet it: a real server on a free port of 127.0.0.1.

#include <gtest/gtest.h>
#include <httplib.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "PortalProcess.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kHtml = "text/html; charset=utf-8";

std::string Binary() {
    std::string bytes;
    for (int round = 0; round < 64; ++round)
        for (int b = 0; b < 256; ++b) bytes += char(b);
    return bytes;
}

class DemoPortal : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        char pattern[] = "/tmp/vq-portal-XXXXXX";
        base_ = new fs::path(mkdtemp(pattern));
        const fs::path channel = *base_ / "channel";
        fs::create_directories(channel / "Skin" / "default");
        std::ofstream(channel / "Velquist_ver.ini", std::ios::binary)
            << "2026.12.0.2\r\nVelquist.exe\r\nSkin\\default\\Skin.ini";
        std::ofstream(channel / "Velquist.exe", std::ios::binary) << Binary();
        std::ofstream(channel / "Skin" / "default" / "Skin.ini", std::ios::binary)
            << "[Config]\r\nbackcolor=0";
        std::ofstream(*base_ / "secret.txt") << "not-for-download";
        fs::create_symlink(*base_ / "secret.txt", channel / "link.txt");
        server_ = new PortalProcess;
        ASSERT_TRUE(server_->Start({"--port", "0", "--update-root", channel.string(), "--quit-after", "50"}));
    }
    static void TearDownTestSuite() {
        delete server_;
        fs::remove_all(*base_);
        delete base_;
    }

    std::unique_ptr<httplib::Client> Client() const {
        auto client = std::make_unique<httplib::Client>("127.0.0.1", server_->Port());
        client->set_url_encode(false);  // send the paths exactly as written
        return client;
    }

    static fs::path* base_;
    static PortalProcess* server_;
};

fs::path* DemoPortal::base_ = nullptr;
PortalProcess* DemoPortal::server_ = nullptr;

TEST_F(DemoPortal, EveryPageAnswersInChinese) {
    const struct {
        const char* target;
        int status;
        const char* marker;
        const char* absent;  // text of a page the target must not be confused with
    } cases[] = {
        {"/", 200, "连接企业，服务会员", "404"},
        {"/vlq_client.php", 200, "企业动态", "ad-list"},
        {"/vlq_client.php?do=ad", 200, "2026 年度优秀会员企业评选", "企业动态"},
        {"/comlist_client.php", 200, "远帆物流股份有限公司", "企业动态"},
        // Asks for notifications and sends one; its title starts with the unread count.
        {"/msg_client.php", 200, "<title>(3) 站内消息</title>", "企业动态"},
        {"/ckcompany.php", 200, "单位简介", "页面不存在"},
        {"/cp.php?ac=profile", 200, "请先登录后查看个人资料", "页面不存在"},
        {"/space-1-do-blog-classid-692-view-me", 200, "帮助中心", "页面不存在"},
        {"/agreement.php", 200, "一旦注册成为 Zantelle 用户", "页面不存在"},
        {"/no-such-page.php", 404, "页面不存在", "企业动态"},
        {"/cp.php?ac=unknown", 404, "页面不存在", "请先登录"},
        {"/soft/Velquist/missing.exe", 404, "页面不存在", "企业动态"},
    };
    auto client = Client();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        const auto res = client->Get(c.target);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, c.status);
        EXPECT_EQ(res->get_header_value("Content-Type"), kHtml);
        EXPECT_NE(res->body.find(c.marker), std::string::npos);
        EXPECT_EQ(res->body.find(c.absent), std::string::npos);
    }
    const auto css = client->Get("/static/portal.css");
    ASSERT_TRUE(css);
    EXPECT_EQ(css->status, 200);
    EXPECT_EQ(css->get_header_value("Content-Type"), "text/css; charset=utf-8");
    // The notification's icon: a picture the engine can read (it reads no SVG there).
    const auto icon = client->Get("/static/notice-icon.png");
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->status, 200);
    EXPECT_EQ(icon->get_header_value("Content-Type"), "image/png");
    EXPECT_EQ(icon->body.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
}

TEST_F(DemoPortal, UpdateChannelSendsFilesByteForByte) {
    const struct {
        const char* target;
        std::string body;
        const char* type;
    } cases[] = {
        {"/soft/Velquist/Velquist_ver.ini?rNum=4711",
         "2026.12.0.2\r\nVelquist.exe\r\nSkin\\default\\Skin.ini", "text/plain; charset=utf-8"},
        {"/soft/Velquist/Velquist.exe", Binary(), "application/octet-stream"},
        {"/soft/Velquist/Skin/default/Skin.ini", "[Config]\r\nbackcolor=0", "text/plain; charset=utf-8"},
    };
    auto client = Client();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        const auto res = client->Get(c.target);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 200);
        EXPECT_EQ(res->body, c.body);
        EXPECT_EQ(res->get_header_value("Content-Length"), std::to_string(c.body.size()));
        EXPECT_EQ(res->get_header_value("Content-Type"), c.type);
    }
}

TEST_F(DemoPortal, UpdateChannelNeverLeavesItsFolder) {
    auto client = Client();
    for (const char* target :
         {"/soft/Velquist/../secret.txt", "/soft/Velquist/%2e%2e/secret.txt",
          "/soft/Velquist/Skin/../../secret.txt", "/soft/Velquist/..%2fsecret.txt",
          "/soft/Velquist/..%5csecret.txt", "/soft/Velquist/link.txt", "/soft/Velquist//etc/passwd"}) {
        SCOPED_TRACE(target);
        const auto res = client->Get(target);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 403);
        EXPECT_EQ(res->body.find("not-for-download"), std::string::npos);
        EXPECT_NE(res->body.find("禁止访问"), std::string::npos);
    }
}

TEST_F(DemoPortal, LoginIsRememberedByCookieUntilLogout) {
    auto client = Client();
    const auto login =
        client->Post("/login.php", "username=%E5%BC%A0%E4%B8%89&password=secret&return=%2Fcomlist_client.php",
                     "application/x-www-form-urlencoded");
    ASSERT_TRUE(login);
    EXPECT_EQ(login->status, 303);
    EXPECT_EQ(login->get_header_value("Location"), "/comlist_client.php");
    const std::string setCookie = login->get_header_value("Set-Cookie");
    EXPECT_NE(setCookie.find("Max-Age="), std::string::npos)
        << "a session-only cookie would not outlive the client";
    EXPECT_NE(setCookie.find("HttpOnly"), std::string::npos);
    EXPECT_EQ(setCookie.find("secret"), std::string::npos);
    const std::string cookie = setCookie.substr(0, setCookie.find(';'));

    const httplib::Headers withCookie{{"Cookie", cookie}};
    for (const char* page : {"/vlq_client.php", "/comlist_client.php", "/cp.php?ac=profile"}) {
        const auto res = client->Get(page, withCookie);
        ASSERT_TRUE(res);
        EXPECT_NE(res->body.find("欢迎您，<b>张三</b>"), std::string::npos) << page;
    }
    const auto anonymous = client->Get("/vlq_client.php");
    EXPECT_EQ(anonymous->body.find("欢迎您"), std::string::npos);
    const auto forged =
        client->Get("/vlq_client.php", httplib::Headers{{"Cookie", "vq_session=0123456789abcdef"}});
    EXPECT_EQ(forged->body.find("欢迎您"), std::string::npos);

    const auto logout = client->Get("/logout.php?return=%2Fvlq_client.php", withCookie);
    ASSERT_TRUE(logout);
    EXPECT_EQ(logout->status, 303);
    const auto after = client->Get("/vlq_client.php", withCookie);
    EXPECT_EQ(after->body.find("欢迎您"), std::string::npos);
}

TEST_F(DemoPortal, LoginRejectsBadInputAndEscapesNames) {
    auto client = Client();
    const auto noPassword =
        client->Post("/login.php", "username=abc&password=", "application/x-www-form-urlencoded");
    ASSERT_TRUE(noPassword);
    EXPECT_EQ(noPassword->status, 400);
    EXPECT_FALSE(noPassword->has_header("Set-Cookie"));
    EXPECT_NE(noPassword->body.find("请输入会员名和密码"), std::string::npos);

    const auto offsite =
        client->Post("/login.php", "username=%3Cscript%3E&password=x&return=%2F%2Fevil.example%2F",
                     "application/x-www-form-urlencoded");
    ASSERT_TRUE(offsite);
    EXPECT_EQ(offsite->get_header_value("Location"), "/vlq_client.php");
    const std::string setCookie = offsite->get_header_value("Set-Cookie");
    const auto page = client->Get("/vlq_client.php",
                                  httplib::Headers{{"Cookie", setCookie.substr(0, setCookie.find(';'))}});
    EXPECT_NE(page->body.find("<b>&lt;script&gt;</b>"), std::string::npos);
    EXPECT_EQ(page->body.find("<b><script>"), std::string::npos);
}

TEST_F(DemoPortal, BrochureDownloadsAsAttachment) {
    const auto res = Client()->Get("/files/brochure.txt");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->get_header_value("Content-Disposition").rfind("attachment;", 0), 0u);
    EXPECT_NE(res->body.find("会员服务手册"), std::string::npos);
}

TEST_F(DemoPortal, QuitAfterEndsTheServerWhichLoggedEachRequest) {
    // A server of its own, to see it end unasked and read its whole log. Its time is long enough for
    // both requests to arrive on a loaded machine before it ends.
    PortalProcess probe;
    ASSERT_TRUE(probe.Start({"--port", "0", "--update-root", base_->string(), "--quit-after", "5"}));
    httplib::Client client(std::string("127.0.0.1"), probe.Port());
    client.Get("/vlq_client.php?do=ad");
    client.Get("/nothing-here");
    EXPECT_EQ(probe.Stop(false), 0);
    // Each request comes on a connection of its own, served by its own thread, which logs once it has
    // answered: the two lines may stand in either order.
    std::vector<std::string> lines;
    std::istringstream log(probe.Output());
    for (std::string line; std::getline(log, line);) lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{"GET /nothing-here 404", "GET /vlq_client.php?do=ad 200"}));
}

}  // namespace
