// Making model records, the process-wide registry of loaded interfaces, and name lookup in the
// interface being parsed. The parse driver registers every interface it loads with
// loaded_interfaces(); clearing the marks and the banner read that registry.
#pragma once

#include "tevparser.h"

namespace tdf {

// A Name with a copy of base (or none).
Name* new_name(const char* base);

// A new Interface called name, seeded with the 13 built-in types, with empty lists.
Interface* new_interface(const char* name);

// The built-in NamedType of a primitive kind in interface, or NULL for a non-primitive kind.
NamedType* builtin_type(Interface* interface, TypeKind kind);

// The marker stored as the values of an arm declared DEFAULT.
ItemList* default_arm_marker();

// Every Interface that has been registered and not dropped; created on first use.
ItemList* loaded_interfaces();

// The loaded interface called name, or NULL.
Interface* find_loaded_interface(const char* name);

// Sets to 0 the marked field of every type, method, raised exception and exception of every
// loaded interface, or of one interface.
void clear_all_marks();
void clear_marks(Interface* interface);

// Find-or-create in interface of a type, exception or constant named name, which may be scoped
// (I.T). A scoped type name whose I is interface's own name stands for the local T; for
// exceptions it stays a reference. New types go to the front of the types list, new exceptions
// and constants to the end of theirs.
NamedType* find_or_create_type(Interface* interface, const char* name);
Exception* find_or_create_exception(Interface* interface, const char* name);
Constant* find_or_create_constant(Interface* interface, const char* name);

}  // namespace tdf
