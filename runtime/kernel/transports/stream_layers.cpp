// What the call machinery asks of the layers of a stream transport: abandoning an output
// message or sending the bytes it keeps by reference, waiting for input on the socket without
// touching the transport's buffers, and ending the waits of threads before the transport is
// closed.

#include "inmem.hh"
#include "platform_socket.h"
#include "raise.hh"
#include "record_marking.hh"
#include "tcp.hh"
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

bool send_borrowed_output(tev_Transport t, tev_Error* err) {
  return send_held_record_output(t, err);
}

int stream_descriptor(tev_Transport t) {
  tev_Transport lower = record_lower(t);
  return tcp_descriptor(lower ? lower : t);
}

bool input_waiting(tev_Transport t) {
  tev_Transport lower = record_lower(t);
  return record_input_waiting(t) || tcp_input_waiting(lower ? lower : t);
}

bool let_next_read_wait(tev_Transport t) {
  tev_Transport lower = record_lower(t);
  return tcp_let_next_read_wait(lower ? lower : t);
}

void shut_input(tev_Transport t) {
  if (is_udp_transport(t)) {
    shut_udp_input(t);
  } else if (is_inmem_transport(t)) {
    shut_inmem_input(t);
  } else if (const int fd = stream_descriptor(t); fd >= 0) {
    (void)plat::shut_socket_input(fd);
  }
}

}  // namespace tevk
