// The parse driver's services for the semantic passes.
#pragma once

#include "tevparser.h"

namespace tdf {

// The type called type_name, declared in the loaded interface called interface_name (not a
// reference of that interface into another). NULL, with a message counted as an error, when the
// interface is not loaded or holds no such type.
NamedType* find_type_in_interface(const char* interface_name, const char* type_name);

}  // namespace tdf
