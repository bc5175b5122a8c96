// The serving of requests: accept a connection, read a request, run its stub, finish the call.

#include <cstdio>
#include <cstdlib>
#include <new>

#include "call_errors.hh"
#include "request_cycle.hh"
#include "runtime_state.hh"

namespace tevcxx {
namespace {

void read_service_request(void* connection);

const char* server_id_of(tev_Connection connection) {
  tev_Server server = tev_ServerOfConnection(connection);
  return server ? tev_IDOfServer(server) : "?";
}

void run_stub(tevCall call, tev_Method method) {
  tev_StubProc stub = tev_GetMethodStubProc(method);
  _tev_Assert(stub != nullptr, "tevsrvr:FinalServiceRequest");
  // Generated C++ code installs its stubs through tev_SetMethodStubProc; any other stub in the
  // slot is C code's, whose arguments differ, and this server has no method to run.
  if (stub != method->me_installedStub) {
    call->call.ca_pe = tev_ProtocolException_NoSuchMethodOnClass;
    return;
  }
  // Stubs of generated C++ code take the runtime's call record, of which the kernel's is the
  // first member.
  reinterpret_cast<void (*)(tevCall)>(stub)(call);
}

void finish_request(tevCall call) {
  tev_FinishCall(&call->call, &call->err);
  tev::FullPreferSuccess(&call->err, __FILE__, __LINE__);
  if (TEV_ERRNOK(call->err)) tev_FreeErrp(&call->err);
}

struct RequestThread {
  tevCall_s call;
  tev_Method method;
};

// A request of a thread-per-request connection, which owns its call record from now on.
void run_request_thread(void* argument) {
  auto* request = static_cast<RequestThread*>(argument);
  run_stub(&request->call, request->method);
  finish_request(&request->call);
  delete request;
}

// Serves one request of the connection; true when the connection is to be served no more.
bool final_service_request(tev_Connection connection) {
  tevServer::DisableRequests(nullptr, connection);
  bool own_thread = threaded() && tev_ThreadPerRequest(connection);
  RequestThread local{};
  RequestThread* request = own_thread ? new (std::nothrow) RequestThread{} : &local;
  if (!request) {
    tev::CloseConnection(connection);
    return true;
  }
  tevCall call = &request->call;
  call->err = tev_success_err;

  tev_Boolean initted = tev_FALSE;
  tev_Class type = nullptr;
  tev_Cardinal serial = 0;
  tev_RcvReqStat status =
      tev::ReceiveRequest(connection, call, &initted, &type, &request->method, &serial);
  if (status == tev_RcvReqStat_request && own_thread) {
    fork_thread(run_request_thread, request);
    return false;
  }
  if (status == tev_RcvReqStat_request) run_stub(call, request->method);
  if (initted) {
    finish_request(call);
  } else if (TEV_ERRNOK(call->err)) {
    tev_FreeErrp(&call->err);
  }
  bool quit = status == tev_RcvReqStat_quit;
  if (!quit && call->call.ca_requestsEnabled == 0) tevServer::EnableRequests(call, connection);
  if (request != &local) delete request;
  return quit;
}

void read_service_request(void* argument) {
  auto connection = static_cast<tev_Connection>(argument);
  if (!final_service_request(connection)) return;
  // The peer has gone and the handler is off, so nothing refers to the record but this
  // runtime, which accepted it. With threads a request of the connection may still be running
  // on a thread of its own, so the record is left alone.
  if (threaded()) return;
  tev::CloseConnection(connection);
  tev_DestroyConnection(connection);
}

void connection_thread(void* argument) {
  auto connection = static_cast<tev_Connection>(argument);
  while (tev_BlockingWaitForInputOnConnection(connection, nullptr) &&
         !final_service_request(connection)) {
  }
  // This thread served the connection, so the record is this thread's to free.
  tev::CloseConnection(connection);
  tev_DestroyConnection(connection);
}

}  // namespace

void port_listener_thread(void* argument) {
  auto port = static_cast<tev_Port>(argument);
  while (tev::WaitForPortConnectionRequest(port)) {
    tev_Connection connection = tev::HandleNewConnection(port);
    if (connection) fork_thread(connection_thread, connection);
  }
}

void pass_new_connections(void*) {
  for (;;) {
    tev_Error err = TEV_INIT_NO_ERR;
    tev_Connection connection = tev_OtherNewConnection(&err);
    TEV_MUST_BE_SUCCESS(err);
    if (connection) fork_thread(monitor_outgoing_connection, connection);
  }
}

void monitor_outgoing_connection(void* argument) {
  auto connection = static_cast<tev_Connection>(argument);
  tev_Error err = TEV_INIT_NO_ERR;
  tev_OutgoingConnectionThreadProc(connection, &err);
  TEV_MUST_BE_SUCCESS(err);
  // The watcher owns the connection once it has closed.
  tev_DestroyConnection(connection);
}

}  // namespace tevcxx

void tevServer::ReadConnectionRequest(void* argument) {
  auto port = static_cast<tev_Port>(argument);
  tev_Connection connection = tev::HandleNewConnection(port);
  if (!connection) {
    std::fputs("tevServer::ReadConnectionRequest:  Error:  Unable to accept incoming connection.\n",
               stderr);
    return;
  }
  tev_Error err = TEV_INIT_NO_ERR;
  tev_SetConnectionInputHandler(connection, tevcxx::read_service_request, connection, &err);
  TEV_MUST_BE_SUCCESS(err);
}

tev_Boolean tevServer::EnableRequests(tevCall call, tev_Connection connection) {
  if (tevcxx::threaded()) return tev_TRUE;
  tev_Error local = TEV_INIT_NO_ERR;
  tev_Error* err = call && !TEV_ERRNOK(call->err) ? &call->err : &local;
  tev_boolean enabled =
      tev_SetConnectionInputHandler(connection, tevcxx::read_service_request, connection, err);
  tev::FullPreferSuccess(err, __FILE__, __LINE__);
  if (TEV_ERRNOK(local)) tev_FreeErrp(&local);
  if (!enabled) {
    std::fprintf(stderr, "tevServer:  Can't register ReadServiceRequest on conn %p server %s!\n",
                 static_cast<void*>(connection), tevcxx::server_id_of(connection));
  } else if (call) {
    call->call.ca_requestsEnabled = 1;
  }
  return enabled;
}

tev_Boolean tevServer::DisableRequests(tevCall call, tev_Connection connection) {
  if (tevcxx::threaded()) return tev_TRUE;
  tev_Error local = TEV_INIT_NO_ERR;
  tev_Error* err = call && !TEV_ERRNOK(call->err) ? &call->err : &local;
  tev_boolean disabled = tev_ClearConnectionInputHandler(connection, err);
  tev::FullPreferSuccess(err, __FILE__, __LINE__);
  if (TEV_ERRNOK(local)) tev_FreeErrp(&local);
  if (!disabled) {
    std::fprintf(stderr,
                 "tevServer:  bug detected when unregistering input source for conn %p server "
                 "%s!\n",
                 static_cast<void*>(connection), tevcxx::server_id_of(connection));
  } else if (call) {
    call->call.ca_requestsEnabled = 0;
  }
  return disabled;
}
