#pragma once

#include <string>

#include "output.h"
#include "tevparser.h"

namespace cgen {

// What every writer of one generated file works with.
struct Context {
  Interface* interface;
  stubs::Output& out;
};

// One statement that marshals the value named by expression, indented by indent blanks, ending in
// a jump to marshalError on failure. Aliases and imported references are written as their target.
void emit_output_statement(Context& context, NamedType* type, const std::string& expression,
                           int indent);
// One statement that reads a value into the place whose address expression is.
void emit_input_statement(Context& context, NamedType* type, int line,
                          const std::string& expression, int indent);
// One expression yielding the marshalled size of the value.
void emit_sizeof_expression(Context& context, NamedType* type, const std::string& expression);

// Whether type is a C string with a declared limit; such a type gets marshalling functions of its
// own so that the limit holds wherever it travels.
bool is_bounded_cstring(NamedType* type);

}  // namespace cgen
