#pragma once

#include "tevparser.h"

namespace tdf {

// Writes the readable report of one parsed interface on standard output; problems with constant
// values go to standard error.
void report_interface(Interface* interface);

}  // namespace tdf
