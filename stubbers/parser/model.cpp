// Making interfaces and their built-in types, the registry of loaded interfaces, marks, and the
// find-or-create lookups that the grammar uses for names.
#include <cstring>
#include <string>

#include "model.h"
#include "support.h"

namespace {

// Creates interfaces with their built-in types, keeps the list of loaded ones and resolves names
// to records. The grammar's names go through the find-or-create functions, which split off a
// scope, search the interface's own list and add a record on the first mention, so later mentions
// share that record. A reference can therefore precede its declaration. Types are put at the front
// of their list, exceptions and constants at the end. The registry and the default-arm marker are
// shared by the whole process.
struct Builtin {
  const char* name;
  TypeKind kind;
};

// In the order in which every interface is seeded with them.
constexpr Builtin builtins[] = {
    {"integer", kind_integer},
    {"cardinal", kind_cardinal},
    {"real", kind_real},
    {"shortinteger", kind_shortinteger},
    {"shortcardinal", kind_shortcardinal},
    {"shortreal", kind_shortreal},
    {"longinteger", kind_longinteger},
    {"longcardinal", kind_longcardinal},
    {"longreal", kind_longreal},
    {"byte", kind_byte},
    {"boolean", kind_boolean},
    {"character", kind_character},
    {"shortcharacter", kind_shortcharacter},
};

// Recognised by its address, not its contents. It stays empty, because every arm marked with it
// would share an inserted element.
ItemList default_arm{};

// Two missing scopes match, but a missing scope never equals a given one, so T and I.T remain
// separate records.
bool same_scope(const char* a, const char* b) {
  if (a == nullptr || b == nullptr) return a == b;
  return std::strcmp(a, b) == 0;
}

// Splits I.T at its first period; an unscoped name has no scope.
struct ScopedName {
  std::string scope;
  std::string base;
  bool scoped = false;

  explicit ScopedName(const char* name) {
    const char* period = std::strchr(name, '.');
    if (period == nullptr) {
      base = name;
      return;
    }
    scoped = true;
    // Only the first period splits: "A.B.C" gives scope "A" and base "B.C".
    scope.assign(name, period);
    base = period + 1;
  }

  // The pointer belongs to this object, so a record that keeps the scope needs its own copy.
  const char* scope_or_null() const { return scoped ? scope.c_str() : nullptr; }
};

NamedType* new_named_type(Interface* interface, const char* base, const char* scope) {
  auto* type = tdf::make<NamedType>();
  type->name = tdf::new_name(base);
  type->refs = tevparser_new_list();
  type->interface = interface;
  if (scope != nullptr) {
    type->import_interface = tev_strdup(scope);
    name_set_lang_name(type->name, "import", base);
  }
  // Pushing at the front puts declared types ahead of the built-in ones seeded by new_interface.
  list_push(interface->types, type);
  return type;
}

template <class Record>
Record* find_in(ItemList* list, const ScopedName& name) {
  for (ListCell* cell = list->head; cell != nullptr; cell = cell->next) {
    auto* record = static_cast<Record*>(cell->data);
    // The NULL test must come first, since a std::string cannot be compared with a null pointer.
    if (record->name->base != nullptr && name.base == record->name->base &&
        same_scope(record->import_interface, name.scope_or_null())) {
      return record;
    }
  }
  return nullptr;
}

}  // namespace

