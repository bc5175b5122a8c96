// The semantic checks of a completed interface.
#pragma once

#include "tevparser.h"

namespace tdf {

// Runs every check on interface, reporting each failure on standard error as an error. Returns
// true when all passed.
bool check_interface(Interface* interface);

}  // namespace tdf
