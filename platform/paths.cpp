/*
 * Finds the directory of the loaded program or library that holds a given code address, with
 * symbolic links resolved; an empty string means the lookup failed.
 */
#include "platform_paths.h"

#include <dlfcn.h>

#include <climits>
#include <cstdlib>

namespace plat {

std::string directory_of_code(const void* address) {
  Dl_info info{};
  if (dladdr(address, &info) == 0 || info.dli_fname == nullptr) return {};
  char resolved[PATH_MAX];
  if (realpath(info.dli_fname, resolved) == nullptr) return {};
  std::string path(resolved);
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

}  // namespace plat
