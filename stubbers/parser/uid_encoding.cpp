#include "uid_encoding.h"

#include <cstddef>

#include "sha0.h"

namespace tdf {

std::string uid_of_canonical_text(std::string_view text) {
  static constexpr std::string_view alphabet =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-+";
  const Sha0Digest digest = sha0(text);

  // 160 bits read as 27 groups of six from the most significant end, after two zero bits.
  constexpr std::size_t bits = digest.size() * 8;
  constexpr std::size_t lead = (6 - bits % 6) % 6;
  std::string uid = "tev:";
  for (std::size_t group = 0; group < (bits + lead) / 6; ++group) {
    unsigned value = 0;
    for (std::size_t k = 0; k < 6; ++k) {
      const std::size_t position = group * 6 + k;  // counted in the padded bit string
      unsigned bit = 0;
      if (position >= lead) {
        const std::size_t i = position - lead;
        bit = (digest[i / 8] >> (7 - i % 8)) & 1U;
      }
      value = value << 1 | bit;
    }
    uid += alphabet[value];
  }
  return uid;
}

}  // namespace tdf
