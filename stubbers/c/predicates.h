#pragma once

#include "tevparser.h"

namespace cgen {

// Classifications of types, each said of the type after its aliases.

// A sequence of short characters: a C string.
bool is_cstring_sequence(NamedType* type);
// A sequence of characters or short characters.
bool is_string_sequence(NamedType* type);
// A sequence of anything else.
bool is_plain_sequence(NamedType* type);
bool is_object_or_string(NamedType* type);
// A record, a union or a plain sequence: the kinds whose In type is a pointer.
bool is_compound(NamedType* type);
// Holds a sequence somewhere, so that its value has storage of its own.
bool has_variable_parts(NamedType* type);
bool needs_free_function(NamedType* type);
bool needs_alloc_function(NamedType* type);
// The interface that defines the end of type's alias chain.
Interface* type_home_interface(NamedType* type);
bool is_cacheable(Procedure* method);

// The element type of a sequence (after aliases), as declared.
NamedType* sequence_element(NamedType* type);
// The kind of the end of the alias chain of type's sequence element; kind_invalid when none.
TypeKind sequence_element_kind(NamedType* type);

}  // namespace cgen
