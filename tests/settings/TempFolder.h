#pragma once
#include <string>

// A fresh folder under the system's temporary folder, removed with everything in it when the object goes.
class TempFolder {
public:
    TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    ~TempFolder();

    // The folder, UTF-8, without a trailing separator.
    const std::string& path() const { return path_; }
    // path() + separator + name.
    std::string File(const std::string& name) const;

    // Number of files and folders directly in the folder.
    int EntryCount() const;

private:
    std::string path_;
};

// Writes bytes to a file as they are (test set-up, not the code under test).
void WriteRawFile(const std::string& path, const std::string& bytes);
