#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tdf {

// The directory of the interfaces that ship with the system (the one that holds tev.tdf), found
// relative to this library so that a build tree and a moved install both work. Empty when neither
// layout holds it.
std::string shipped_interfaces_directory();

// The directories named by a TEVPATH value, split at ";" and ":"; an empty piece ends the list.
std::vector<std::string> split_search_path(std::string_view value);

// The search path entries that follow the caller's own directories: TEVPATH (or "." when it is
// unset), then the shipped interfaces.
std::vector<std::string> default_search_entries();

// The path of the file for a partial name: ".tdf" is added to a name without a period; a name
// beginning with "." or "/" is taken as it stands, any other is looked for in each directory in
// turn. Empty when no directory holds a readable file. The result is not yet made absolute.
std::string find_interface_file(std::string_view partial, const std::vector<std::string>& dirs);

}  // namespace tdf
