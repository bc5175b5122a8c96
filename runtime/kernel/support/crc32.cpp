/*
 * Computes a reflected CRC-32 one byte at a time through a table built at compile time.
 */
#include <array>

#include "tevkern_containers.h"

namespace {

constexpr std::array<tev_cardinal, 256> make_table() {
  std::array<tev_cardinal, 256> table{};
  for (tev_cardinal n = 0; n < 256; ++n) {
    tev_cardinal c = n;
    for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}

constexpr auto table = make_table();
static_assert(table[1] == 0x77073096u);

}  // namespace

extern "C" {

// Inverts nothing, so passing one result as the next accumulator continues the checksum across
// split data.
tev_cardinal _tev_CRC32WithAccum(const void* bytes, size_t length, tev_cardinal accumulator) {
  const auto* p = static_cast<const unsigned char*>(bytes);
  for (size_t i = 0; i < length; ++i)
    accumulator = table[(accumulator ^ p[i]) & 0xFF] ^ (accumulator >> 8);
  return accumulator;
}

// The final value is not inverted: empty input returns 0xFFFFFFFF.
tev_cardinal _tev_CRC32(const void* bytes, size_t length) {
  return _tev_CRC32WithAccum(bytes, length, 0xFFFFFFFFu);
}

}  // extern "C"
