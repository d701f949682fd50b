// Stands in for the updater where a script cannot: appends "<number of arguments> <working folder>" to
// started.txt in its working folder, then ends.
#include <filesystem>
#include <fstream>
#include <string>

int main(int argc, char*[]) {
    const std::filesystem::path folder = std::filesystem::current_path();
    const std::u8string text = folder.u8string();
    std::ofstream(folder / "started.txt", std::ios::app | std::ios::binary)
        << (argc - 1) << ' ' << std::string(text.begin(), text.end()) << '\n';
    return 0;
}
