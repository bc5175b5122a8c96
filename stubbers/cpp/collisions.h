// Interfaces whose names would meet in generated C++ are refused before anything is written.
#pragma once

#include "tevparser.h"

namespace cxxgen {

// Ends the run with status 1, naming both, when two names of the interface would be one
// identifier in one scope of the generated C++ (two enumeration elements, two arms of a union,
// two fields, two methods of a class, a type and a constant, ...).
void refuse_colliding_names(Interface* interface);

}  // namespace cxxgen
