// Stands in for the client: notes its process id in client.pid beside itself, then runs until it is
// stopped. Built for both systems, so that the updater's tests have a real program to stop. With the
// arguments "exit N" it stands in for a program that works a moment and ends with exit code N instead.
#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "AsciiText.h"
#include "platform/process.h"

int main(int argc, char* argv[]) {
    if (argc == 3 && std::strcmp(argv[1], "exit") == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        return static_cast<int>(velquist::ParseInteger(argv[2], 0, 255).value_or(255));
    }
    std::string self = argv[0];
    const auto slash = self.find_last_of("/\\");
    const std::string folder = slash == std::string::npos ? "." : self.substr(0, slash);
    std::ofstream(folder + "/client.pid", std::ios::app) << platform::CurrentProcessId() << '\n';
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}
