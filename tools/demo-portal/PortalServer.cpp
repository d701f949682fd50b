#include "PortalServer.h"

#include <fstream>
#include <iterator>
#include <map>
#include <ostream>

#include "Html.h"
#include "PortalPages.h"
#include "UpdateFiles.h"

namespace portal {

namespace {

constexpr const char* kHtml = "text/html; charset=utf-8";
constexpr const char* kSessionCookie = "vq_session";
constexpr const char* kUpdatePrefix = "/soft/Velquist/";
constexpr int kSessionSeconds = 30 * 24 * 3600;

std::string PageText(std::string_view name) {
    return std::string(PortalPage(name).value_or(std::string_view()));
}

std::string Printable(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    return out;
}

}  // namespace

struct PortalServer::Page {
    const char* file;
    const char* title;
    bool client;            // shown inside the program's browser: no site header
    const char* bodyClass;  // extra class on <body> of a client page
};

std::string SafeReturnPath(std::string_view target) {
    const bool local = !target.empty() && target.size() <= 300 && target[0] == '/' &&
                       (target.size() == 1 || (target[1] != '/' && target[1] != '\\'));
    if (!local) return "/vlq_client.php";
    for (char c : target)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f || c == '\\') return "/vlq_client.php";
    return std::string(target);
}

PortalServer::PortalServer(PortalOptions options, std::ostream& log)
    : options_(std::move(options)), log_(log) {
    server_.set_payload_max_length(64 * 1024);
    Route();
}

int PortalServer::Bind() {
    if (options_.port == 0) return server_.bind_to_any_port("127.0.0.1");
    return server_.bind_to_port("127.0.0.1", options_.port) ? options_.port : -1;
}

bool PortalServer::Run() { return server_.listen_after_bind(); }

void PortalServer::Stop() { server_.stop(); }

