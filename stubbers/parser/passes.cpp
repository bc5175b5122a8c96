/*
 * Completes a parsed interface by running a fixed sequence of passes over its lists, each relying
 * on what earlier ones stored. Local object types are collected first, then imports are loaded so
 * that scoped types and exceptions can be linked to their declarations. A cycle check decides
 * whether the middle passes, which fill in values and method ids and stamp type ids, may run at
 * all. Ordinary errors are printed and counted while the walk goes on, but an unusable union exits
 * the process on the spot.
 */
#include "passes.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "checks.h"
#include "driver.h"
#include "model.h"
#include "model_walk.h"
#include "support.h"
#include "typeuid.h"

namespace tdf {
namespace {

// Fills interface->classes, which the inheritance check and the method numbering walk later. Types
// that stand for another interface's type are left out.
void collect_classes(Interface* interface) {
  for_each<NamedType>(interface->types, [&](NamedType* type) {
    if (type->import_interface == nullptr && type_kind(type) == kind_object)
      list_insert(interface->classes, type);
  });
}

// The result of GetInterface is not looked at here. If an import did not load,
// resolve_scoped_exceptions reports the exceptions that refer to it.
void load_imports(Interface* interface) {
  for_each<ImportSpec>(interface->imports,
                       [](ImportSpec* import) { GetInterface(import->name, import->filename); });
}

// A scoped type becomes an alias: its supertype is set to the type found in the other interface.
// The name to look up there is the one cached under the key "import", not the base name.
void resolve_scoped_types(Interface* interface) {
  for_each<NamedType>(interface->types, [](NamedType* type) {
    if (type->import_interface == nullptr) return;
    type->supertype =
        find_type_in_interface(type->import_interface, name_lang_name(type->name, "import"));
  });
}

// Exceptions that are themselves references to another interface do not count, so a scoped name
// must lead straight to the interface that declares it. The first match wins.
Exception* declared_exception(Interface* interface, const char* name) {
  Exception* found = nullptr;
  for_each<Exception>(interface->exceptions, [&](Exception* exception) {
    if (found == nullptr && exception->import_interface == nullptr &&
        exception->name->base != nullptr && std::strcmp(exception->name->base, name) == 0)
      found = exception;
  });
  return found;
}

void resolve_scoped_exceptions(Interface* interface) {
  for_each<Exception>(interface->exceptions, [](Exception* exception) {
    if (exception->import_interface == nullptr) return;
    const char* wanted = name_lang_name(exception->name, "import");
    Interface* from = find_loaded_interface(exception->import_interface);
    exception->import = from != nullptr ? declared_exception(from, wanted) : nullptr;
    if (exception->import != nullptr) return;
    std::fprintf(stderr, "Can't find referred-to exception \"%s\" or perhaps interface \"%s\".\n",
                 wanted, exception->import_interface);
    // Counting the error does not end the walk, so each reference that cannot be linked gets its
    // own message.
    note_error();
  });
}

// Follows the supertype links from type and asks whether they lead back to it. With A -> B -> C ->
// B, the walk from A meets B a second time and returns false, while the walk from B returns true,
// so only the members of the loop are reported.
bool on_alias_cycle(NamedType* type) {
  std::unordered_set<NamedType*> seen;
  for (NamedType* step = type->supertype; step != nullptr; step = step->supertype) {
    if (step == type) return true;
    if (!seen.insert(step).second) return false;  // a cycle further down, not through type
  }
  return false;
}

// Searches all superclasses, direct and indirect, with a worklist. Both sides go through ur_type
// before they are compared, so a superclass named through an alias is recognised. The seen set
// keeps shared ancestors from being visited twice and ends the search when a loop lies higher up
// and does not include self.
bool inherits_from_itself(NamedType* type) {
  NamedType* self = ur_type(type);
  std::unordered_set<NamedType*> seen;
  std::vector<NamedType*> pending{self};
  while (!pending.empty()) {
    Class* object = class_object(pending.back());
    pending.pop_back();
    if (object == nullptr) continue;
    for (ListCell* cell = object->superclasses->head; cell != nullptr; cell = cell->next) {
      NamedType* super = ur_type(static_cast<NamedType*>(cell->data));
      if (super == self) return true;
      if (seen.insert(super).second) pending.push_back(super);
    }
  }
  return false;
}

// Types defined through themselves would make every later walk endless, so such an interface is
// failed before anything walks it.
bool check_cycles(Interface* interface) {
  // Both walks run to their end even after a failure, so one run names every offending type. Types
  // whose def is 0 are passed over in the first walk; def is also the line number that the message
  // prints.
  bool passed = true;
  for_each<NamedType>(interface->types, [&](NamedType* type) {
    if (type->def == 0 || !on_alias_cycle(type)) return;
    std::fprintf(stderr, "%s:%ld:  type \"%s\" is defined in terms of itself.\n",
                 interface->filename, static_cast<long>(type->def), type_name(type));
    note_error();
    passed = false;
  });
  for_each<NamedType>(interface->classes, [&](NamedType* type) {
    if (!inherits_from_itself(type)) return;
    std::fprintf(stderr, "%s:%ld:  object type \"%s\" inherits from itself.\n",
                 interface->filename, static_cast<long>(type->def), type_name(type));
    note_error();
    passed = false;
  });
  return passed;
}

// A negative value marks a field without a value of its own; it takes one more than the field
// before it, or 0 if it is first. Fields holding -1, 5, -1 become 0, 5, 6. The addition is done
// unsigned because adding 1 to INT32_MAX as a signed number would be undefined.
void number_enumeration(TypeDescription* enumeration) {
  std::int32_t next = 0;
  for_each<EnumField>(enumeration->values, [&](EnumField* field) {
    if (field->value < 0) field->value = next;
    next = static_cast<std::int32_t>(static_cast<std::uint32_t>(field->value) + 1);
  });
}

// Never returns, so the code after each call may take the tested condition as settled. The format
// attribute has the compiler check the arguments against the text.
[[noreturn]] __attribute__((format(printf, 1, 2))) void unusable_union(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  std::vfprintf(stderr, format, arguments);
  va_end(arguments);
  std::exit(1);
}

bool valid_discriminator(NamedType* tag) {
  switch (type_ur_kind(tag)) {
    case kind_shortinteger:
    case kind_integer:
    case kind_shortcardinal:
    case kind_cardinal:
    case kind_byte:
    case kind_boolean:
    case kind_enumeration:
      return true;
    default:
      return false;
  }
}

// Checks the tag type, finds the default arm, and then either keeps the case values as declared or
// numbers all arms. The order matters: an arm is judged unvalued by its null values field, which
// the last loop overwrites.
void complete_union(NamedType* type, TypeDescription* description) {
  const char* name = type_name(type);
  if (!valid_discriminator(description->discriminator_type))
    unusable_union(
        "Error:  Type \"%s\" specified as tag type for a union.  Only enumerations, "
        "[SHORT]CARDINAL, [SHORT]INTEGER, BYTE, or BOOLEAN are allowed.\n",
        type_name(ur_type(description->discriminator_type)));

  // Counts arms with no values at all. A default arm holds the marker list, so it counts as
  // valued.
  std::int32_t unvalued = 0;
  for_each<Argument>(description->arms, [&](Argument* arm) {
    if (arm->values == nullptr) ++unvalued;
    // The marker is recognised by its address, not by its contents, so it must stay one shared
    // list that no arm copies or changes.
    if (arm->values != default_arm_marker()) return;
    if (description->default_arm != nullptr)
      unusable_union("Two arms of union \"%s\" declared as default!\n", name);
    description->default_arm = arm;
  });
  if (description->default_arm != nullptr && description->others_allowed)
    unusable_union(
        "Union \"%s\":  the keyword OTHERS should not be used with a union type that has a "
        "default arm.\n",
        name);

  const std::int32_t arms = list_size(description->arms);
  // Either all arms are unvalued or none is. With three arms of which one is unvalued, 1 > 0 and 1
  // < 3 hold and the process ends.
  if (unvalued > 0 && unvalued < arms)
    unusable_union(
        "If any arm of a union such as \"%s\" is assigned particular case values or defaulted, "
        "all arms must be assigned values.\n",
        name);
  if (unvalued == 0) return;
  // Arms are numbered by position: three unvalued arms get 0, 1 and 2, each in a new one-element
  // list of its own.
  std::uint32_t position = 0;
  for_each<Argument>(description->arms, [&](Argument* arm) {
    auto* value = make<ConstantValue>();
    value->kind = kind_integer;
    value->sign = 1;
    value->value = position++;
    arm->values = list_insert(tevparser_new_list(), value);
  });
}

void complete_enumerations_and_unions(Interface* interface) {
  for_each<NamedType>(interface->types, [](NamedType* type) {
    if (type->import_interface != nullptr) return;
    const TypeKind kind = type_kind(type);
    if (kind == kind_enumeration) number_enumeration(type_description(type));
  });
  // Unions wait for a second walk, so every local enumeration has its values by then, wherever it
  // stands in the list.
  for_each<NamedType>(interface->types, [](NamedType* type) {
    if (type->import_interface != nullptr) return;
    if (type_kind(type) == kind_union) complete_union(type, type_description(type));
  });
}

// A supertype's methods are numbered before its subtypes'.
void number_methods(NamedType* type, std::unordered_set<NamedType*>& numbered) {
  // Marking the type before going up means that a superclass reached along several paths is
  // numbered once.
  if (!numbered.insert(type).second) return;
  Class* object = type_description(type)->object;
  for_each<NamedType>(object->superclasses, [&](NamedType* super) {
    if (type_kind(super) == kind_object) number_methods(super, numbered);
  });
  // Declared ids are kept, and negative ones are filled in above the highest. Ids -1, 4, -1 become
  // 5, 4, 6; with none declared, numbering starts at 1. Only this type's own methods are looked
  // at, so a supertype may use the same ids.
  std::int64_t last = 0;
  for_each<Procedure>(object->methods, [&](Procedure* method) {
    if (method->id > last) last = method->id;
  });
  for_each<Procedure>(object->methods, [&](Procedure* method) {
    if (method->id < 0) method->id = static_cast<std::int32_t>(++last);
  });
}

// One set serves the whole walk, so a class already numbered as somebody's superclass is skipped
// when its own turn comes.
void number_all_methods(Interface* interface) {
  std::unordered_set<NamedType*> numbered;
  for_each<NamedType>(interface->classes, [&](NamedType* type) { number_methods(type, numbered); });
}

void stamp_type_ids(Interface* interface) {
  for_each<NamedType>(interface->types, [](NamedType* type) { compute_type_uid(type); });
}

}  // namespace

bool complete_interface(Interface* interface) {
  collect_classes(interface);
  // Must come before the two resolving passes, which look names up in the interfaces loaded here.
  load_imports(interface);
  resolve_scoped_types(interface);
  resolve_scoped_exceptions(interface);
  const bool acyclic = check_cycles(interface);
  if (acyclic) {
    complete_enumerations_and_unions(interface);
    number_all_methods(interface);
    clear_all_marks();
    stamp_type_ids(interface);
  }
  // check_interface stands on the left so that it runs, and can report, even when a cycle has
  // already failed the interface.
  return check_interface(interface) && acyclic;
}

}  // namespace tdf
