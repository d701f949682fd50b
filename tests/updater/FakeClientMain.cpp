// Stands in for the client: notes its process id in client.pid beside itself, then runs until it is
// stopped. Built for both systems, so that the updater's tests have a real program to stop.
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "platform/process.h"

int main(int, char* argv[]) {
    std::string self = argv[0];
    const auto slash = self.find_last_of("/\\");
    const std::string folder = slash == std::string::npos ? "." : self.substr(0, slash);
    std::ofstream(folder + "/client.pid", std::ios::app) << platform::CurrentProcessId() << '\n';
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}
