#pragma once
#include <string>
#include <string_view>

#include "platform/result.h"

// Changes to files that must reach the disk in the order they are made, so that a power cut leaves what
// the last completed call left (the updater's staged files, its journal and the moves the journal
// records). Each call returns only once its change is on the disk; a flush that fails is a failure like any
// other. Linux: fsync of the file and of each folder whose names changed. Windows: FlushFileBuffers, and
// moves written through (MOVEFILE_WRITE_THROUGH); NTFS keeps the folders' names in its own log, which a
// write-through move commits with everything logged before it.
namespace platform {

// Flushes the data of the file at path to the disk.
bool FlushFile(const std::string& path);

// Flushes the names in the folder at path (files made, moved or removed there). True on Windows, where the
// file system logs them (see above).
bool FlushFolder(const std::string& path);

// Makes the last level of path (its parent must exist) and flushes the parent's names.
bool MakeFolderDurably(const std::string& path);

// Moves the file or folder at from to to, replacing a file there, and flushes the names of both folders.
bool MoveDurably(const std::string& from, const std::string& to);

// Replaces the file at path with bytes: written to path + ".tmp" (the one writer's own; a leftover of a
// writer that died is overwritten), flushed, moved over path, and the folder flushed. On false, path is
// either as it was or, when only the last flush failed, already replaced.
bool ReplaceFileDurably(const std::string& path, std::string_view bytes);

}  // namespace platform
