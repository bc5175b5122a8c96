// True servers with their ports, and serving their requests: port and connection handlers on the
// main loop, or crews of threads that take turns at a port and at each connection.

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "crews.hh"
#include "objects.hh"
#include "servers.hh"
#include "threads.hh"

namespace {

const char* error_name(const tev_Error& err) {
  return TEV_ERRNOK(err) ? tev_GetErrorTypeDetails(err.type)->name : "SUCCESS";
}

const char* server_id_of(tev_Connection connection) {
  return tev_IDOfServer(tev_ServerOfConnection(connection));
}

void read_service_request(void* connection);

// The ports this runtime serves, with the connections each accepted that are not yet freed. The
// kernel takes a closed port off its server but leaves the record to whoever serves it: a closed
// server's port is freed here once its listener has let it go and its last connection is freed.
struct ServedPort {
  tev_Port port;
  tev_Server server;
  int connections = 0;
  bool listening = false;  // a listener thread still waits at it
  bool server_closed = false;
};

struct ServedPorts {
  std::mutex lock;
  std::vector<ServedPort*> ports;
  std::unordered_map<tev_Connection, ServedPort*> connections;
};

ServedPorts& served() {
  static auto* ports = new ServedPorts;  // serving threads may still end during exit
  return *ports;
}

// Takes the port's record out when nothing serves the port any more; the caller destroys the
// port once the lock is given up. Called with the lock held.
tev_Port take_if_done(ServedPort* record) {
  if (!record->server_closed || record->listening || record->connections > 0) return nullptr;
  auto& ports = served().ports;
  ports.erase(std::remove(ports.begin(), ports.end(), record), ports.end());
  tev_Port port = record->port;
  delete record;
  return port;
}

void destroy_port(tev_Port port) {
  if (port) tev_DestroyPort(port);
}

void note_served_port(tev_Port port, tev_Server server, bool listening) {
  auto* record = new ServedPort{port, server};
  record->listening = listening;
  const std::lock_guard<std::mutex> held(served().lock);
  served().ports.push_back(record);
}

ServedPort* record_of(tev_Port port) {
  for (ServedPort* record : served().ports)
    if (record->port == port) return record;
  return nullptr;
}

void forget_served_port(tev_Port port) {
  const std::lock_guard<std::mutex> held(served().lock);
  ServedPort* record = record_of(port);
  auto& ports = served().ports;
  ports.erase(std::remove(ports.begin(), ports.end(), record), ports.end());
  delete record;
}

void note_accepted(tev_Port port, tev_Connection connection) {
  const std::lock_guard<std::mutex> held(served().lock);
  ServedPort* record = record_of(port);
  if (!record) return;
  ++record->connections;
  served().connections[connection] = record;
}

// Frees the connection's record, and its port's when that was the last thing serving it.
void destroy_served_connection(tev_Connection connection) {
  tev_Port done = nullptr;
  {
    const std::lock_guard<std::mutex> held(served().lock);
    auto found = served().connections.find(connection);
    if (found != served().connections.end()) {
      ServedPort* record = found->second;
      served().connections.erase(found);
      --record->connections;
      done = take_if_done(record);
    }
  }
  tev_DestroyConnection(connection);
  destroy_port(done);
}

void end_listening(tev_Port port) {
  tev_Port done = nullptr;
  {
    const std::lock_guard<std::mutex> held(served().lock);
    if (ServedPort* record = record_of(port)) {
      record->listening = false;
      done = take_if_done(record);
    }
  }
  destroy_port(done);
}

void destroy_later_if_closed(tev_Connection connection);

// After the server's banking: its ports are freed once nothing serves them. Without threads the
// connections that banking closed get no more input, so they are freed from here, later, as
// their handlers would have.
void release_ports_of(tev_Server server) {
  std::vector<tev_Port> done;
  std::vector<tev_Connection> closed;
  {
    const std::lock_guard<std::mutex> held(served().lock);
    for (auto& [connection, record] : served().connections)
      if (record->server == server) closed.push_back(connection);
    const std::vector<ServedPort*> ports = served().ports;
    for (ServedPort* record : ports) {
      if (record->server != server) continue;
      record->server_closed = true;
      if (tev_Port port = take_if_done(record)) done.push_back(port);
    }
  }
  for (tev_Connection connection : closed) destroy_later_if_closed(connection);
  for (tev_Port port : done) destroy_port(port);
}

// A failure of the serving handlers: on standard output while serving is traced, otherwise as a
// diagnostic.
TEV_PRINTF_FORMAT(1, 2) void report_handler_failure(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (tevc::tracing_service())
    std::fputs(text, stdout);
  else
    tev_DebugPrintf("%s", text);
}

// True stubs take the call and an error to finish it with; the kernel stores them untyped.
void run_stub(tev_Method method, tev_Call call) {
  using TrueStub = void (*)(tev_Call, tev_Error*);
  tev_Error err = TEV_INIT_NO_ERR;
  // Generated C code stores its stubs in the slot itself; one that tev_SetMethodStubProc put
  // there is C++ code's, whose arguments differ, and this server has no method to run.
  if (method->me_stubproc == method->me_installedStub) {
    call->ca_pe = tev_ProtocolException_NoSuchMethodOnClass;
    _TEV_C_FinishServingCall(call, &err);  // and the connection has its handler back
    return;
  }
  reinterpret_cast<TrueStub>(reinterpret_cast<void (*)()>(method->me_stubproc))(call, &err);
  // The stub has finished the call and freed what the error held: a client that hung up before
  // its reply is no fault of this process.
}

bool enable_requests(tev_Connection connection, tev_Call call) {
  call->ca_requestsEnabled = 1;
  tev_Error err = TEV_INIT_NO_ERR;
  const bool ok = tev_SetConnectionInputHandler(connection, read_service_request, connection, &err);
  if (!ok) {
    report_handler_failure(
        "tev:  Can't register request handler for conn %p server %s!\nError = %s\n",
        static_cast<void*>(connection), server_id_of(connection), error_name(err));
    tev_FreeErrp(&err);
  } else if (tevc::tracing_service()) {
    std::printf("Connection %p server %s awaiting requests.\n", static_cast<void*>(connection),
                server_id_of(connection));
  }
  return ok;
}

void disable_requests(tev_Connection connection, tev_Call call) {
  call->ca_requestsEnabled = 0;
  tev_Error err = TEV_INIT_NO_ERR;
  if (!tev_ClearConnectionInputHandler(connection, &err)) {
    report_handler_failure(
        "tev:  failure (%s) detected when unregistering request handler for conn %p server %s!\n",
        error_name(err), static_cast<void*>(connection), server_id_of(connection));
    tev_FreeErrp(&err);
  } else if (tevc::tracing_service()) {
    std::printf("Connection %p server %s not awaiting requests.\n", static_cast<void*>(connection),
                server_id_of(connection));
  }
}

void trace_received(tev_RcvReqStat status, bool initted, const tev_Error& err, tev_cardinal sn,
                    tev_Method method, tev_Class type) {
  if (!tevc::tracing_service()) return;
  if (status == tev_RcvReqStat_request) {
    std::printf("Received request SN %lu, method \"%s\" of class \"%s\"\n",
                static_cast<unsigned long>(sn), method->me_name, type->cl_name);
    return;
  }
  std::printf("ReceiveRequest => %s, *initted = %s, *err = %s\n",
              status == tev_RcvReqStat_noop   ? "noop"
              : status == tev_RcvReqStat_quit ? "quit"
                                              : "invalid result code",
              initted ? "T" : "F", error_name(err));
}

// Serves one request of the connection; true when the connection should stop being served.
// With threads, the stub runs on this thread of the connection's crew: on a protocol of
// concurrent requests it hands the reading on once the arguments are read.
bool final_service_request(tev_Connection connection, bool from_handler) {
  if (tevc::tracing_service())
    std::printf("Activity on connection %p:  ", static_cast<void*>(connection));
  tev_Call_s own_call{};
  tev_Call call = &own_call;
  if (from_handler) disable_requests(connection, call);

  tev_boolean initted = tev_FALSE;
  tev_Class type = nullptr;
  tev_Method method = nullptr;
  tev_cardinal sn = 0;
  tev_Error err = TEV_INIT_NO_ERR;
  const tev_RcvReqStat status =
      tev_ReceiveRequest(call, &initted, connection, &type, &method, &sn, &err);
  trace_received(status, initted, err, sn, method, type);

  if (status == tev_RcvReqStat_request) {
    // The stub finishes the call itself, and gives the connection its handler back.
    run_stub(method, call);
    return false;
  }
  if (initted) tev_FinishCall(call, &err);
  if (TEV_ERRNOK(err)) {
    tev_DebugPrintf("_TEV_C_FinalServiceRequest Warning: error %s from %s line %d\n",
                    error_name(err), err.file ? err.file : "", err.line);
    tev_FreeErrp(&err);
  }
  if (status == tev_RcvReqStat_quit) return true;
  if (from_handler) enable_requests(connection, call);
  return false;
}

// Closed connections of single-threaded serving, to be freed. A handler can run nested inside
// the setting of its own connection's handler (a transport with input waiting calls it at once),
// so the records are freed by an alarm, from the main loop, once every such frame has returned.
struct ClosedConnection {
  tev_Connection connection;
  ClosedConnection* next;
};
ClosedConnection* closed_connections = nullptr;
tev_Alarm closed_alarm = nullptr;

void destroy_closed_connections(void*) {
  while (ClosedConnection* closed = closed_connections) {
    closed_connections = closed->next;
    destroy_served_connection(closed->connection);
    tev_free(closed);
  }
}

// Nothing serves a closed connection any more; its record is this runtime's to free.
void destroy_later_if_closed(tev_Connection connection) {
  if (tevc::threaded() || !tev_ConnectionClosed(connection)) return;
  for (ClosedConnection* c = closed_connections; c; c = c->next)
    if (c->connection == connection) return;
  if (!closed_alarm) closed_alarm = tev_CreateAlarm();
  auto* closed = static_cast<ClosedConnection*>(tev_malloc(sizeof(ClosedConnection)));
  if (!closed_alarm || !closed) {
    tev_free(closed);  // the record stays: a small loss, not a fault
    return;
  }
  *closed = {connection, closed_connections};
  closed_connections = closed;
  tev_SetAlarm(closed_alarm, tev_FineTime_Now(), destroy_closed_connections, nullptr);
}

// The connection whose requests this thread's handler serves, and whether more input came in
// place meanwhile. Enabling requests at the end of one runs the handler at once while the next is
// already buffered; served there, a peer's pipelined requests would nest one call frame each,
// until the stack ran out. The handler that is serving takes them in turn instead.
struct Serving {
  tev_Connection connection = nullptr;
  bool again = false;
};
thread_local Serving serving;

void read_service_request(void* argument) {
  auto* connection = static_cast<tev_Connection>(argument);
  Serving& here = serving;  // the thread's record, looked up once
  if (here.connection == connection) {
    here.again = true;
    return;
  }
  const Serving outer = std::exchange(here, Serving{connection, false});
  bool ended = false;
  do {
    here.again = false;
    ended = final_service_request(connection, true);
  } while (!ended && here.again);
  here = outer;
  // A request that ended without a stub (a message that was no request, one that could not be
  // read) can also have closed the connection.
  if (ended) tev_CloseConnection(connection);
  destroy_later_if_closed(connection);
}

bool serve_connection_turn(tevcrews::Crew& /*crew*/, void* argument) {
  auto* connection = static_cast<tev_Connection>(argument);
  return tev_BlockingWaitForInputOnConnection(connection, nullptr) &&
         !final_service_request(connection, false);
}

void end_served_connection(void* argument) {
  auto* connection = static_cast<tev_Connection>(argument);
  if (tevc::tracing_service())
    tev_DebugPrintf("Connection %p no longer waiting for requests.\n",
                    static_cast<void*>(connection));
  tev_CloseConnection(connection);
  destroy_served_connection(connection);  // its crew served it, so it is the crew's
}

// Serves the connection on this thread, and on more of them while its requests overlap.
void serve_connection_with_crew(tev_Connection connection) {
  tevcrews::Crew* crew = tevcrews::Crew::create(connection, serve_connection_turn,
                                                end_served_connection, tevc::try_fork_thread);
  if (!crew) {
    end_served_connection(connection);
    return;
  }
  crew->serve();
}

void connection_thread(void* argument) {
  serve_connection_with_crew(static_cast<tev_Connection>(argument));
}

// A connection that no thread can serve is closed at once: its client finds it so, and the
// port goes on accepting others.
void refuse_connection(tev_Connection connection) {
  tev_DebugPrintf("tev:  no thread to serve connection %p of server %s; it is closed.\n",
                  static_cast<void*>(connection), server_id_of(connection));
  tev_CloseConnection(connection);
  destroy_served_connection(connection);
}

void read_connection_request(void* argument) {
  auto* port = static_cast<tev_Port>(argument);
  if (tevc::tracing_service())
    std::printf("Port %p handling connection request.\n", static_cast<void*>(port));
  tev_boolean closed = tev_FALSE;
  tev_Connection connection = tev_HandleNewConnection(port, &closed);
  if (closed) {
    tev_DebugPrintf("Port %p closed.\n", static_cast<void*>(port));
  } else if (!connection) {
    if (tevc::tracing_service())
      std::printf("Port %p connection request declined.\n", static_cast<void*>(port));
    return;
  }
  note_accepted(port, connection);
  if (tevc::threaded()) {
    // The local port keeps its handler with threads too, but the main loop then serves only
    // alarms: its connections are served by threads of their own.
    if (!tevc::try_fork_thread(connection_thread, connection)) refuse_connection(connection);
  } else {
    tev_Call_s call{};
    enable_requests(connection, &call);
  }
}

// A turn of the port's crew: the thread that accepts a connection serves it, and its crew's
// waiting goes on to another. A transport of datagrams makes a connection of each request, so
// this serves them without a thread started for each.
bool serve_port_turn(tevcrews::Crew& crew, void* argument) {
  auto* port = static_cast<tev_Port>(argument);
  if (tevc::tracing_service())
    tev_DebugPrintf("Port %p waiting for connection request.\n", static_cast<void*>(port));
  tev_WaitForPortConnectionRequest(port);
  tev_boolean closed = tev_FALSE;
  tev_Connection connection = tev_HandleNewConnection(port, &closed);
  if (closed) return false;
  if (!connection) {
    if (tevc::tracing_service())
      tev_DebugPrintf("Port %p connection request declined.\n", static_cast<void*>(port));
    return true;
  }
  note_accepted(port, connection);
  // This thread serves the connection, once another has taken the port's waiting.
  if (!crew.hand_on()) {
    refuse_connection(connection);
    return true;
  }
  serve_connection_with_crew(connection);
  return true;
}

void end_served_port(void* argument) {
  if (tevc::tracing_service())
    tev_DebugPrintf("Port %p no longer waiting for connection requests.\n", argument);
  end_listening(static_cast<tev_Port>(argument));
}

void port_listener_thread(void* argument) {
  tevcrews::Crew* crew =
      tevcrews::Crew::create(argument, serve_port_turn, end_served_port, tevc::try_fork_thread);
  if (!crew) {
    tev_DebugPrintf("tev:  no memory to serve port %p.\n", argument);
    end_listening(static_cast<tev_Port>(argument));
    return;
  }
  crew->serve();
}

// The port's connections get served: by a listener thread, or by the main loop's handler.
bool serve_port(tev_Server server, tev_Port port, bool listener_thread, tev_Error* err) {
  if (listener_thread) {
    note_served_port(port, server, true);
    tevc::fork_thread(port_listener_thread, port);
    return true;
  }
  // Noted first: a transport with a request waiting runs the handler at once.
  note_served_port(port, server, false);
  if (tev_SetConnectionRequestHandler(port, read_connection_request, port, err)) return true;
  forget_served_port(port);
  return false;
}

char default_protocol[] = "sunrpc";
char default_record_marking[] = "sunrpcrm";
char default_tcp[] = "tcp_0_0";
char* default_tinfo[] = {default_record_marking, default_tcp, nullptr};
char local_inmem[] = "inmem_";
char* local_tinfo[] = {local_inmem, nullptr};

void open_local_port(tev_Server server, const char* id, tev_Passport passport) {
  tev_Error err = TEV_INIT_NO_ERR;
  tev_Port port = tev_CreatePort(server, default_protocol, local_tinfo, passport, &err);
  if (!port) {
    tev_DebugPrintf("tev:  Error <%s> creating local port (protocol=\"%s\", tinfo=\"%s\")\n",
                    error_name(err), default_protocol, local_inmem);
    tev_FreeErrp(&err);
    return;
  }
  // The local port keeps its handler in both modes: its transport hands each request over at
  // once, to the handler, whatever the mode.
  if (!serve_port(server, port, false, &err)) {
    tev_DebugPrintf(
        "tev:  Can't register connection request handler for local port of new server;\n");
    tev_DebugPrintf("sid=%s, k-err=%s\n", id, error_name(err));
    tev_FreeErrp(&err);
  }
}

tev_Server default_server_made = nullptr;

}  // namespace

