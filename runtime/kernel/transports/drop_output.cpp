// Abandoning an output message: dropped while none of it has left, else the connection must go.

#include "inmem.hh"
#include "raise.hh"
#include "record_marking.hh"
#include "transport_io.hh"
#include "udp.hh"

namespace tevk {

bool drop_output_message(tev_Transport t, tev_Error* err) {
  clear(err);
  if (is_udp_transport(t)) {
    if (drop_udp_output(t)) return true;
  } else if (is_inmem_transport(t) ? drop_inmem_output(t) : drop_record_output(t)) {
    return true;
  }
  return raise(err, comm_failure::output_abandoned);
}

}  // namespace tevk
