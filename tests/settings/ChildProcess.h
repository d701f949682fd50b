#pragma once
#include <memory>
#include <string>
#include <vector>

// A helper program started by a test and killed hard, the way a crash or a power cut ends a process.
class ChildProcess {
public:
    // Starts program with args; a process that did not start reports false from running().
    ChildProcess(const std::string& program, const std::vector<std::string>& args);
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    // Kills the process if it still runs.
    ~ChildProcess();

    bool running() const;
    // Ends the process at once, wherever it is, and waits until it is gone.
    void Kill();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
