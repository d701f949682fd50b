#include "TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>

#include "platform/paths.h"

namespace {

std::filesystem::path FromUtf8(const std::string& text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string ToUtf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace

TempFolder::TempFolder() {
    static std::atomic<unsigned> counter{0};
    std::mt19937 random(static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()));
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
        const std::string candidate =
            ToUtf8(base / ("vq-settings-" + std::to_string(random()) + "-" + std::to_string(counter++)));
        if (platform::MakeFolder(candidate)) path_ = candidate;
    }
    if (path_.empty()) ADD_FAILURE() << "cannot create a temporary folder under " << ToUtf8(base);
}

TempFolder::~TempFolder() {
    if (path_.empty()) return;
    std::error_code ignored;
    // Read-only or hidden attributes set by a test must not keep the folder from going.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(FromUtf8(path_), ignored)) {
        std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::add, ignored);
    }
    std::filesystem::remove_all(FromUtf8(path_), ignored);
}

std::string TempFolder::File(const std::string& name) const {
    return path_ + platform::PathSeparator() + name;
}

int TempFolder::EntryCount() const {
    int count = 0;
    std::error_code ignored;
    for (auto it = std::filesystem::directory_iterator(FromUtf8(path_), ignored);
         it != std::filesystem::directory_iterator(); it.increment(ignored)) {
        ++count;
    }
    return count;
}

void WriteRawFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(FromUtf8(path), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}