void PortalServer::Route() {
    static const Page kHome{"home.html", "门户首页", false, ""};
    static const Page kMembers{"vlq_client.html", "会员首页", true, ""};
    static const Page kHotSpots{"ad.html", "热点导航", true, "ad"};
    static const Page kCompanies{"comlist_client.html", "企业名录", true, ""};
    static const Page kMessages{"msg_client.html", "(3) 站内消息", true, ""};
    static const Page kCompany{"ckcompany.html", "单位主页", false, ""};
    static const Page kProfile{"profile.html", "个人资料", false, ""};
    static const Page kHelp{"help.html", "帮助中心", false, ""};
    static const Page kAgreement{"agreement.html", "用户协议", false, ""};

    auto page = [this](const Page& p) {
        return [this, &p](const httplib::Request& req, httplib::Response& res) { ServePage(req, res, p); };
    };
    server_.Get("/", page(kHome));
    server_.Get("/vlq_client.php", [this](const httplib::Request& req, httplib::Response& res) {
        ServePage(req, res, req.get_param_value("do") == "ad" ? kHotSpots : kMembers);
    });
    server_.Get("/comlist_client.php", page(kCompanies));
    server_.Get("/msg_client.php", page(kMessages));
    server_.Get("/ckcompany.php", page(kCompany));
    server_.Get("/cp.php", [this](const httplib::Request& req, httplib::Response& res) {
        if (req.get_param_value("ac") == "profile")
            ServePage(req, res, kProfile);
        else
            ServeError(req, res, 404);
    });
    server_.Get("/space-1-do-blog-classid-692-view-me", page(kHelp));
    server_.Get("/agreement.php", page(kAgreement));

    server_.Get("/static/portal.css", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(PageText("portal.css"), "text/css; charset=utf-8");
    });
    server_.Get("/static/favicon.svg", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(PageText("favicon.svg"), "image/svg+xml");
    });
    server_.Get("/static/notice-icon.png", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(PageText("notice-icon.png"), "image/png");
    });
    server_.Get("/files/brochure.txt", [](const httplib::Request&, httplib::Response& res) {
        res.set_header("Content-Disposition", "attachment; filename=\"brochure.txt\"; filename*=UTF-8''" +
                                                  PercentEncode("Pelmora会员服务手册.txt"));
        res.set_content(PageText("brochure.txt"), "text/plain; charset=utf-8");
    });

    // The client pages' load beacon: nothing to answer, the log line is what counts.
    server_.Post(R"(/loaded/.*)", [](const httplib::Request&, httplib::Response& res) { res.status = 204; });

    server_.Post("/login.php",
                 [this](const httplib::Request& req, httplib::Response& res) { Login(req, res); });
    server_.Get("/login.php",
                [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/", 303); });
    server_.Get("/logout.php",
                [this](const httplib::Request& req, httplib::Response& res) { Logout(req, res); });

    server_.Get(R"(/soft/Velquist/.*)",
                [this](const httplib::Request& req, httplib::Response& res) { ServeUpdateFile(req, res); });

    // Pages this server writes itself keep their body; bare errors get the Chinese error page.
    server_.set_error_handler(
        httplib::Server::HandlerWithResponse([this](const httplib::Request& req, httplib::Response& res) {
            if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
            ServeError(req, res, res.status);
            return httplib::Server::HandlerResponse::Handled;
        }));
    server_.set_logger(
        [this](const httplib::Request& req, const httplib::Response& res) { LogRequest(req, res); });
}

std::string PortalServer::Member(const httplib::Request& req) const {
    const std::string token = CookieValue(req.get_header_value("Cookie"), kSessionCookie);
    if (token.empty()) return {};
    return sessions_.Find(token).value_or(std::string());
}

std::string PortalServer::MemberBar(const httplib::Request& req) const {
    const std::string back = EscapeHtml(SafeReturnPath(req.target));
    const std::string member = Member(req);
    if (!member.empty())
        return "<span class=\"member\">欢迎您，<b>" + EscapeHtml(member) +
               "</b> · <a href=\"/logout.php?return=" +
               EscapeHtml(PercentEncode(SafeReturnPath(req.target))) + "\">退出登录</a></span>";
    return "<form class=\"login\" method=\"post\" action=\"/login.php\">"
           "<input type=\"hidden\" name=\"return\" value=\"" +
           back +
           "\"><input type=\"text\" name=\"username\" placeholder=\"会员名\" maxlength=\"20\" required>"
           "<input type=\"password\" name=\"password\" placeholder=\"密码\" required>"
           "<button class=\"btn\" type=\"submit\">登录</button></form>";
}

std::string PortalServer::RenderSite(const httplib::Request& req, const std::string& title,
                                     const std::string& body) const {
    return Render(PageText("layout-site.html"),
                  {{"title", EscapeHtml(title)}, {"member_bar", MemberBar(req)}, {"body", body}});
}

void PortalServer::ServePage(const httplib::Request& req, httplib::Response& res, const Page& page) {
    const std::string member = Member(req);
    std::map<std::string, std::string> vars{{"member_bar", MemberBar(req)}};
    if (std::string_view(page.file) == "profile.html") {
        vars["profile"] =
            member.empty()
                ? "<p class=\"notice\">请先登录后查看个人资料。</p>" + MemberBar(req)
                : "<dl class=\"facts\"><dt>会员名</dt><dd>" + EscapeHtml(member) +
                      "</dd><dt>所属单位</dt><dd><a href=\"/ckcompany.php\">青岚科技有限公司</a></dd>"
                      "<dt>会员等级</dt><dd>认证会员</dd><dt>注册时间</dt><dd>2019-03-12</dd></dl>";
    }
    const std::string body = Render(PageText(page.file), vars);
    std::string html;
    if (page.client)
        html = Render(PageText("layout-client.html"),
                      {{"title", EscapeHtml(page.title)}, {"body_class", page.bodyClass}, {"body", body}});
    else
        html = RenderSite(req, page.title, body);
    res.set_header("Cache-Control", "no-store");
    res.set_content(html, kHtml);
}

void PortalServer::ServeError(const httplib::Request& req, httplib::Response& res, int status) {
    std::string heading = "请求无法完成";
    std::string detail = "服务器暂时无法处理该请求，请稍后再试。";
    if (status == 404) {
        heading = "页面不存在";
        detail = "您访问的页面不存在或已被移除，请检查地址是否正确。";
    } else if (status == 403) {
        heading = "禁止访问";
        detail = "您无权访问该地址。";
    } else if (status == 400) {
        heading = "请求有误";
        detail = "请检查填写的内容后重试。";
    }
    const std::string body =
        Render(PageText("error.html"),
               {{"status", std::to_string(status)}, {"heading", heading}, {"detail", detail}});
    res.status = status;
    res.set_content(RenderSite(req, heading, body), kHtml);
}

void PortalServer::ServeUpdateFile(const httplib::Request& req, httplib::Response& res) {
    const std::string_view relative =
        std::string_view(req.path).substr(std::string_view(kUpdatePrefix).size());
    const UpdateFile file = ResolveUpdateFile(options_.updateRoot, relative);
    if (file.result == UpdateLookup::Refused) return ServeError(req, res, 403);
    if (file.result == UpdateLookup::Missing) return ServeError(req, res, 404);
    std::ifstream in(file.path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return ServeError(req, res, 500);
    res.set_header("Cache-Control", "no-cache");
    res.set_content(std::move(bytes), UpdateContentType(file.path));
}

void PortalServer::Login(const httplib::Request& req, httplib::Response& res) {
    const std::string back = SafeReturnPath(req.get_param_value("return"));
    const auto member = CleanMemberName(req.get_param_value("username"));
    if (!member || req.get_param_value("password").empty()) {
        const std::string body =
            Render(PageText("error.html"), {{"status", "登录失败"},
                                            {"heading", "请输入会员名和密码"},
                                            {"detail", "会员名为 1 到 20 个字，密码不能为空。"}});
        res.status = 400;
        res.set_content(RenderSite(req, "登录失败", body), kHtml);
        return;
    }
    const std::string token = sessions_.Create(*member);
    res.set_header("Set-Cookie", std::string(kSessionCookie) + "=" + token + "; Path=/; Max-Age=" +
                                     std::to_string(kSessionSeconds) + "; HttpOnly; SameSite=Lax");
    res.set_redirect(back, 303);
}

void PortalServer::Logout(const httplib::Request& req, httplib::Response& res) {
    const std::string token = CookieValue(req.get_header_value("Cookie"), kSessionCookie);
    if (!token.empty()) sessions_.Remove(token);
    res.set_header("Set-Cookie",
                   std::string(kSessionCookie) + "=; Path=/; Max-Age=0; HttpOnly; SameSite=Lax");
    res.set_redirect(SafeReturnPath(req.get_param_value("return")), 303);
}

void PortalServer::LogRequest(const httplib::Request& req, const httplib::Response& res) {
    std::lock_guard lock(logMutex_);
    log_ << Printable(req.method) << ' ' << Printable(req.target.empty() ? req.path : req.target) << ' '
         << res.status << std::endl;
}

}  // namespace portal
