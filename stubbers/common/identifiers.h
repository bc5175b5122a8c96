#pragma once

#include <string>

namespace stubs {

// The prefix that marks attribute accessors in interface names; it never reaches generated code.
inline constexpr const char* attribute_prefix = "tev--prefix-idlAttribute-";

// A C identifier from an interface name: every occurrence of the attribute prefix removed and
// every "-" turned into "_".
std::string fix_c_identifier(const char* name);

// A C++ identifier: every "-" turned into "_"; with drop_prefix, a leading attribute prefix goes
// first.
std::string fix_cplusplus_identifier(const char* name, bool drop_prefix);

}  // namespace stubs
