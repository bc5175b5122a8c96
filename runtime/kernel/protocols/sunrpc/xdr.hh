#pragma once

#include "value_slots.hh"

namespace tevk {

struct Xdr : BigEndian {
  // Every scalar below 32 bits takes a whole word: signed kinds sign-extended, the others
  // zero-extended.
  using Boolean = uint32_t;
  using Integer = int32_t;
  using Cardinal = uint32_t;
  using ShortInteger = int32_t;
  using ShortCardinal = uint32_t;
  using Byte = uint32_t;
  using Count = uint32_t;
  using Discriminant = uint32_t;
  static constexpr size_t padding = 4;
};

// Fills the value slots that the four Sun RPC variants share: XDR, every item a multiple of four
// bytes, big-endian.
void fill_xdr_value_slots(tev_Protocol protocol);

}  // namespace tevk
