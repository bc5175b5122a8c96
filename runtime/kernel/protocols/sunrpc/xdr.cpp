// XDR: the value encoding of the Sun RPC protocol.

#include "xdr.hh"

#include "value_slots.hh"

namespace tevk {

void fill_xdr_value_slots(tev_Protocol protocol) {
  fill_value_slots<Xdr>(protocol);
}

}  // namespace tevk
