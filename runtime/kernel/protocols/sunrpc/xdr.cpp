// XDR: the value encoding of the Sun RPC protocol.

#include "xdr.hh"

#include "object_ids.hh"
#include "value_slots.hh"

namespace tevk {

void fill_xdr_value_slots(tev_Protocol protocol) {
  fill_value_slots<Xdr>(protocol);
  protocol->pr_output_object_id = generic_output_object_id;
  protocol->pr_input_object_id = generic_input_object_id;
  protocol->pr_size_of_object_id = generic_size_of_object_id;
}

}  // namespace tevk
