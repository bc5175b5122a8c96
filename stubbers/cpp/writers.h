// The three files that tevcxxgen writes for an interface, each after its banner.
#pragma once

#include <vector>

#include "output.h"
#include "tevparser.h"

namespace cxxgen {

void write_cplusplus_header(Interface* interface, Output& out);
void write_cplusplus_common(Interface* interface, Output& out);
void write_cplusplus_server_stubs(Interface* interface, Output& out);

// Parts of the code file that the server-stubs file shares or that the code file gathers.
void write_method_record_defines(NamedType* type, Output& out);
void write_marshalling_members(Interface* interface, NamedType* type, Output& out);
void write_sequence_class_members(NamedType* type, Output& out);
void clear_class_marks(NamedType* type);

// The interfaces that an interface imports, other than tev and itself, each once, in order.
std::vector<Interface*> imported_interfaces(Interface* interface);
// Whether an exception is defined by this interface itself (not a resolved import).
bool is_own_exception(Interface* interface, Exception* exception);
// The Return type text, never empty.
const char* return_text(NamedType* type);

}  // namespace cxxgen
