#pragma once

#include "tevparser.h"

namespace cgen {

// Refuses, through the fatal report, an interface two of whose names would be one identifier in
// the generated C code (two enumerations with an element of the same name, a type and a method
// function, ...); the message names both.
void refuse_colliding_names(Interface* interface);

}  // namespace cgen
