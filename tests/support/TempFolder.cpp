#include "TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>

#include "TestFiles.h"

namespace fs = std::filesystem;

TempFolder::TempFolder() {
    static std::atomic<unsigned> counter{0};
    std::random_device device;
    std::mt19937 random(device() ^
                        static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::error_code error;
    const fs::path base = fs::temp_directory_path(error);
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
        const fs::path candidate =
            base / ("vq-test-" + std::to_string(random()) + "-" + std::to_string(counter++));
        // create_directory says false for a folder that exists already: another test's, never shared.
        if (fs::create_directory(candidate, error)) path_ = candidate;
    }
    if (path_.empty()) {
        ADD_FAILURE() << "cannot create a temporary folder under " << Str(base);
        return;
    }
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::replace, error);
}

TempFolder::~TempFolder() {
    if (path_.empty()) return;
    std::error_code ignored;
    // Rights taken away and read-only attributes set by a test must not keep the folder from going.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    for (auto it = fs::recursive_directory_iterator(path_, ignored); it != fs::recursive_directory_iterator();
         it.increment(ignored)) {
        // A link is left alone: a change of rights would reach what it points at.
        if (it->is_symlink(ignored)) continue;
        const bool folder = it->is_directory(ignored);
        fs::permissions(it->path(), folder ? fs::perms::owner_all : fs::perms::owner_write,
                        fs::perm_options::add, ignored);
    }
    fs::remove_all(path_, ignored);
}

std::string TempFolder::Utf8Path() const { return Str(path_); }

std::string TempFolder::File(const std::string& name) const {
    return Utf8Path() + static_cast<char>(fs::path::preferred_separator) + name;
}

int TempFolder::EntryCount() const {
    int count = 0;
    std::error_code ignored;
    for (auto it = fs::directory_iterator(path_, ignored); it != fs::directory_iterator();
         it.increment(ignored)) {
        ++count;
    }
    return count;
}
