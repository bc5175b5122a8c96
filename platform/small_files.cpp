// Small shared text files on POSIX hosts.

#include "platform_small_files.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace plat {

// access tests with the real user id, not the effective one.
FileAccess file_access(const char* path) {
  FileAccess access;
  access.exists = ::access(path, F_OK) == 0;
  access.readable = access.exists && ::access(path, R_OK) == 0;
  access.writable = access.exists && ::access(path, W_OK) == 0;
  return access;
}

namespace {

bool write_all(int fd, const std::string& contents) {
  size_t done = 0;
  while (done < contents.size()) {
    const ssize_t n = ::write(fd, contents.data() + done, contents.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

// Writes a temporary file beside the target and renames it over the path, so a reader sees the old
// contents or the whole new ones, not a mixture. On failure the old file stays as it was.
bool replace_file(const char* path, const std::string& contents) {
  std::string temp = std::string(path) + ".XXXXXX";
  // mkstemp makes the file with mode 0600, exclusively, so no one else's file or link is used.
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return false;
  // The data must reach the disk before the rename, or a crash could leave the final name on an
  // incomplete file.
  const bool written = write_all(fd, contents) && ::fsync(fd) == 0;
  const bool closed = ::close(fd) == 0;
  if (!written || !closed || ::rename(temp.c_str(), path) != 0) {
    ::unlink(temp.c_str());
    return false;
  }
  return true;
}

// Returns at most limit bytes. A shorter or empty text means the file ended early; nullopt means
// it could not be opened or read.
std::optional<std::string> read_file_start(const char* path, std::size_t limit) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string text(limit, '\0');
  size_t done = 0;
  while (done < limit) {
    const ssize_t n = ::read(fd, text.data() + done, limit - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  text.resize(done);
  return text;
}

// A missing file gives false, since nothing is created, and so does a symbolic link as the last
// part of path.
bool can_open_for_update(const char* path) {
  const int fd = ::open(path, O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

bool remove_file(const char* path) {
  return ::unlink(path) == 0;
}

}  // namespace plat
