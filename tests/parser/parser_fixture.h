// Interface files in a directory of their own, and the parsed model looked up by name.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "tevparser.h"

namespace parser_test {

// A fresh directory under the system's temporary one, removed again at the end.
class Directory {
 public:
  Directory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tdf-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~Directory() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  Directory(const Directory&) = delete;
  Directory& operator=(const Directory&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // Writes text into the file at a path relative to the directory, making its directories.
  std::filesystem::path write(const std::string& name, const std::string& text) const {
    const auto file = path_ / name;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << text;
    return file;
  }

  // Makes the directory current, as the tools' users do.
  void enter() const { std::filesystem::current_path(path_); }

 private:
  std::filesystem::path path_;
};

template <class T>
T* named(ItemList* list, const char* name) {
  for (ListCell* cell = list != nullptr ? list->head : nullptr; cell; cell = cell->next) {
    auto* record = static_cast<T*>(cell->data);
    if (record->name->base && std::strcmp(record->name->base, name) == 0) return record;
  }
  return nullptr;
}

inline Interface* interface_named(ItemList* interfaces, const char* name) {
  return named<Interface>(interfaces, name);
}

// The type called name that interface declares or refers to without scope.
inline NamedType* type_named(Interface* interface, const char* name) {
  for (ListCell* cell = interface->types->head; cell; cell = cell->next) {
    auto* type = static_cast<NamedType*>(cell->data);
    if (!type->import_interface && std::strcmp(type->name->base, name) == 0) return type;
  }
  return nullptr;
}

}  // namespace parser_test
