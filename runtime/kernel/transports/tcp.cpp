// The TCP transport: a reliable byte stream over a non-blocking stream socket, with a listener
// that accepts when its socket is readable.

#include "tcp.hh"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "host.hh"
#include "ip_contact.hh"
#include "locks.hh"
#include "mainloop.hh"
#include "owned.hh"
#include "platform_host.h"
#include "platform_socket.h"
#include "raise.hh"
#include "server.hh"
#include "sockio.hh"
#include "trace.hh"
#include "transport_io.hh"

namespace tevk {
namespace {

// A read into the input buffer asks for a few kilobytes, so that a large value behind them
// is read straight into its own storage; only while the reads find more than that waiting do
// they ask for the whole buffer.
constexpr tev_cardinal first_read = 4096;
constexpr tev_cardinal input_size = 64 * 1024;
// A message of many small values (a long sequence of records) leaves in one write, not in one
// for every few kilobytes; untouched, the room costs no resident memory.
constexpr tev_cardinal output_size = 64 * 1024;
constexpr tev_cardinal large_io = 1024;
constexpr tev_cardinal min_room = 16;
constexpr int backlog = 4;

// Failures of this transport that no other raises.
constexpr MinorCode no_permission{tev_ErrorType_no_permission, 0};
constexpr MinorCode socket_unsupported{tev_ErrorType_comm_failure, 0};
constexpr MinorCode bad_address_buffer{tev_ErrorType_bad_param, 13};
constexpr MinorCode not_a_socket{tev_ErrorType_bad_param, 14};

struct State {
  int fd = -1;
  bool input_registered = false;
  bool input_suspended = false;  // registered, but set aside without a handler
  HandlerRecord* handler = nullptr;
  tev_byte* in = nullptr;
  tev_byte* out = nullptr;
  tev_cardinal next_read = first_read;  // what the next read into the input buffer asks for
  bool reads_can_wait = false;  // a connected socket, made blocking (its other I/O never waits)
  bool read_waits = false;      // the next read waits for its bytes: its caller left its wait to it
};

using CreatorData = IpContact;

struct MooringState {
  int fd = -1;
  bool buffered = false;
  HandlerRecord* handler = nullptr;
};

State* state_of(tev_Transport t) {
  return static_cast<State*>(t->tr_data);
}

void trace_write(tev_Transport t, const tev_byte* bytes, tev_cardinal length) {
  TEV_TRACE(TCP, "tcp(%p):  writing %lu bytes from %p to FD %d.\n", static_cast<void*>(t),
            static_cast<unsigned long>(length), static_cast<const void*>(bytes), state_of(t)->fd);
  if (tracing(debug_bit::PACKET)) _tev_DumpPacket(bytes, length, "outgoing TCP");
}

bool send_all(tev_Transport t, const tev_byte* bytes, tev_cardinal length, tev_Error* err) {
  trace_write(t, bytes, length);
  return _tev_SockWrite(state_of(t)->fd, bytes, length, err);
}

bool send_buffered(tev_Transport t, tev_Error* err) {
  const tev_cardinal n = t->tr_outNext;
  t->tr_outNext = 0;
  return n == 0 || send_all(t, t->tr_outBuff, n, err);
}

// Sends the buffered bytes and then the given ones, in one gathered write.
bool send_buffered_and(tev_Transport t, const tev_byte* bytes, tev_cardinal length,
                       tev_Error* err) {
  const tev_cardinal n = t->tr_outNext;
  if (n == 0) return send_all(t, bytes, length, err);
  t->tr_outNext = 0;
  trace_write(t, t->tr_outBuff, n);
  trace_write(t, bytes, length);
  const plat::SendPiece pieces[] = {{t->tr_outBuff, n}, {bytes, length}};
  return sock_write_gathered(state_of(t)->fd, pieces, plat::MoreFollows::no, err);
}

tev_integer one_fd(tev_Transport) {
  return 1;
}

// Takes the handler's registration away. A wait on the socket may have it registered as well,
// and keeps its own entry.
void unregister_handler(State* s) {
  if (!s->input_registered) return;
  if (default_loop_in_use())
    default_loop_unregister_own(s->fd, 1, call_handler, s->handler);
  else
    tev_UnregisterInputSource(s->fd);
  s->input_registered = false;
  s->input_suspended = false;
}

// A served connection takes its handler away while each request runs. The default loop keeps
// the registration in place meanwhile, unwatched, so that the handler comes back without a new
// entry.
bool set_handler_aside(State* s) {
  s->input_suspended = default_loop_suspend_own(s->fd, 1, call_handler, s->handler, true);
  return s->input_suspended;
}

tev_boolean set_input_handler(tev_Transport t, tev_InputHandler handler, void* rock,
                              tev_Error* err) {
  State* s = state_of(t);
  clear(err);
  if (!handler) {
    if (s->input_registered && !s->input_suspended && !set_handler_aside(s)) unregister_handler(s);
    return true;
  }
  if (s->input_suspended) {
    *s->handler = {handler, rock};
    s->input_suspended = false;
    if (default_loop_suspend_own(s->fd, 1, call_handler, s->handler, false)) return true;
    s->input_registered = false;  // a foreign loop refused it, and the default loop took it out
  }
  unregister_handler(s);
  if (!s->handler) {
    s->handler = new (std::nothrow) HandlerRecord;
    if (!s->handler) return raise(err, no_memory::handler_record);
  }
  *s->handler = {handler, rock};
  if (!tev_RegisterInputSource(s->fd, call_handler, s->handler))
    return raise(err, no_resources::no_input_source);
  s->input_registered = true;
  return true;
}

tev_boolean wait_for_input(tev_Transport t, tev_FineTime* limit, tev_Error* err) {
  clear(err);
  if (t->tr_inBuff && t->tr_inNext < t->tr_inLimit) return true;
  int sure = 0;
  _tev_WaitForInputOnFD(state_of(t)->fd, &sure, limit, err);
  return !TEV_ERRNOK(*err);
}

tev_boolean interrupt(tev_Transport t, tev_Error* err) {
  State* s = state_of(t);
  // Without threads, the interruption comes from a signal handler, perhaps while the call waits
  // in its receive: a socket that no longer blocks ends that receive, restarted or not, and its
  // reads never wait again.
  if (!tev_CanCondition() && s->reads_can_wait && s->fd >= 0) {
    s->reads_can_wait = false;
    plat::make_nonblocking(s->fd);
  }
  return _tev_InterruptWaitsOnFD(s->fd, err);
}

tev_ReadHeaderResultCode begin_message(tev_Transport, tev_boolean, tev_Error* err) {
  raise(err, internal::not_boundaried);
  return tev_ReadHeaderResult_Error;
}

tev_boolean end_message(tev_Transport, tev_boolean, tev_Message*, tev_Error* err) {
  return raise(err, internal::not_boundaried);
}

tev_boolean send_whole_message(tev_Transport, tev_Message*, tev_Error* err) {
  return raise(err, internal::no_retransmission);
}

tev_boolean write_bytes(tev_Transport t, const tev_byte* bytes, tev_cardinal length,
                        tev_boolean flush, tev_Error* err) {
  clear(err);
  if (!t->tr_outBuff) return length == 0 || send_all(t, bytes, length, err);
  const tev_cardinal room = t->tr_outLimit - t->tr_outNext;
  if (length == 0) return (!flush && room >= min_room) || send_buffered(t, err);
  if (length >= large_io || (flush && length > room))
    return send_buffered_and(t, bytes, length, err);
  const tev_cardinal fit = std::min(length, room);
  std::memcpy(t->tr_outBuff + t->tr_outNext, bytes, fit);
  t->tr_outNext += fit;
  if ((flush || t->tr_outNext == t->tr_outLimit) && !send_buffered(t, err)) return false;
  if (fit < length) {
    std::memcpy(t->tr_outBuff, bytes + fit, length - fit);
    t->tr_outNext = length - fit;
    if (flush) return send_buffered(t, err);
  }
  return true;
}

// One receive of what waits, or of what arrives first when the read was let wait.
tev_cardinal receive_one(State* s, tev_byte* buffer, tev_cardinal length,
                         tev_TransportReport* report, tev_Error* err) {
  return std::exchange(s->read_waits, false) ? sock_read_waiting(s->fd, buffer, length, report, err)
                                             : _tev_NbSockRead(s->fd, buffer, length, report, err);
}

// One receive into first and, once it is full, on into second: the count read into both.
tev_cardinal receive_pair(tev_Transport t, tev_byte* first, tev_cardinal first_length,
                          tev_byte* second, tev_cardinal second_length, tev_TransportReport* report,
                          tev_Error* err) {
  State* s = state_of(t);
  const int fd = s->fd;
  s->read_waits = s->read_waits && !second_length;  // a scattered receive never waits
  const tev_cardinal count =
      second_length ? sock_read_pair(fd, first, first_length, second, second_length, report, err)
                    : receive_one(s, first, first_length, report, err);
  TEV_TRACE(TCP, "tcp(%p): read %u bytes from FD %d, eof=%s\n", static_cast<void*>(t), count, fd,
            report->eof ? "TRUE" : "FALSE");
  if (count && tracing(debug_bit::PACKET)) {
    _tev_DumpPacket(first, std::min(count, first_length), "incoming TCP");
    if (count > first_length) _tev_DumpPacket(second, count - first_length, "incoming TCP");
  }
  return count;
}

tev_cardinal read_bytes(tev_Transport t, tev_byte* buffer, tev_cardinal length,
                        tev_TransportReport* report, tev_Error* err) {
  *report = {};
  clear(err);
  State* s = state_of(t);
  if (t->tr_inBuff && t->tr_inNext != t->tr_inLimit)
    return raise(err, internal::bytes_left_in_place), 0;
  if (t->tr_inBuff && (!buffer || length < large_io)) {
    const tev_cardinal count = receive_one(s, t->tr_inBuff, s->next_read, report, err);
    // A traced read is dumped, and the dump shows only a few kilobytes' worth whole.
    s->next_read = count == s->next_read && !tracing(debug_bit::PACKET) ? input_size : first_read;
    t->tr_inNext = 0;
    t->tr_inLimit = count;
    TEV_TRACE(TCP, "tcp(%p): read %u bytes from FD %d, eof=%s\n", static_cast<void*>(t), count,
              s->fd, report->eof ? "TRUE" : "FALSE");
    if (count && tracing(debug_bit::PACKET)) _tev_DumpPacket(t->tr_inBuff, count, "incoming TCP");
    if (!buffer) return count;
    const tev_cardinal copied = std::min(length, count);
    std::memcpy(buffer, t->tr_inBuff, copied);
    t->tr_inNext = copied;
    return copied;
  }
  s->next_read = first_read;
  if (!t->tr_inBuff) return receive_pair(t, buffer, length, nullptr, 0, report, err);
  // What follows the caller's bytes, the rest of the message or the next one's start, comes
  // along into the input buffer in the same receive.
  const tev_cardinal count = receive_pair(t, buffer, length, t->tr_inBuff, first_read, report, err);
  const tev_cardinal copied = std::min(count, length);
  t->tr_inNext = 0;
  t->tr_inLimit = count - copied;
  return copied;
}

void free_transport(tev_Transport t) {
  State* s = state_of(t);
  delete s->handler;
  tev_free(s->in);
  tev_free(s->out);
  delete s;
  tev_free(t);
}

tev_boolean close_transport(tev_Transport t, tev_integer* fds_freed, tev_Error* err) {
  if (!t) return raise(err, internal::no_transport);
  State* s = state_of(t);
  if (fds_freed) *fds_freed = 0;
  clear(err);
  if (s->fd >= 0) {
    unregister_handler(s);
    tev_UnregisterOutputSource(s->fd);
    plat::close_socket(s->fd);
    if (fds_freed) *fds_freed = 1;
  }
  free_transport(t);
  return true;
}

tev_TransportClass_s tcp_class = {
    false,
    true,
    one_fd,
    set_input_handler,
    wait_for_input,
    interrupt,
    begin_message,
    end_message,
    send_whole_message,
    write_bytes,
    read_bytes,
    close_transport,
};

tev_Transport make_transport(bool buffered, int fd, tev_Error* err) {
  auto transport = allocate_zeroed<tev_Transport_s>(err);
  if (!transport) return nullptr;
  auto* state = new (std::nothrow) State;
  if (!state) return raise_no_memory(err, sizeof(State));
  transport->tr_class = &tcp_class;
  transport->tr_data = state;
  state->fd = fd;
  if (buffered) {
    state->in = static_cast<tev_byte*>(tev_MallocE(input_size, err));
    state->out = state->in ? static_cast<tev_byte*>(tev_MallocE(output_size, err)) : nullptr;
    if (!state->out) {
      tev_free(state->in);
      delete state;
      return nullptr;
    }
    transport->tr_inBuff = state->in;
    transport->tr_outBuff = state->out;
    transport->tr_outLimit = output_size;
  }
  return transport.release();
}

tev_Error connect_error(plat::SockError error) {
  tev_Error err = TEV_INIT_NO_ERR;
  switch (error) {
    case plat::SockError::refused:
      raise(&err, comm_failure::connection_refused);
      break;
    case plat::SockError::timed_out:
      raise(&err, comm_failure::connect_timed_out);
      break;
    case plat::SockError::unreachable:
    case plat::SockError::address_in_use:
    case plat::SockError::address_invalid:
      raise(&err, comm_failure::bad_address);
      break;
    default:
      raise(&err, comm_failure::connect_failed);
  }
  return err;
}

// A socket that could not be made, or a connection that could not be accepted.
bool socket_error(const plat::SockResult& failed, tev_Error* err) {
  if (failed.error == plat::SockError::no_buffers) return raise(err, no_resources::no_buffers);
  switch (failed.code) {
    case EMFILE:
    case ENFILE:
      return raise(err, no_resources::no_descriptors);
    case EACCES:
      return raise(err, no_permission);
    case EPROTOTYPE:
    case EPROTONOSUPPORT:
      return raise(err, socket_unsupported);
    default:
      return raise(err, internal::impossible_socket_error);
  }
}

// The steps of making a listening socket, each with its own failures.
bool bind_error(const plat::SockResult& failed, tev_Error* err) {
  switch (failed.code) {
    case EACCES:
      return raise(err, no_permission);
    case EFAULT:
    case EINVAL:
    case EADDRINUSE:
    case EADDRNOTAVAIL:
      return raise(err, comm_failure::bad_address);
    default:
      return raise(err, internal::impossible_socket_error);
  }
}

bool naming_error(const plat::SockResult& failed, tev_Error* err) {
  switch (failed.code) {
    case EBADF:
    case ENOTSOCK:
      return raise(err, not_a_socket);
    case EFAULT:
      return raise(err, bad_address_buffer);
    case ENOBUFS:
      return raise(err, no_resources::no_buffers);
    default:
      return raise(err, internal::impossible_socket_error);
  }
}

bool listen_error(const plat::SockResult& failed, tev_Error* err) {
  switch (failed.code) {
    case EBADF:
    case ENOTSOCK:
    case EOPNOTSUPP:
      return raise(err, not_a_socket);
    default:
      return raise(err, internal::impossible_socket_error);
  }
}

bool connect_transport(tev_Transport t, const CreatorData* data, tev_Error* err) {
  const plat::SockResult made = plat::open_stream_socket();
  if (made.count < 0) return socket_error(made, err);
  const int fd = static_cast<int>(made.count);
  if (data->defaulted) {
    tev_DebugPrintf("tcp(%p):  Can't connect to defaulted host.\n", static_cast<void*>(t));
    plat::close_socket(fd);
    return raise(err, bad_param::defaulted_host);
  }
  char dotted[16];
  plat::format_ipv4(data->address.address, dotted, sizeof dotted);
  TEV_TRACE(TCP, "tcp(%p):  connecting to host %s, port %u...\n", static_cast<void*>(t), dotted,
            data->address.port);
  plat::SockResult connected = plat::connect_socket(fd, data->address);
  if (connected.error == plat::SockError::in_progress ||
      connected.error == plat::SockError::would_block) {
    int sure = 0;
    _tev_WaitForOutputOnFD(fd, &sure, nullptr, err);
    if (TEV_ERRNOK(*err)) {
      plat::close_socket(fd);
      return false;
    }
    connected = plat::connect_result(fd);
    if (connected.error == plat::SockError::in_progress) connected.error = plat::SockError::other;
    if (connected.error == plat::SockError::none)
      TEV_TRACE(TCP, "tcp(%p):  eventually connected\n", static_cast<void*>(t));
  }
  if (connected.error != plat::SockError::none) {
    plat::close_socket(fd);
    *err = connect_error(connected.error);
    return false;
  }
  state_of(t)->fd = fd;
  // Every other receive and send passes without waiting, whatever the socket's mode; a blocking
  // socket lets a caller that would wait on it alone wait in its receive instead.
  state_of(t)->reads_can_wait = plat::make_blocking(fd).count == 0;
  TEV_TRACE(TCP, "tcp(%p):  connected to %s:%u on FD %d\n", static_cast<void*>(t), dotted,
            data->address.port, fd);
  return true;
}

// ---- the mooring

MooringState* mooring_state(tev_Mooring m) {
  return static_cast<MooringState*>(m->mo_data);
}

tev_integer mooring_fd_cost(tev_Mooring, tev_boolean) {
  return 1;
}

tev_boolean set_req_handler(tev_Mooring m, tev_Server, tev_InputHandler handler, void* rock,
                            tev_Error* err) {
  MooringState* s = mooring_state(m);
  return set_socket_request_handler(s->fd, s->handler, handler, rock, "SetReqHandler", err);
}

tev_boolean wait_for_req(tev_Mooring m, tev_Server server, tev_Error* err) {
  return wait_for_socket_request(mooring_state(m)->fd, server, err);
}

tev_Transport accept_client(tev_Mooring m, char** peerinfo, tev_integer* fds_taken, tev_Passport,
                            tev_Error* err) {
  MooringState* s = mooring_state(m);
  if (fds_taken) *fds_taken = 0;
  clear(err);
  plat::Endpoint peer;
  const plat::SockResult accepted = plat::accept_socket(s->fd, &peer);
  if (accepted.count < 0) {
    switch (accepted.error) {
      case plat::SockError::would_block:
      case plat::SockError::interrupted:
      case plat::SockError::aborted:
      case plat::SockError::reset:
        TEV_TRACE(TCP, "tcp(%p): Spurrious call on accept(FD %d).\n", static_cast<void*>(m), s->fd);
        return nullptr;
      default:
        socket_error(accepted, err);
        return nullptr;
    }
  }
  const int fd = static_cast<int>(accepted.count);
  if (fds_taken) *fds_taken = 1;
  char dotted[16];
  plat::format_ipv4(peer.address, dotted, sizeof dotted);
  if (peerinfo) {
    char text[64];
    std::snprintf(text, sizeof text, "TCP %s %u", dotted, peer.port);
    *peerinfo = dup_string(text, err).release();
  }
  tev_Transport transport =
      (!peerinfo || *peerinfo) ? make_transport(s->buffered, fd, err) : nullptr;
  if (!transport) {
    plat::close_socket(fd);
    if (peerinfo) tev_free(std::exchange(*peerinfo, nullptr));
    if (fds_taken) *fds_taken = 0;
    return nullptr;
  }
  TEV_TRACE(TCP, "tcp(%p): new transport %p, on FD %d, from IP host %s, port %u.\n",
            static_cast<void*>(m), static_cast<void*>(transport), fd, dotted, peer.port);
  return transport;
}

tev_boolean close_mooring(tev_Mooring m, tev_integer* fds_freed, tev_Error* err) {
  MooringState* s = mooring_state(m);
  if (fds_freed) *fds_freed = 0;
  clear(err);
  if (s->fd >= 0) {
    if (s->handler) tev_UnregisterInputSource(s->fd);
    plat::close_socket(s->fd);
    if (fds_freed) *fds_freed = 1;
  }
  delete s->handler;
  delete s;
  tev_free(m);
  return true;
}

// ---- the creator

CreatorData* creator_data(tev_TransportCreator c) {
  return static_cast<CreatorData*>(c->tcr_data);
}

tev_integer creator_fd_cost(tev_TransportCreator, tev_boolean) {
  return 1;
}

tev_Transport create_transport(tev_TransportCreator c, tev_boolean buffered, tev_integer* fds_taken,
                               tev_Passport, tev_Error* err) {
  if (fds_taken) *fds_taken = 0;
  tev_Transport transport = make_transport(buffered, -1, err);
  if (!transport) return nullptr;
  if (!connect_transport(transport, creator_data(c), err)) {
    free_transport(transport);
    return nullptr;
  }
  if (fds_taken) *fds_taken = 1;
  return transport;
}

tev_Mooring create_mooring(tev_TransportCreator c, tev_TransportInfo* tinfo_out,
                           tev_boolean buffered, tev_integer* fds_taken, tev_Passport,
                           tev_Error* err) {
  const CreatorData* data = creator_data(c);
  if (fds_taken) *fds_taken = 0;
  if (tinfo_out) *tinfo_out = nullptr;
  const plat::SockResult made = plat::open_stream_socket();
  if (made.count < 0) return socket_error(made, err), nullptr;
  const int fd = static_cast<int>(made.count);
  auto fail = [&]() -> tev_Mooring {
    plat::close_socket(fd);
    return nullptr;
  };
  plat::Endpoint local = data->address;
  bool fell_back = false;
  plat::SockResult bound = plat::bind_socket(fd, local);
  if (bound.error == plat::SockError::address_invalid) {
    local.address = 0;
    fell_back = true;
    bound = plat::bind_socket(fd, local);
  }
  if (bound.error != plat::SockError::none) return bind_error(bound, err), fail();
  if (local.port == 0) {
    const plat::SockResult named = plat::local_endpoint(fd, &local);
    if (named.error != plat::SockError::none) return naming_error(named, err), fail();
  }
  const plat::SockResult listening = plat::listen_socket(fd, backlog);
  if (listening.error != plat::SockError::none) return listen_error(listening, err), fail();

  auto mooring = allocate_zeroed<tev_Mooring_s>(err);
  if (!mooring) return fail();
  if (tinfo_out) {
    const char* host = fell_back ? (data->named ? "localhost" : "127.0.0.1") : data->host;
    std::string element = "tcp_" + std::string(host) + "_" + std::to_string(local.port);
    char* vector[] = {element.data(), nullptr};
    *tinfo_out = _tev_CopyTinfo(vector, err);
    if (!*tinfo_out) return fail();
  }
  auto* state = new (std::nothrow) MooringState{fd, buffered != 0, nullptr};
  if (!state) {
    if (tinfo_out) tev_free(std::exchange(*tinfo_out, nullptr));
    raise_no_memory(err, sizeof(MooringState));
    return fail();
  }
  *mooring = {mooring_fd_cost, set_req_handler, wait_for_req, accept_client, close_mooring, state};
  if (fds_taken) *fds_taken = 1;
  TEV_TRACE(TCP, "tcp(%p): created Mooring %p on FD %d, port %u.\n", static_cast<void*>(c),
            static_cast<void*>(mooring.get()), fd, local.port);
  clear(err);
  return mooring.release();
}

void close_creator(tev_TransportCreator c) {
  tev_free(creator_data(c)->host);
  delete creator_data(c);
  tev_free(c);
}

// "tcp_<host>_<port>".
bool parse_tinfo(const char* element, CreatorData* data, tev_Error* err) {
  std::string unresolved;
  if (parse_ip_contact(element, "tcp", data, &unresolved, err)) return true;
  if (!unresolved.empty()) tev_DebugPrintf("tcp:  Invalid host name (%s).\n", unresolved.c_str());
  return false;
}

}  // namespace

int tcp_descriptor(tev_Transport t) {
  return t && t->tr_class == &tcp_class ? state_of(t)->fd : -1;
}

bool tcp_input_waiting(tev_Transport t) {
  return t && t->tr_class == &tcp_class && t->tr_inBuff && t->tr_inNext < t->tr_inLimit;
}

bool tcp_let_next_read_wait(tev_Transport t) {
  if (!t || t->tr_class != &tcp_class || !state_of(t)->reads_can_wait) return false;
  state_of(t)->read_waits = true;
  return true;
}

bool write_gathered(tev_Transport t, std::span<const plat::SendPiece> pieces,
                    plat::MoreFollows more, tev_Error* err) {
  if (t->tr_class != &tcp_class || t->tr_outBuff) {
    clear(err);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      const bool flush = i + 1 == pieces.size() && more == plat::MoreFollows::no;
      if (!t->tr_class->tc_write_bytes(t, static_cast<const tev_byte*>(pieces[i].bytes),
                                       static_cast<tev_cardinal>(pieces[i].length), flush, err))
        return false;
    }
    return true;
  }
  for (const plat::SendPiece& piece : pieces)
    trace_write(t, static_cast<const tev_byte*>(piece.bytes),
                static_cast<tev_cardinal>(piece.length));
  return sock_write_gathered(state_of(t)->fd, pieces, more, err);
}

tev_cardinal read_pair(tev_Transport t, tev_byte* first, tev_cardinal first_length,
                       tev_byte* second, tev_cardinal second_length, tev_TransportReport* report,
                       tev_Error* err) {
  if (t->tr_class != &tcp_class || t->tr_inBuff)
    return _tev_transportReadUpTo(t, first, first_length, report, err);
  *report = {};
  clear(err);
  return receive_pair(t, first, first_length, second, second_length, report, err);
}

tev_TransportCreator make_tcp_creator(tev_TransportInfo tinfo, tev_Error* err) {
  _tev_AutoSetDebugLevel();
  auto* data = new (std::nothrow) CreatorData;
  if (!data) return raise_no_memory(err, sizeof(CreatorData));
  if (!parse_tinfo(tinfo[0], data, err)) {
    delete data;
    return nullptr;
  }
  auto creator = allocate_zeroed<tev_TransportCreator_s>(err);
  if (!creator) {
    tev_free(data->host);
    delete data;
    return nullptr;
  }
  *creator = {false, true, creator_fd_cost, create_transport, create_mooring, close_creator, data};
  clear(err);
  return creator.release();
}

}  // namespace tevk
