// The serving of requests: accept a connection, read a request, run its stub, finish the call.

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <new>
#include <vector>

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

// The requests of a connection that still run on threads of their own: the connection's
// record stays until the last has finished.
class Running {
 public:
  void start() {
    std::lock_guard<std::mutex> held(mutex_);
    ++count_;
  }
  // Notifies with the mutex held: the waiter may destroy this as soon as the count is 0.
  void finish() {
    std::lock_guard<std::mutex> held(mutex_);
    if (--count_ == 0) idle_.notify_one();
  }
  void wait_until_idle() {
    std::unique_lock<std::mutex> held(mutex_);
    idle_.wait(held, [this] { return count_ == 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable idle_;
  int count_ = 0;
};

struct RequestThread {
  tevCall_s call;
  tev_Method method;
  Running* running;
};

// A request of a thread-per-request connection, which owns its call record from now on.
void run_request_thread(void* argument) {
  auto* request = static_cast<RequestThread*>(argument);
  run_stub(&request->call, request->method);
  finish_request(&request->call);
  Running* running = request->running;
  delete request;
  if (running) running->finish();
}

// Serves one request of the connection; true when the connection is to be served no more.
bool final_service_request(tev_Connection connection, Running* running = nullptr) {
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
    request->running = running;
    if (running) running->start();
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

// Connections of single-threaded serving that closed, to be freed: by their peer's leaving or
// by a protocol that ends a connection after its reply. (With threads a request of a local
// connection may still be running on a thread of its own, so such a record is left alone.) A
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

void connection_thread(void* argument) {
  auto connection = static_cast<tev_Connection>(argument);
  Running running;
  while (tev_BlockingWaitForInputOnConnection(connection, nullptr) &&
         !final_service_request(connection, &running)) {
  }
  // This thread served the connection, so the record is this thread's to free, once no request
  // of it runs any more.
  running.wait_until_idle();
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
