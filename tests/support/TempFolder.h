#pragma once
#include <filesystem>
#include <string>

// A fresh private folder under the system's temporary folder, removed with everything in it when the object
// goes. Names are UTF-8 on both systems, so Chinese names and spaces reach the file system as they are.
class TempFolder {
public:
    TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    ~TempFolder();

    const std::filesystem::path& path() const { return path_; }
    // The folder as UTF-8 text, without a trailing separator.
    std::string Utf8Path() const;
    // Utf8Path() + the system's separator + name.
    std::string File(const std::string& name) const;

    // Number of files and folders directly in the folder.
    int EntryCount() const;

private:
    std::filesystem::path path_;
};
