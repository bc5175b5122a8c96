// Message steps shared by the protocols over boundaried transports.

#include "message_steps.hh"

#include <utility>

#include "calls.hh"
#include "connection.hh"
#include "raise.hh"
#include "transport_io.hh"

namespace tevk::message_steps {

tev_boolean init_call(tev_Call call, tev_Error* err) {
  call->ca_transport = call->ca_connection->co_transport;
  clear(err);
  return true;
}

bool begin_output(tev_Call call, tev_Error* err) {
  tev_Transport t = call->ca_transport;
  if (t->tr_class->tc_begin_message(t, false, err) == tev_ReadHeaderResult_Success) return true;
  if (!TEV_ERRNOK(*err)) raise(err, comm_failure::no_message_begun);
  return false;
}

tev_boolean end_input(tev_Call call, tev_Error* err) {
  tev_Transport t = call->ca_transport;
  return t->tr_class->tc_end_message(t, false, nullptr, err);
}

tev_boolean discard_input(tev_Call call, tev_Error* err) {
  if (end_input(call, err)) return true;
  if (err->type == tev_ErrorType_internal &&
      err->members.internal.minor == internal::unread_bytes_dropped.minor) {
    clear(err);
    return true;
  }
  return false;
}

tev_boolean discard_output(tev_Call call, tev_Error* err) {
  return drop_output_message(call->ca_transport, err);
}

void resume_parked(tev_Call call, tev_Transport parked) {
  call->ca_prdata = parked;
  call->ca_transport = parked;
}

tev_boolean finish_reply(tev_Call call, tev_Error* err) {
  tev_Transport t = call->ca_transport;
  tev_Message sent{};
  if (!t->tr_class->tc_end_message(t, true, &sent, err)) return false;
  // Only an unreliable transport hands the sent reply out: the port keeps it for resends.
  return !sent.bytes || _tev_CacheCall(call, &sent, err);
}

tev_boolean close_parked(tev_Call call, const char* clue, tev_Error* err) {
  clear(err);
  auto* parked = static_cast<tev_Transport>(std::exchange(call->ca_prdata, nullptr));
  if (!parked) return true;
  call->ca_transport = call->ca_connection ? call->ca_connection->co_transport : nullptr;
  tev_integer fds = 0;
  const bool closed = parked->tr_class->tc_close(parked, &fds, err);
  _tev_Assert(fds == 0, clue);
  return closed;
}

tev_boolean finish_call(tev_Call call, tev_Error* err) {
  return close_parked(call, "FinishCall: a parked reply freed descriptors", err);
}

tev_cardinal no_reply_header_size(tev_Call, tev_boolean, tev_Error* err) {
  clear(err);
  return 0;
}

tev_cardinal no_exception_header_size(tev_Call, tev_cardinal, tev_ProtocolException,
                                      tev_Error* err) {
  clear(err);
  return 0;
}

}  // namespace tevk::message_steps
