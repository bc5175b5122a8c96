// Names of interfaces, types, methods, exceptions, constants and arguments in generated C++, and
// the C++ type texts of values in each role. Every name is cached in its record's Name.
#pragma once

#include <string>

#include "tevparser.h"

namespace cxxgen {

enum class Mode { in = 0, out = 1, in_out = 2 };

const char* cplusplus_interface_name(Interface* interface);
const char* cplusplus_type_name(NamedType* type);
const char* cplusplus_simple_name(Name* name);
const char* cplusplus_method_name(Procedure* method);
const char* cplusplus_exception_name(Exception* exception);
const char* cplusplus_constant_name(Constant* constant);
const char* cplusplus_argument_name(Argument* argument);
const char* cplusplus_return_type(NamedType* type);
const char* cplusplus_parameter_type(NamedType* type, Mode mode);

// The runtime's type of a scalar kind (tev_Byte for kind_byte, ...); NULL for other kinds.
const char* scalar_type_name(TypeKind kind);

// '-' turned into '_' and a leading attribute prefix removed.
std::string fixed_name_copy(const char* name);

// Reads the renames file; false when it cannot be opened.
bool read_renames_file(const char* path);
// Names the header-map file, read on the first translation.
void set_header_map_file(const char* path);
// The header base name to include for an interface.
std::string translate_header_name(const char* interface_name);

}  // namespace cxxgen
