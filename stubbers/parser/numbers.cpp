/*
 * Number text is read in two stages: read_number yields a sign and a capped magnitude, and
 * saturated_value narrows that pair to a signed 32-bit value.
 */
#include "numbers.h"

#include <cctype>

namespace tdf {
namespace {

constexpr uint64_t beyond_32_bits = uint64_t{1} << 32;

// 99 is above every radix used here, so the terminating null and any punctuation stop the digit
// loop. Letters past f give up to 35 and stop it too.
int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return 99;
}

}  // namespace

NumberText read_number(const char* text) {
  NumberText number;
  if (*text == '-' || *text == '+') number.negative = *text++ == '-';
  int radix = 10;
  if (text[0] == '0' && text[1] != '\0') {
    switch (std::tolower(static_cast<unsigned char>(text[1]))) {
      case 'b':
        radix = 2;
        break;
      case 'd':
        radix = 10;
        break;
      case 'o':
        radix = 8;
        break;
      case 'x':
        radix = 16;
        break;
      default:
        // 0 means that no prefix letter followed the zero; nothing is skipped then, and 017 reads
        // as decimal 17.
        radix = 0;
    }
    if (radix == 0) {
      radix = 10;
    } else {
      text += 2;
    }
  }
  for (; digit_value(*text) < radix; ++text) {
    number.magnitude = number.magnitude * radix + digit_value(*text);
    // Capping after each digit keeps the next product far inside 64 bits, however long the text
    // is.
    if (number.magnitude > beyond_32_bits) number.magnitude = beyond_32_bits;
  }
  return number;
}

int32_t saturated_value(const char* text) {
  const NumberText number = read_number(text);
  if (number.negative) {
    // 2^31 does not fit in int32_t, so it cannot be cast and then negated; -2147483648 takes this
    // branch.
    return number.magnitude >= uint64_t{1} << 31 ? INT32_MIN
                                                 : -static_cast<int32_t>(number.magnitude);
  }
  return number.magnitude >= INT32_MAX ? INT32_MAX : static_cast<int32_t>(number.magnitude);
}

}  // namespace tdf
