// Names: a base name and the names that tools cache under keys of their own.
#include <cstring>

#include "model.h"
#include "support.h"

namespace {

// Keys are compared exactly, case included. name_set_lang_name looks here before it inserts, so a
// key gets one entry and the first match is the only one it could have made.
LangName* find_lang_name(Name* name, const char* key) {
  if (name->langnames == nullptr) return nullptr;
  for (ListCell* cell = name->langnames->head; cell != nullptr; cell = cell->next) {
    auto* entry = static_cast<LangName*>(cell->data);
    if (std::strcmp(entry->lang, key) == 0) return entry;
  }
  return nullptr;
}

}  // namespace

namespace tdf {

Name* new_name(const char* base) {
  auto* name = make<Name>();
  name->base = base == nullptr ? nullptr : tev_strdup(base);
  name->langnames = tevparser_new_list();
  return name;
}

}  // namespace tdf

extern "C" {

TEVFRONT_API char* name_base_name(Name* name) {
  return name == nullptr ? nullptr : name->base;
}

// The name owns the copy that is returned, and the next call frees it. s must not be null, since
// tev_strdup measures it at once.
TEVFRONT_API char* name_set_base_name(Name* name, const char* s) {
  if (name == nullptr) return nullptr;
  char* copy = tev_strdup(s);  // before the old base goes: s may be that very string
  if (name->base != nullptr) tevparser_Free(name->base);
  name->base = copy;
  return copy;
}

TEVFRONT_API char* name_lang_name(Name* name, const char* key) {
  if (name == nullptr) return nullptr;
  LangName* entry = find_lang_name(name, key);
  return entry == nullptr ? nullptr : entry->name;
}

TEVFRONT_API void name_set_lang_name(Name* name, const char* key, const char* s) {
  if (name == nullptr) return;
  if (LangName* entry = find_lang_name(name, key)) {
    // Copied before the free, because s may be the string that name_lang_name returned for this
    // key.
    char* copy = tev_strdup(s);
    tevparser_Free(entry->name);
    entry->name = copy;
    return;
  }
  // A new key is copied as well as its text, so the caller may reuse both buffers afterwards.
  auto* entry = tdf::make<LangName>();
  entry->lang = tev_strdup(key);
  entry->name = tev_strdup(s);
  if (name->langnames == nullptr) name->langnames = tevparser_new_list();
  list_insert(name->langnames, entry);
}

}  // extern "C"
