#pragma once

#include <vector>

#include "tevparser.h"

namespace cgen {

// The interface's types, each after the types it is made of (a cycle is broken where it is met).
std::vector<NamedType*> sorted_types(Interface* interface);

// Whether type is defined by interface itself: not built in, not a scoped reference, not foreign.
bool is_local_type(NamedType* type, Interface* interface);

// The dimensions of an array type, outermost first.
std::vector<unsigned long> array_dimensions(NamedType* type);

// The element type of an array type, as declared.
NamedType* array_element(NamedType* type);

}  // namespace cgen
