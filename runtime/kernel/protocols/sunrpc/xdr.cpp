// XDR: the value encoding of the Sun RPC protocol.

#include "xdr.hh"

#include "object_ids.hh"
#include "value_slots.hh"

namespace tevk {
namespace {

// A request's target has its instance handle read into a room on the stack.
void input_object_id(tev_Call call, tev_Object* object, tev_boolean discriminator,
                     tev_Class static_type, tev_Error* err) {
  input_object_id_through(&ValueSlots<Xdr>::input_string_in, call, object, discriminator,
                          static_type, err);
}

}  // namespace

void fill_xdr_value_slots(tev_Protocol protocol) {
  fill_value_slots<Xdr>(protocol);
  protocol->pr_output_object_id = generic_output_object_id;
  protocol->pr_input_object_id = input_object_id;
  protocol->pr_size_of_object_id = generic_size_of_object_id;
}

}  // namespace tevk
