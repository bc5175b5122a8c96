// Class tev: the server side of a call, from the request to the reply.

#include "call_errors.hh"
#include "crews.hh"
#include "runtime_state.hh"
#include "sizing_pass.hh"

namespace {

// The exception value with which a server answers arguments it could not read.
constexpr tev_integer garbage_arguments =
    -static_cast<tev_integer>(tev_ProtocolException_GarbageArguments);

bool thread_per_request(tevCall call) {
  return call->call.ca_connection && tev_ThreadPerRequest(call->call.ca_connection);
}

void answer_garbage_arguments(tevCall call) {
  tev_Error err = TEV_INIT_NO_ERR;
  tev_cardinal size = tev_BeginSizingException(&call->call, garbage_arguments, &err);
  if (!TEV_ERRNOK(err) && tev_BeginException(&call->call, garbage_arguments, size, &err)) {
    tev_FinishException(&call->call, &err);
  }
  tev::FullPreferSuccess(&err, __FILE__, __LINE__);
  if (TEV_ERRNOK(err)) tev_FreeErrp(&err);
}

}  // namespace

tev_Boolean tev::FinishParameters(tevCall call, void* object) {
  // Arguments that failed to arrive never reach the method. The request stays unread, so that
  // FinishCall answers it with the kernel's protocol exception: GarbageArguments, unless the
  // kernel chose another (a type the server does not serve).
  if (TEV_ERRNOK(call->err)) return tev_FALSE;
  if (!TEV_ON_CALL(call, [&](tev_Error* err) { tev_RequestRead(&call->call, err); })) {
    return tev_FALSE;
  }
  // On a protocol of concurrent requests another member of the connection's crew may read the
  // next one while this one runs. Without threads the connection's handler stays away until the
  // request ends: the handler that is serving would only note the next request for after this
  // one, while a loop run inside the method polled its input over and over.
  if (tevcxx::threaded() && thread_per_request(call)) tevcrews::Crew::hand_on_current();
  if (object) return tev_TRUE;
  answer_garbage_arguments(call);
  return tev_FALSE;
}

tev_Cardinal tev::BeginSizingReply(tevCall call, tev_Boolean exceptions_possible) {
  tev_Cardinal size = 0;
  TEV_ON_CALL(call, [&](tev_Error* err) {
    size = tev_BeginSizingReply(&call->call, exceptions_possible, err);
  });
  tevcxx::begin_sizing_pass(call);
  return size;
}

tev_Boolean tev::BeginReply(tevCall call, tev_Boolean exceptions_possible, tev_Cardinal size) {
  tevcxx::end_sizing_pass(call);
  return TEV_ON_CALL(
      call, [&](tev_Error* err) { tev_BeginReply(&call->call, exceptions_possible, size, err); });
}

tev_Cardinal tev::BeginSizingException(tevCall call, tev_Cardinal exception_index) {
  tev_Cardinal size = 0;
  TEV_ON_CALL(call, [&](tev_Error* err) {
    size = tev_BeginSizingException(&call->call, static_cast<tev_integer>(exception_index), err);
  });
  tevcxx::begin_sizing_pass(call);
  return size;
}

tev_Boolean tev::BeginException(tevCall call, tev_Cardinal exception_index, tev_Cardinal size) {
  tevcxx::end_sizing_pass(call);
  return TEV_ON_CALL(call, [&](tev_Error* err) {
    tev_BeginException(&call->call, static_cast<tev_integer>(exception_index), size, err);
  });
}

tev_Boolean tev::FinishReply(tevCall call) {
  return TEV_ON_CALL(call, [&](tev_Error* err) { tev_FinishReply(&call->call, err); });
}

tev_Boolean tev::FinishException(tevCall call) {
  return TEV_ON_CALL(call, [&](tev_Error* err) { tev_FinishException(&call->call, err); });
}

void tev::NoReply(tevCall call) {
  TEV_ALWAYS_ON_CALL(call, [&](tev_Error* err) { tev_NoReply(&call->call, err); });
}

tev_RcvReqStat tev::ReceiveRequest(tev_Connection connection, tevCall call, tev_Boolean* initted,
                                   tev_Class* type, tev_Method* method,
                                   tev_Cardinal* serial_number) {
  tev_boolean was_initted = tev_FALSE;
  tev_cardinal serial = 0;
  tev_RcvReqStat status = tev_RcvReqStat_noop;
  TEV_ALWAYS_ON_CALL(call, [&](tev_Error* err) {
    status = tev_ReceiveRequest(&call->call, &was_initted, connection, type, method, &serial, err);
  });
  if (initted) *initted = was_initted;
  if (serial_number) *serial_number = serial;
  return status;
}