namespace tdf {

Interface* new_interface(const char* name) {
  auto* interface = make<Interface>();
  interface->name = new_name(name);
  interface->types = tevparser_new_list();
  interface->classes = tevparser_new_list();
  interface->exceptions = tevparser_new_list();
  interface->imports = tevparser_new_list();
  interface->constants = tevparser_new_list();
  // Each push goes to the front, so the finished list runs from shortcharacter back to integer.
  for (const Builtin& builtin : builtins) {
    NamedType* type = new_named_type(interface, builtin.name, nullptr);
    type->builtin = 1;
    type->description = make<TypeDescription>();
    type->description->kind = builtin.kind;
  }
  return interface;
}

// Maps the kind to its table name and then finds that type in this interface, as each interface
// has its own built-in records. A kind outside the table, such as kind_record, gives NULL.
NamedType* builtin_type(Interface* interface, TypeKind kind) {
  for (const Builtin& builtin : builtins) {
    if (builtin.kind != kind) continue;
    for (ListCell* cell = interface->types->head; cell != nullptr; cell = cell->next) {
      auto* type = static_cast<NamedType*>(cell->data);
      // The builtin flag is tested first, so only seeded types, which have a base name, reach
      // strcmp.
      if (type->builtin && std::strcmp(type->name->base, builtin.name) == 0) return type;
    }
  }
  return nullptr;
}

ItemList* default_arm_marker() {
  return &default_arm;
}

ItemList* loaded_interfaces() {
  // Created on the first call, so the registry is ready whichever caller comes first.
  static ItemList* loaded = tevparser_new_list();
  return loaded;
}

Interface* find_loaded_interface(const char* name) {
  for (ListCell* cell = loaded_interfaces()->head; cell != nullptr; cell = cell->next) {
    auto* interface = static_cast<Interface*>(cell->data);
    // Interface names are compared exactly, including case.
    if (std::strcmp(interface_name(interface), name) == 0) return interface;
  }
  return nullptr;
}

void clear_all_marks() {
  for (ListCell* i = loaded_interfaces()->head; i != nullptr; i = i->next) {
    clear_marks(static_cast<Interface*>(i->data));
  }
}

void clear_marks(Interface* interface) {
  for (ListCell* t = interface->types->head; t != nullptr; t = t->next) {
    auto* type = static_cast<NamedType*>(t->data);
    type->marked = 0;
    // This follows supertypes, so an alias of an object type also leads to that object's methods,
    // even when another interface defines them.
    Class* object = class_object(type);
    if (object == nullptr) continue;
    for (ListCell* m = object->methods->head; m != nullptr; m = m->next) {
      auto* method = static_cast<Procedure*>(m->data);
      method->marked = 0;
      if (method->exceptions == nullptr) continue;
      // Those methods may raise exceptions that are not in this interface's own list, which the
      // last loop covers.
      for (ListCell* e = method->exceptions->head; e != nullptr; e = e->next) {
        static_cast<Exception*>(e->data)->marked = 0;
      }
    }
  }
  for (ListCell* e = interface->exceptions->head; e != nullptr; e = e->next) {
    static_cast<Exception*>(e->data)->marked = 0;
  }
}

NamedType* find_or_create_type(Interface* interface, const char* name) {
  ScopedName scoped(name);
  // A type scoped with the interface's own name is the local type: inside A, "A.T" and "T" must
  // give the same record.
  if (scoped.scoped && scoped.scope == interface_name(interface)) {
    scoped.scoped = false;
    scoped.scope.clear();
  }
  if (auto* found = find_in<NamedType>(interface->types, scoped)) return found;
  return new_named_type(interface, scoped.base.c_str(), scoped.scope_or_null());
}

Exception* find_or_create_exception(Interface* interface, const char* name) {
  const ScopedName scoped(name);
  if (auto* found = find_in<Exception>(interface->exceptions, scoped)) return found;
  auto* exception = make<Exception>();
  exception->name = new_name(scoped.base.c_str());
  exception->refs = tevparser_new_list();
  exception->interface = interface;
  if (scoped.scoped) {
    exception->import_interface = tev_strdup(scoped.scope.c_str());
    name_set_lang_name(exception->name, "import", scoped.base.c_str());
  }
  // Appending keeps the exceptions in order of first mention, whether by a declaration or a RAISES
  // clause.
  list_insert(interface->exceptions, exception);
  return exception;
}

Constant* find_or_create_constant(Interface* interface, const char* name) {
  const ScopedName scoped(name);
  // A constant mentioned again yields the existing record, so the caller must look at it to tell a
  // new name from a repeated one.
  if (auto* found = find_in<Constant>(interface->constants, scoped)) return found;
  auto* constant = make<Constant>();
  constant->name = new_name(scoped.base.c_str());
  constant->interface = interface;
  if (scoped.scoped) constant->import_interface = tev_strdup(scoped.scope.c_str());
  list_insert(interface->constants, constant);
  return constant;
}

}  // namespace tdf
