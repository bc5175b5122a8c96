// Finding interface files, parsing them and completing the interfaces they define.
#include "driver.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "model.h"
#include "parse_context.h"
#include "passes.h"
#include "search_path.h"
#include "support.h"

namespace tdf {
namespace {

// Null until the first lookup or registration, then shared by all later parses.
ItemList* search_path = nullptr;  // of directory strings

void append_default_entries(ItemList* list) {
  // The list holds bare char pointers, so it gets copies that do not depend on the std::string
  // objects.
  for (const std::string& dir : default_search_entries()) list_insert(list, tev_strdup(dir.c_str()));
}

// Builds the list on first use from "." and the default entries. A list that was registered
// earlier is returned as it stands.
const ItemList* current_search_path() {
  if (search_path == nullptr) {
    search_path = tevparser_new_list();
    list_insert(search_path, tev_strdup("."));
    append_default_entries(search_path);
  }
  return search_path;
}

// The canonical path of the file for a partial name, or empty.
std::string find_file(const char* partial) {
  std::vector<std::string> dirs;
  for (const ListCell* cell = current_search_path()->head; cell != nullptr; cell = cell->next)
    dirs.emplace_back(static_cast<const char*>(cell->data));
  const std::string found = find_interface_file(partial, dirs);
  // The empty string is the sign for "not found" that ParseFile tests, so it must not go through
  // canonicalisation.
  if (found.empty()) return found;
  // The canonical name is heap memory owned here; it is copied into the string and then released
  // with the parser's own deallocator.
  char* canonical = tevparser_CanonicalPathname(found.c_str());
  std::string path(canonical);
  tevparser_Free(canonical);
  return path;
}

bool ends_with(const std::string& text, const char* suffix) {
  const std::size_t length = std::strlen(suffix);
  return text.size() >= length && text.compare(text.size() - length, length, suffix) == 0;
}

// Runs the grammar on one open file with a context of its own; nested parses (of imports, from
// the passes) each get theirs. *interfaces is the list built, or NULL after a failed parse.
int parse_open_file(std::FILE* file, const std::string& path, const char* name,
                    ItemList** interfaces) {
  // Only the presence of the variable counts, so TDFDEBUG=0 turns tracing on as well.
  const bool debug = std::getenv("TDFDEBUG") != nullptr;
  ParseContext context;
  // The file is only lent to the context; ParseFile closes it once the parse is over.
  context.file = file;
  context.filename = tev_strdup(path.c_str());
  if (debug) std::printf("parsing %s\n", name);
  const int result = parse_interfaces(context);
  if (debug) std::printf("finished %s\n", name);
  *interfaces = context.interfaces;
  // A null list with a zero result means that add_interface was never called. After a failure,
  // interfaces that had already been collected are withheld from the caller too.
  if (result != 0 || context.interfaces == nullptr) {
    std::fprintf(stderr, "%s:%ld:  parse error %d\n", path.c_str(), context.line, result);
    note_error();
    *interfaces = nullptr;
  }
  return result;
}

// Registers the interfaces of a parsed file, then completes each; those that fail are dropped.
ItemList* register_and_complete(ItemList* interfaces, const std::string& path) {
  // Works in two passes so that all interfaces of the file can be looked up by name before the
  // first is completed. The vector is a snapshot, needed because the second pass removes cells
  // from the list itself.
  std::vector<Interface*> parsed;
  for (ListCell* cell = interfaces->head; cell != nullptr; cell = cell->next) {
    auto* interface = static_cast<Interface*>(cell->data);
    interface->filename = tev_strdup(path.c_str());
    // An interface loaded earlier under the same name keeps its place in the registry.
    if (find_loaded_interface(interface_name(interface)) == nullptr)
      list_insert(loaded_interfaces(), interface);
    parsed.push_back(interface);
  }
  for (Interface* interface : parsed) {
    // A failed interface must leave both lists, or a later lookup by name would return it half
    // completed.
    if (complete_interface(interface)) continue;
    list_remove(interfaces, interface);
    list_remove(loaded_interfaces(), interface);
  }
  // Callers get null, not an empty list, when nothing survived.
  if (list_size(interfaces) > 0) return interfaces;
  tevparser_Free(interfaces);
  return nullptr;
}

}  // namespace

NamedType* find_type_in_interface(const char* interface_name, const char* type_name) {
  Interface* interface = find_loaded_interface(interface_name);
  if (interface == nullptr) {
    std::fprintf(stderr, "(FindTypeInInterface):  Can't find interface \"%s\".\n", interface_name);
    note_error();
    return nullptr;
  }
  for (ListCell* cell = interface->types->head; cell != nullptr; cell = cell->next) {
    auto* type = static_cast<NamedType*>(cell->data);
    // A set import_interface marks a reference into another interface. The base name can be null,
    // so it is tested before strcmp.
    if (type->import_interface == nullptr && type->name->base != nullptr &&
        std::strcmp(type->name->base, type_name) == 0)
      return type;
  }
  std::fprintf(stderr, "(FindTypeInInterface):  Interface \"%s\" doesn't seem to contain a type \"%s\".\n",
               interface_name, type_name);
  note_error();
  return nullptr;
}

}  // namespace tdf

extern "C" {

TEVFRONT_API ItemList* ParseFile(const char* name) {
  tdf::loaded_interfaces();
  const std::string path = name != nullptr ? tdf::find_file(name) : std::string();
  if (path.empty()) {
    std::fprintf(stderr, "ParseFile:  couldn't figure full filename for partial name \"%s\".\n",
                 name != nullptr ? name : "");
    tdf::note_error();
    return nullptr;
  }
  // This ends the whole process with status 1, unlike the other failures here, which return null.
  if (tdf::ends_with(path, ".idl")) {
    std::printf("TEV parser:  OMG IDL parsing is only supported on POSIX UNIX platforms.\n");
    std::exit(1);
  }
  std::FILE* file = std::fopen(path.c_str(), "r");
  if (file == nullptr) {
    std::fprintf(stderr, "ParseFile:  Error opening file \"%s\" for read.\n", path.c_str());
    tdf::note_error();
    return nullptr;
  }
  ItemList* interfaces = nullptr;
  tdf::parse_open_file(file, path, name, &interfaces);
  std::fclose(file);
  return interfaces != nullptr ? tdf::register_and_complete(interfaces, path) : nullptr;
}

TEVFRONT_API Interface* GetInterface(const char* name, const char* filename) {
  if (name == nullptr) return nullptr;
  // A loaded interface is returned without any file access, so filename matters only while the
  // name is not yet loaded.
  if (Interface* loaded = tdf::find_loaded_interface(name)) return loaded;
  // Without a filename, Foo is sought in Foo.tdf; the temporary string lives until the call
  // returns. The result is ignored because a file may define several interfaces, and the lookup
  // below decides whether the wanted one is there.
  ParseFile(filename != nullptr ? filename : (std::string(name) + ".tdf").c_str());
  return tdf::find_loaded_interface(name);
}

TEVFRONT_API void tevparser_RegisterInterfaceDirectories(ItemList* list) {
  // A null list leaves just the default entries; "." is not added here as it is in
  // current_search_path.
  if (list == nullptr) list = tevparser_new_list();
  // The strings of the old list may still be the caller's, so only its cells go.
  if (tdf::search_path != nullptr && tdf::search_path != list) list_clear(tdf::search_path, 0);
  // The caller's own list becomes the search path and has the defaults added to it, so it must
  // stay alive afterwards.
  tdf::search_path = list;
  tdf::append_default_entries(list);
}

}  // extern "C"
