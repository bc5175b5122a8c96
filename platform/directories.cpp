#include "platform_directories.h"

#include <sys/stat.h>

#include <cerrno>

namespace plat {

bool ensure_directory(const char* path) {
  struct stat status {};
  if (stat(path, &status) == 0) return S_ISDIR(status.st_mode);
  if (mkdir(path, 0777) == 0) return true;
  // Another process may have made it in between.
  return errno == EEXIST && stat(path, &status) == 0 && S_ISDIR(status.st_mode);
}

}  // namespace plat
