#include "identifiers.h"

#include <cstring>

namespace stubs {
namespace {

void hyphens_to_underscores(std::string& s) {
  for (char& c : s)
    if (c == '-') c = '_';
}

}  // namespace

std::string fix_c_identifier(const char* name) {
  std::string s = name != nullptr ? name : "";
  const size_t prefix_length = std::strlen(attribute_prefix);
  for (size_t at = s.find(attribute_prefix); at != std::string::npos;
       at = s.find(attribute_prefix, at))
    s.erase(at, prefix_length);
  hyphens_to_underscores(s);
  return s;
}

std::string fix_cplusplus_identifier(const char* name, bool drop_prefix) {
  std::string s = name != nullptr ? name : "";
  if (drop_prefix && s.rfind(attribute_prefix, 0) == 0) s.erase(0, std::strlen(attribute_prefix));
  hyphens_to_underscores(s);
  return s;
}

}  // namespace stubs
