/*
 * Finds interface files by trying a list of directories in order. The list is built from the
 * environment and from the shipped directory, which is located from the address of this library's
 * own code, and the first directory with a readable match wins.
 */
#include "search_path.h"

#include <cstdlib>
#include <fstream>

#include "platform_paths.h"

#ifndef TEV_SHIPPED_FROM_LIBRARY
#define TEV_SHIPPED_FROM_LIBRARY "../share/tev"
#endif
#ifndef TEV_SHIPPED_FROM_BUILD_LIBRARY
#define TEV_SHIPPED_FROM_BUILD_LIBRARY ""
#endif

namespace tdf {
namespace {

bool readable(const std::string& path) {
  std::ifstream file(path);
  return file.is_open();
}

}  // namespace

// The function passes its own address, so the lookup starts from the module that contains it. The
// relative part is appended unchanged, so the result may contain "..".
std::string shipped_interfaces_directory() {
  const std::string here =
      plat::directory_of_code(reinterpret_cast<const void*>(&shipped_interfaces_directory));
  if (here.empty()) return {};
  // Both layouts are relative: the installed one, then the copy made in the build tree.
  for (const char* relative : {TEV_SHIPPED_FROM_LIBRARY, TEV_SHIPPED_FROM_BUILD_LIBRARY}) {
    if (*relative == '\0') continue;
    const std::string dir = here + "/" + relative;
    if (readable(dir + "/tev.tdf")) return dir;
  }
  return {};
}

// "a:b;;c" gives a and b: the empty piece between the semicolons ends the loop before c is
// reached. A leading separator therefore gives no directories.
std::vector<std::string> split_search_path(std::string_view value) {
  std::vector<std::string> dirs;
  while (true) {
    const auto end = value.find_first_of(";:");
    const std::string_view piece = value.substr(0, end);
    if (piece.empty()) break;
    dirs.emplace_back(piece);
    if (end == std::string_view::npos) break;
    value.remove_prefix(end + 1);
  }
  return dirs;
}

std::vector<std::string> default_search_entries() {
  const char* tevpath = std::getenv("TEVPATH");
  // Only an unset TEVPATH stands for "."; one that is set but empty contributes no directory.
  std::vector<std::string> dirs = split_search_path(tevpath ? tevpath : ".");
  if (std::string shipped = shipped_interfaces_directory(); !shipped.empty())
    dirs.push_back(std::move(shipped));
  return dirs;
}

std::string find_interface_file(std::string_view partial, const std::vector<std::string>& dirs) {
  std::string name(partial);
  // A period anywhere counts, even in a directory part. An empty partial becomes ".tdf", so
  // front() below always has a character to read.
  if (name.find('.') == std::string::npos) name += ".tdf";
  // A path is opened as it stands, so that a missing one is reported as unopenable.
  if (name.front() == '.' || name.front() == '/') return name;
  for (const auto& dir : dirs) {
    std::string path = dir + "/" + name;
    if (readable(path)) return path;
  }
  return {};
}

}  // namespace tdf
