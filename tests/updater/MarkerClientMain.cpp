// Stands in for the client that Finish starts: writes the number of its arguments to "started" beside
// itself and ends. Built for both systems, so that the tests see the start the same way on each.
#include <fstream>
#include <string>

int main(int argc, char* argv[]) {
    std::string self = argv[0];
    const auto slash = self.find_last_of("/\\");
    const std::string folder = slash == std::string::npos ? "." : self.substr(0, slash);
    std::ofstream(folder + "/started") << argc - 1 << '\n';
    return 0;
}
