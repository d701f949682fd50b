#pragma once
// Runs velquist-portal as a child process and reads the port it announces.

#include <sys/types.h>

#include <string>
#include <vector>

class PortalProcess {
public:
    PortalProcess() = default;
    PortalProcess(const PortalProcess&) = delete;
    PortalProcess& operator=(const PortalProcess&) = delete;
    ~PortalProcess();

    // Starts the server with the arguments and waits for its "listening" line. Returns false when it
    // did not come up.
    bool Start(const std::vector<std::string>& args);
    int Port() const { return port_; }
    // Sends SIGTERM (unless it already ends by itself) and waits; returns the exit code, -1 if killed.
    int Stop(bool signal = true);
    // Everything the server wrote to stdout after the listening line (available after Stop).
    const std::string& Output() const { return output_; }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    int port_ = -1;
    std::string output_;
};
