#pragma once

#include <string>

#include "names.h"

namespace cgen {

// The argument-signature letter of a value of type in mode (In, Out, InOut or Return).
char signature_letter(NamedType* type, PassingMode mode);

// The signature of a method: In and InOut letters, ":", the result's letter, Out and InOut letters.
std::string build_argument_signature(Procedure* method);

// The letter that a server-side exception description gives an exception's value.
char exception_value_letter(Exception* e);

}  // namespace cgen
