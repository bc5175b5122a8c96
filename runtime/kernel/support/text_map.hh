#pragma once

// A table keyed by text that is looked up with the caller's C string or view as it is, without
// making a std::string of it for each lookup.

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tevk {

struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

template <class Value>
using TextMap = std::unordered_map<std::string, Value, TextHash, std::equal_to<>>;

}  // namespace tevk
