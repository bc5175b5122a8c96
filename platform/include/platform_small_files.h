#pragma once

// Small text files that several processes share through a directory.

#include <cstddef>
#include <optional>
#include <string>

namespace plat {

struct FileAccess {
  bool exists = false;
  bool readable = false;
  bool writable = false;
};

// What this process may do with the file at path (a symbolic link is judged by its target).
FileAccess file_access(const char* path);

// Replaces the file at path with contents in one step: a reader sees the old file or the whole
// new one. The new file is readable and writable by its owner alone from the moment it exists,
// and a symbolic link at path is replaced, never followed. False when any step failed; the old
// file is then left as it was.
bool replace_file(const char* path, const std::string& contents);

// The first `limit` bytes of the file at path; nothing when it cannot be opened or read.
std::optional<std::string> read_file_start(const char* path, std::size_t limit);

// Whether the file at path can be opened for reading and writing (a symbolic link is not).
bool can_open_for_update(const char* path);

bool remove_file(const char* path);

// The character that separates a directory from the names in it.
constexpr char directory_separator = '/';

}  // namespace plat
