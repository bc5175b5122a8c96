// The statement writers of generated C++: one per marshalling operation, each picking the
// runtime call by the type's kind, and the two wrappers that give a call its error test.
#pragma once

#include <string>

#include "output.h"
#include "tevparser.h"

namespace cxxgen {

// Ends the run with status 1 after the message (the generator's finish step).
[[noreturn]] void fatal(const char* format, ...) __attribute__((format(printf, 1, 2)));

const char* cplusplus_home_interface(NamedType* type);

void emit_sizing_statement(Output& out, const std::string& expression);
void emit_guarded_call(Output& out, const std::string& call);
// The test after an input statement: the first error stops the marshalling.
void emit_input_check(Output& out);
void emit_cplusplus_output(Output& out, NamedType* type, const std::string& expression);
void emit_cplusplus_sizeof(Output& out, NamedType* type, const std::string& expression);
void emit_cplusplus_input(Output& out, NamedType* type, long line, const std::string& expression,
                          bool pointer, bool return_form);
void emit_cplusplus_free(Output& out, NamedType* type, const std::string& expression);
// The case labels of a union arm.
void emit_case_labels(Output& out, NamedType* union_type, Argument* arm);
// The name of a union arm: its simple name, or its type's base name for an unnamed arm.
std::string arm_name(Argument* arm);
// A value of the enumeration as the header declares it.
std::string enumerator_name(NamedType* enumeration, const char* value);

}  // namespace cxxgen
