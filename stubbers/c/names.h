#pragma once

#include <string>
#include <vector>

#include "tevparser.h"

namespace cgen {

// The role of a value in generated C code.
enum PassingMode {
  mode_in = 0,
  mode_out = 1,
  mode_inout = 2,
  mode_return = 3,
  mode_exn = 4,    // an exception's value member
  mode_val = 5,    // a value held directly
  mode_inpret = 6  // what an input function returns
};

// C names of the records of an interface. Each is computed once and cached in the record's Name;
// a renames-file entry replaces the whole computation.
const char* c_interface_name(Interface* interface);
const char* c_type_name(NamedType* type);
const char* c_method_name(Procedure* method);
const char* c_exception_name(Exception* exception);
const char* c_constant_name(Constant* constant);
// Fields and union arms are arguments too: a C reserved word gets a leading underscore (with a
// warning).
const char* c_argument_name(Argument* argument);
const char* c_simple_name(Name* name);

// The C type text of a value of type in mode; temporary selects the form a true stub declares.
const char* c_parameter_type(NamedType* type, PassingMode mode, bool temporary);
inline const char* c_return_type(NamedType* type) {
  return c_parameter_type(type, mode_return, false);
}

// The number of pointer levels (0 to 2) of the C type text of type in mode.
int indirection_depth(NamedType* type, PassingMode mode, bool temporary, int array_level);

// True when a value of this array type travels in mode as a pointer to its first row.
bool array_is_slice(NamedType* type, PassingMode mode);

// Names already written for the current object type.
class EmittedNames {
 public:
  void note(const std::string& name) { names_.push_back(name); }
  bool was_emitted(const std::string& name) const;
  void forget() { names_.clear(); }

 private:
  std::vector<std::string> names_;
};

}  // namespace cgen
