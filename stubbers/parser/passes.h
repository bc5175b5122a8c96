// The passes that complete an interface once its file has been parsed and registered.
#pragma once

#include "tevparser.h"

namespace tdf {

// Loads the imports of interface, links its scoped references, fills in implied values
// (enumeration values, union case values, method ids), stamps every type with its id and runs
// the checks. Returns false when a check failed; the caller then drops the interface. An
// unusable union or a type that cannot be written out ends the process after a message.
bool complete_interface(Interface* interface);

}  // namespace tdf
