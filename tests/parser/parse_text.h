// Parsing a TDF text with the grammar alone, as the parse driver does with a file.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "parse_context.h"
#include "tevparser.h"

struct Parsed {
  int result = -1;
  ItemList* interfaces = nullptr;
  std::string messages;  // what went to standard error

  Interface* interface(int index = 0) const {
    return static_cast<Interface*>(list_ref(interfaces, index));
  }
};

inline Parsed parse_text(const std::string& text) {
  std::FILE* file = std::tmpfile();
  std::fwrite(text.data(), 1, text.size(), file);
  std::rewind(file);
  static char filename[] = "t.tdf";
  tdf::ParseContext context;
  context.file = file;
  context.filename = filename;
  Parsed parsed;
  testing::internal::CaptureStderr();
  parsed.result = tdf::parse_interfaces(context);
  parsed.messages = testing::internal::GetCapturedStderr();
  parsed.interfaces = context.interfaces;
  std::fclose(file);
  return parsed;
}

template <class T>
T* element(ItemList* list, int index) {
  return static_cast<T*>(list_ref(list, index));
}

// The type named name in interface (unscoped), or NULL.
inline NamedType* type_named(Interface* interface, const char* name) {
  for (ListCell* cell = interface->types->head; cell != nullptr; cell = cell->next) {
    auto* type = static_cast<NamedType*>(cell->data);
    if (type->import_interface == nullptr && std::strcmp(type_name(type), name) == 0) return type;
  }
  return nullptr;
}

inline long word_at(ItemList* list, int index) {
  return static_cast<long>(reinterpret_cast<intptr_t>(list_ref(list, index)));
}
