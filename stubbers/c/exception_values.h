#pragma once

#include <string>

#include "emitters.h"

namespace cgen {

enum class Side { client, server };

// The declared exception a reference resolves to.
Exception* declared_exception(Exception* e);

// Writes static functions through which the runtime reaches an exception value whose own
// functions take it in another form than the pointer to its storage that the runtime holds:
// optionals and strings on the server, enumerations (read as 16 bits) on the client.
void write_exception_value_adapters(Context& context, Side side);

// Whether an exception of method has an object value, whose class is a variable: its
// descriptions are then filled in at each call rather than once.
bool names_a_class(Procedure* method);

// One entry of an _evec array for the client or the server.
void write_exception_description(Context& context, Exception* e, Side side);

}  // namespace cgen
