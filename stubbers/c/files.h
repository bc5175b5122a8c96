#pragma once

#include "emitters.h"

namespace cgen {

// The bodies of the four generated files, after their banners.
void write_header(Context& context);
void write_common(Context& context);
void write_surrogate(Context& context);
void write_true(Context& context);

// The include lines of the interfaces that interface imports (for its header).
void include_imported_headers(Context& context);

// Writes the marshalling functions of one type of the interface's types list.
void write_marshalling_functions(Context& context, NamedType* type);

// The statements that free a value after a call (also the nested frees of free functions).
void free_value(Context& context, NamedType* type, const std::string& expression, int mode,
                int indent);

}  // namespace cgen
