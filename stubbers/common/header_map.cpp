#include "header_map.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "ttyview.h"

namespace stubs {
namespace {

struct HeaderMap {
  const char* path = nullptr;
  bool read = false;
  std::vector<std::pair<std::string, std::string>> entries;
};

HeaderMap& header_map() {
  static HeaderMap map;
  return map;
}

bool read_entries(const char* path, std::vector<std::pair<std::string, std::string>>& entries) {
  std::FILE* file = std::fopen(path, "r");
  if (file == nullptr) return false;
  char line[256];
  bool good = true;
  while (good && std::fgets(line, sizeof line, file) != nullptr) {
    if (line[0] == '#' || line[0] == '\n') continue;
    const char* separators = " \t\n";
    char* rest = nullptr;
    const char* interface = strtok_r(line, separators, &rest);
    const char* header = interface != nullptr ? strtok_r(nullptr, separators, &rest) : nullptr;
    if (header == nullptr) {
      good = false;
    } else {
      entries.emplace_back(interface, header);
    }
  }
  std::fclose(file);
  return good;
}

}  // namespace

void set_header_map_file(const char* path) {
  header_map().path = path;
}

const char* translate_header_name(const char* interface_name) {
  HeaderMap& map = header_map();
  if (map.path == nullptr) return interface_name;
  if (!map.read) {
    map.read = true;
    if (!read_entries(map.path, map.entries)) {
      map.entries.clear();
      ttyview_message(stderr, "Couldn't make translations from file %s - ignoring file", map.path);
    }
  }
  for (const auto& [interface, header] : map.entries)
    if (interface == interface_name) return header.c_str();
  return interface_name;
}

}  // namespace stubs
