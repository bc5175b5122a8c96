#pragma once

#include "tevkern_protocols.h"

namespace tevk {

// Fills the value slots that the four Sun RPC variants share: XDR, every item a multiple of four
// bytes, big-endian.
void fill_xdr_value_slots(tev_Protocol protocol);

}  // namespace tevk
