#pragma once

#include <ctime>
#include <optional>
#include <string>

namespace plat {

// The current working directory; empty when the host cannot tell.
std::string current_directory();

// The last-modification time of the file at path, or nothing when its status cannot be read.
std::optional<std::time_t> modification_time(const char* path);

// Whether path names a regular file that this process may execute.
bool is_executable_file(const std::string& path);

// The directory of the running program's executable, without a trailing "/"; empty when unknown.
std::string program_directory();

// The character that separates the entries of a search-path variable such as PATH.
constexpr char path_list_separator = ':';

}  // namespace plat
