#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace tdf {

using Sha0Digest = std::array<std::uint8_t, 20>;

// The Secure Hash Algorithm as first published (its message schedule has no one-bit rotation),
// with big-endian words and length. Type ids are built on it, so it must never change.
Sha0Digest sha0(std::string_view bytes);

}  // namespace tdf
