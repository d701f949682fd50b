// Stands in for the client in the end-to-end run: notes its process id in client.pid beside itself, then
// waits until it is stopped.
#include <unistd.h>

#include <fstream>
#include <string>

int main(int, char* argv[]) {
    std::string self = argv[0];
    const auto slash = self.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : self.substr(0, slash);
    std::ofstream(folder + "/client.pid", std::ios::app) << getpid() << '\n';
    for (;;) pause();
}
