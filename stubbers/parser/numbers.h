// Converting the text of a T_NUMBER token.
#pragma once

#include <cstdint>

namespace tdf {

// The magnitude of a number text: an optional sign, a radix prefix (0b, 0d, 0o, 0x, either
// case) and digits up to the first one that is not of the radix. Values beyond 2^32 are held at
// 2^32, so that a caller can tell that the text exceeds 32 bits.
struct NumberText {
  bool negative = false;
  uint64_t magnitude = 0;
};
NumberText read_number(const char* text);

// The value saturated at the signed 32-bit limits, as every number but a constant takes it.
int32_t saturated_value(const char* text);

}  // namespace tdf
