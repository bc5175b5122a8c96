#pragma once

#include <string>
#include <string_view>

namespace tdf {

// "tev:" and the 27-character encoding of the SHA-0 digest of a canonical type text.
std::string uid_of_canonical_text(std::string_view text);

}  // namespace tdf
