// The serving of requests: accept a connection, read a request, run its stub, finish the call.

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "call_errors.hh"
#include "crews.hh"
#include "request_cycle.hh"
#include "runtime_state.hh"
#include "sizing_pass.hh"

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
  tevcxx::end_sizing_pass(call);
  tev_FinishCall(&call->call, &call->err);
  tev::FullPreferSuccess(&call->err, __FILE__, __LINE__);
  if (TEV_ERRNOK(call->err)) tev_FreeErrp(&call->err);
}

// Serves one request of the connection; true when the connection is to be served no more.
// With threads, the stub runs on this thread of the connection's crew: on a protocol of
// concurrent requests it hands the waiting on once the arguments are read.
bool final_service_request(tev_Connection connection) {
  tevServer::DisableRequests(nullptr, connection);
  tevCall_s own_call{};
  tevCall call = &own_call;
  call->err = tev_success_err;

  tev_Boolean initted = tev_FALSE;
  tev_Class type = nullptr;
  tev_Method method = nullptr;
  tev_Cardinal serial = 0;
  tev_RcvReqStat status = tev::ReceiveRequest(connection, call, &initted, &type, &method, &serial);
  if (status == tev_RcvReqStat_request) run_stub(call, method);
  if (initted) {
    finish_request(call);
  } else if (TEV_ERRNOK(call->err)) {
    tev_FreeErrp(&call->err);
  }
  bool quit = status == tev_RcvReqStat_quit;
  if (!quit && call->call.ca_requestsEnabled == 0) tevServer::EnableRequests(call, connection);
  return quit;
}

// Connections of single-threaded serving that closed, to be freed: by their peer's leaving or
// by a protocol that ends a connection after its reply. (With threads the connection's crew
// frees it, once no request of it runs any more.) A
// handler can run nested inside the setting of its own connection's handler (a transport with input
// waiting calls it at once), and the kernel looks at the connection again when that returns, so the
// records are freed by an alarm, from the main loop, once every such frame has returned.
std::vector<tev_Connection> closed_connections;
tev_Alarm closed_alarm = nullptr;

void destroy_closed_connections(void*) {
  std::vector<tev_Connection> closed;
  closed.swap(closed_connections);
  for (tev_Connection connection : closed) tev_DestroyConnection(connection);
}

void destroy_later_if_closed(tev_Connection connection) {
  if (threaded() || !tev_ConnectionClosed(connection)) return;
  for (tev_Connection c : closed_connections)
    if (c == connection) return;
  if (!closed_alarm) closed_alarm = tev_CreateAlarm();
  // Without an alarm the record stays: a small loss, not a fault.
  if (!closed_alarm) return;
  closed_connections.push_back(connection);
  tev_SetAlarm(closed_alarm, tev_FineTime_Now(), destroy_closed_connections, nullptr);
}

void read_service_request(void* argument) {
  auto connection = static_cast<tev_Connection>(argument);
  if (final_service_request(connection)) tev::CloseConnection(connection);
  destroy_later_if_closed(connection);
}

bool serve_connection_turn(tevcrews::Crew& /*crew*/, void* argument) {
  auto connection = static_cast<tev_Connection>(argument);
  return tev_BlockingWaitForInputOnConnection(connection, nullptr) &&
         !final_service_request(connection);
}

// A crew's way of starting a member. The C++ runtime's fork procedure cannot tell that it
// failed, so a member is taken to have started.
bool start_member(void (*proc)(void*), void* argument) {
  fork_thread(proc, argument);
  return true;
}

// Its crew served the connection, so the record is the crew's to free.
void end_served_connection(void* argument) {
  auto connection = static_cast<tev_Connection>(argument);
  tev::CloseConnection(connection);
  tev_DestroyConnection(connection);
}

// Serves the connection on this thread, and on more of them while its requests overlap.
void connection_thread(void* argument) {
  tevcrews::Crew* crew =
      tevcrews::Crew::create(argument, serve_connection_turn, end_served_connection, start_member);
  if (!crew) {
    end_served_connection(argument);
    return;
  }
  crew->serve();
}

// A turn of the port's crew: the thread that accepts a connection serves it, and the crew's
// waiting goes on to another. A transport of datagrams makes a connection of each request, so
// this serves them without a thread started for each.
bool serve_port_turn(tevcrews::Crew& crew, void* argument) {
  auto port = static_cast<tev_Port>(argument);
  if (!tev::WaitForPortConnectionRequest(port)) return false;
  tev_Connection connection = tev::HandleNewConnection(port);
  if (!connection) return true;
  crew.hand_on();
  connection_thread(connection);
  return true;
}

void end_served_port(void* /*port*/) {}

}  // namespace

void port_listener_thread(void* argument) {
  tevcrews::Crew* crew =
      tevcrews::Crew::create(argument, serve_port_turn, end_served_port, start_member);
  if (!crew) {
    std::fputs("tevServer:  no memory to serve a port.\n", stderr);
    return;
  }
  crew->serve();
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