namespace tevc {

void release_served_ports(tev_Server server) {
  release_ports_of(server);
}

tev_Server default_server() {
  if (!default_server_made) {
    default_server_made =
        TEV_C_InitializeServer(nullptr, nullptr, nullptr, nullptr, nullptr, tev_TRUE);
    if (!default_server_made) {
      tev_DebugPrintf("tev:  Error:  Couldn't create default server.\n");
      std::exit(1);
    }
  }
  return default_server_made;
}

}  // namespace tevc

extern "C" {

TEV_EXPORT tev_Server TEV_C_InitializeServer(const char* id, TEV_C_ObjectTable* table,
                                             const char* pinfo, tev_TransportInfo tinfo,
                                             tev_Passport passport, tev_boolean setDefaultPort) {
  const bool want_port = pinfo || tinfo || setDefaultPort;
  if (!pinfo) pinfo = default_protocol;
  if (!tinfo) tinfo = default_tinfo;
  tevc::mark_started();

  char* server_id = id ? TEV_C_Strdup(id) : tev_InventID();
  if (!server_id) {
    tev_DebugPrintf("tev:  Unable to allocate for copy of server ID \"%s\"\n",
                    id ? id : "(unknown gensymed ID)");
    std::exit(1);
  }
  tev_Server server =
      tev_CreateTrueServer(server_id, table ? table->kernelTable : nullptr, tevc::language_index());
  if (!server) {
    tev_DebugPrintf("tev:  Couldn't create true server from (\"%s\", %p).\n", server_id,
                    static_cast<void*>(table));
    std::exit(1);
  }

  if (want_port) {
    tev_Error err = TEV_INIT_NO_ERR;
    tev_Port port = tev_CreatePort(server, pinfo, tinfo, passport, &err);
    if (!port) {
      tev_DebugPrintf("tev:  Error <%s> opening port with protocol = \"%s\" and transport =",
                      error_name(err), pinfo);
      for (char** element = tinfo; *element; ++element) tev_DebugPrintf(" \"%s\"", *element);
      tev_DebugPrintf(".\n");
      tev_FreeErrp(&err);
      tev_BankServer(server);
      return nullptr;
    }
    if (setDefaultPort) tev_SetServerDefaultPort(server, port);
    if (!serve_port(server, port, tevc::threaded(), &err)) {
      tev_DebugPrintf("tev:  Can't register connection request handler for new server;\n");
      tev_DebugPrintf("sid=%s, k-err=%s\n", server_id, error_name(err));
      tev_FreeErrp(&err);
      tev_BankServer(server);
      return nullptr;
    }
  }
  open_local_port(server, server_id, passport);
  return server;
}

TEV_EXPORT tev_boolean _TEV_C_FinishParameters(tev_Call call, TEV_C_OBJECT object, tev_Error* err) {
  // A target without a C object cannot be called; the request is answered as garbled.
  if (!object) {
    call->ca_pe = tev_ProtocolException_GarbageArguments;
    return tev_FALSE;
  }
  const tev_boolean read = tev_RequestRead(call, err);
  // On a protocol of concurrent requests another thread of the crew may read the next one while
  // this one runs. Without threads the connection's handler stays away until the request ends:
  // the handler that is serving would only note the next request for after this one, while a
  // loop run inside the method polled its input over and over.
  if (read && tevc::threaded() && tev_ThreadPerRequest(tev_ConnectionOfCall(call)))
    tevcrews::Crew::hand_on_current();
  return read;
}

TEV_EXPORT tev_boolean _TEV_C_BeginReply(tev_Call call, tev_boolean exceptionsPossible,
                                         tev_cardinal size, tev_Error* err) {
  return tev_BeginReply(call, exceptionsPossible, size, err);
}

TEV_EXPORT tev_boolean _TEV_C_BeginException(tev_Call call, tev_cardinal index, tev_cardinal size,
                                             tev_Error* err) {
  return tev_BeginException(call, static_cast<tev_integer>(index), size, err);
}

TEV_EXPORT tev_boolean _TEV_C_FinishReply(tev_Call call, tev_Error* err) {
  return tev_FinishReply(call, err);
}

TEV_EXPORT tev_boolean _TEV_C_FinishException(tev_Call call, tev_Error* err) {
  return tev_FinishException(call, err);
}

TEV_EXPORT tev_boolean _TEV_C_NoReply(tev_Call call, tev_Error* err) {
  return tev_NoReply(call, err);
}

TEV_EXPORT void _TEV_C_FinishServingCall(tev_Call call, tev_Error* err) {
  tev_Connection connection = tev_ConnectionOfCall(call);
  tev_FinishCall(call, err);
  const bool lost = err->type == tev_ErrorType_comm_failure;
  if (!lost && !tevc::threaded() && !call->ca_requestsEnabled) enable_requests(connection, call);
  tev_FreeErrp(err);
  // A handler of this thread that serves the connection looks when the request has returned.
  if (connection && serving.connection != connection) destroy_later_if_closed(connection);
}

}  // extern "C"
