// The client's side of the HTTP message flow: a request's start and end, and what its reply's
// status line says of the call's result.

#include "http.hh"

#include <cstring>

#include "connection.hh"
#include "raise.hh"

namespace tevk::http::flow {

tev_boolean start_request(tev_Call call, tev_cardinal, tev_Error* err) {
  CallData& d = *data_of(call);
  if (d.state != plain_start && d.state != tunnel_start) return unexpected_state(call, err), false;
  // A request line names its target by instance handle, and a singleton's call sends no target:
  // HTTP has no form for it.
  if (call->ca_introType && call->ca_introType->cl_singleton) return raise(err, codes::no_object);
  d.head = std::strcmp(call->ca_method->me_name, "HEAD") == 0 && d.mode == client_plain;
  if (!write(call, call->ca_method->me_name, err) || !write(call, " ", err)) return false;
  d.state = d.state == plain_start ? plain_object : tunnel_object;
  return true;
}

tev_boolean finish_request(tev_Call call, tev_Message*, tev_Error* err) {
  return finish_message(call, plain_finish_request, plain_read_header, tunnel_arguments,
                        tunnel_read_header, err);
}

tev_ProtocolException interpret_reply(tev_Call call, tev_cardinal* exception_index,
                                      tev_Error* err) {
  CallData& d = *data_of(call);
  clear(err);
  *exception_index = 0;
  if (d.state == plain_interpret_reply) {
    d.state = plain_reply_record;
    return tev_ProtocolException_Success;
  }
  if (d.state != tunnel_interpret_reply) {
    unexpected_state(call, err);
    return tev_ProtocolException_Unknown;
  }
  d.state = tunnel_results;
  if (d.reason == "Protocol_Exception") {
    if (d.status < 1 || d.status > static_cast<int>(tev_ProtocolException_Not))
      return tev_ProtocolException_Unknown;
    return static_cast<tev_ProtocolException>(d.status);
  }
  if (d.reason == "Non_Protocol_Exception") {
    if (d.status < 1 || static_cast<tev_cardinal>(d.status) > call->ca_method->me_exceptionCount)
      return tev_ProtocolException_Unknown;
    *exception_index = static_cast<tev_cardinal>(d.status);
    return tev_ProtocolException_Success;
  }
  // Anything else that answers, a proxy's error page say, is no result of ours.
  return d.status == 200 ? tev_ProtocolException_Success : tev_ProtocolException_Unknown;
}

tev_boolean reply_read(tev_Call call, tev_Error* err) {
  CallData& d = *data_of(call);
  clear(err);
  if (d.state == plain_reply_read)
    d.state = plain_reply_done;
  else if (d.state == tunnel_results)
    d.state = tunnel_reply_done;
  else
    return unexpected_state(call, err), false;
  return true;
}

}  // namespace tevk::http::flow
