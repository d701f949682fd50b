#pragma once
// The demo portal: pages, login, the downloadable brochure and the update channel, on 127.0.0.1.

#include <httplib.h>

#include <iosfwd>
#include <mutex>
#include <string>

#include "PortalOptions.h"
#include "Sessions.h"

namespace portal {

class PortalServer {
public:
    // log receives one line per request: method, target, status.
    PortalServer(PortalOptions options, std::ostream& log);

    // Binds 127.0.0.1 on the configured port (0: any free port). Returns the port, or -1.
    int Bind();
    // Serves until Stop(); returns false when the server could not run.
    bool Run();
    // Safe to call from any thread.
    void Stop();

private:
    struct Page;
    void Route();
    void ServePage(const httplib::Request& req, httplib::Response& res, const Page& page);
    void ServeError(const httplib::Request& req, httplib::Response& res, int status);
    void ServeUpdateFile(const httplib::Request& req, httplib::Response& res);
    void Login(const httplib::Request& req, httplib::Response& res);
    void Logout(const httplib::Request& req, httplib::Response& res);
    void LogRequest(const httplib::Request& req, const httplib::Response& res);
    std::string Member(const httplib::Request& req) const;
    std::string MemberBar(const httplib::Request& req) const;
    std::string RenderSite(const httplib::Request& req, const std::string& title,
                           const std::string& body) const;

    PortalOptions options_;
    std::ostream& log_;
    std::mutex logMutex_;
    SessionStore sessions_;
    httplib::Server server_;
};

// A local path to return to after logging in or out; anything else (other hosts, "//x") gives the
// members' home page.
std::string SafeReturnPath(std::string_view target);

}  // namespace portal
