/*
 * Asks the host anew on each call and keeps no state; a failed query comes back as an empty
 * string, nullopt or false.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <vector>

#include "platform_files.h"

namespace plat {

std::string current_directory() {
  // The directory can be longer than any fixed buffer, so the buffer doubles until it fits.
  std::vector<char> buffer(100);
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    // Only ERANGE is cured by a larger buffer; retrying on another error could loop without end.
    if (errno != ERANGE) return {};
    buffer.resize(buffer.size() * 2);
  }
  return buffer.data();
}

std::optional<std::time_t> modification_time(const char* path) {
  struct stat status {};
  if (path == nullptr || stat(path, &status) != 0) return std::nullopt;
  return status.st_mtime;
}

bool is_executable_file(const std::string& path) {
  struct stat status {};
  // Directories can pass X_OK too, so the regular-file test keeps them out.
  return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
         access(path.c_str(), X_OK) == 0;
}

std::string program_directory() {
  char self[PATH_MAX] = {};
  // readlink adds no terminating zero, so the returned length bounds the string.
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return {};
  std::string path(self, static_cast<size_t>(length));
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

}  // namespace plat
