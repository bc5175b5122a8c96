#pragma once

#include "tevparser.h"

namespace tdf {

// The type id of a named type, computed once and cached in its uid field. A type that cannot be
// written out (a pipe, an undefined type, an unresolved reference) ends the process with status 1.
const char* compute_type_uid(NamedType* type);

}  // namespace tdf
