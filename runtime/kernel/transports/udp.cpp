// The UDP transport: one message per datagram. Outgoing transports share a few sender sockets,
// each talking to many peers; a datagram read from a sender socket goes to the queue of the
// transport of the peer that sent it. A mooring turns every datagram it receives into an
// incoming transport that carries that one request and its reply.

#include "udp.hh"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "host.hh"
#include "ip_contact.hh"
#include "locks.hh"
#include "owned.hh"
#include "platform_host.h"
#include "platform_socket.h"
#include "raise.hh"
#include "server.hh"
#include "trace.hh"
#include "transport_io.hh"

namespace tevk {
namespace {

constexpr tev_cardinal datagram_size = 8200;

// Failures of this transport that no other raises.
constexpr MinorCode datagram_too_long{tev_ErrorType_marshal, 8};
constexpr MinorCode send_failed{tev_ErrorType_comm_failure, 8};
constexpr MinorCode receive_failed{tev_ErrorType_comm_failure, 5};
constexpr MinorCode nonblocking_failed{tev_ErrorType_comm_failure, 4};
constexpr MinorCode socket_unsupported{tev_ErrorType_comm_failure, 0};
constexpr MinorCode no_permission{tev_ErrorType_no_permission, 0};
constexpr MinorCode creator_memory{tev_ErrorType_no_memory, 28};
constexpr MinorCode mooring_memory{tev_ErrorType_no_memory, 24};
constexpr MinorCode accept_state_memory{tev_ErrorType_no_memory, 60};
constexpr MinorCode accept_transport_memory{tev_ErrorType_no_memory, 72};

// An address and port in one word, the key of a sender's peers.
uint64_t peer_key(plat::Endpoint e) {
  return (uint64_t{e.address} << 16) | e.port;
}

struct Datagram {
  tev_byte* bytes = nullptr;
  tev_cardinal length = 0;
};

struct Sender {
  int fd = -1;
  std::unordered_map<uint64_t, tev_Transport> peers;
  int readers = 0;
};

struct State {
  bool incoming = false;
  plat::Endpoint peer;
  bool reading = false;
  bool writing = false;
  int socket = -1;
  bool consumed = false;
  Sender* sender = nullptr;
  bool open = false;
  bool shut = false;  // no wait for input waits any longer
  int waiters = 0;
  int interrupt_mark = 0;
  std::vector<Datagram> queue;  // newest at the back: the most recent is read first
  tev_Condition condition = nullptr;
};

using CreatorData = IpContact;

struct MooringState {
  plat::Endpoint address;
  int fd = -1;
  HandlerRecord* handler = nullptr;
};

// The sender sockets, under tev_trmu. They live to the end of the process.
std::vector<Sender*>& senders() {
  static auto* all = new std::vector<Sender*>;
  return *all;
}

State* state_of(tev_Transport t) {
  return static_cast<State*>(t->tr_data);
}

const char* dotted(plat::Endpoint e, char (&text)[16]) {
  plat::format_ipv4(e.address, text, sizeof text);
  return text;
}

// ---- the multiplexer that ends condition waits at their limits

struct TimedWait {
  tev_MXAEntry entry;  // first, so that the multiplexer's entry is the record
  tev_Condition condition;
};

void wait_due(tev_MXAEntry* entry) {
  tev_Error err = TEV_INIT_NO_ERR;
  _tev_Assert(tev_CondNotify(reinterpret_cast<TimedWait*>(entry)->condition, &err),
              "udp: notify at a wait's limit");
}
void set_udp_timer(tev_FineTime due);
void cancel_udp_timer() {
  tev_UnsetAlarm(_tev_udpAlarm);
}
tev_MXA udp_mxa = TEV_MXA_INIT(udp_mxa, wait_due, set_udp_timer, cancel_udp_timer);

void udp_alarm_fired(void*) {
  Locked held(tev_trmu);
  tev_MXAProc(tev_FineTime_Now(), &udp_mxa);
}
void set_udp_timer(tev_FineTime due) {
  tev_SetAlarm(_tev_udpAlarm, due, udp_alarm_fired, nullptr);
}

// ---- sockets

bool socket_error(plat::SockResult made, tev_Error* err) {
  tev_DebugPrintf("udp: create socket failed:  %s.\n", plat::socket_error_text(made.code));
  switch (made.error) {
    case plat::SockError::no_buffers:
      return raise(err, no_resources::no_buffers);
    case plat::SockError::other:
      return raise(err, internal::impossible_socket_error);
    default:
      break;
  }
  // The classes that the platform layer does not name apart.
  if (made.code == EACCES) return raise(err, no_permission);
  if (made.code == EMFILE || made.code == ENFILE) return raise(err, no_resources::no_buffers);
  if (made.code == EPROTOTYPE || made.code == EPROTONOSUPPORT)
    return raise(err, socket_unsupported);
  return raise(err, internal::impossible_socket_error);
}

int open_socket(tev_Error* err) {
  const plat::SockResult made = plat::open_datagram_socket();
  if (made.count < 0) {
    if (made.code == 0) return raise(err, nonblocking_failed), -1;
    return socket_error(made, err), -1;
  }
  return static_cast<int>(made.count);
}

// A new sender socket, entered in the set; the caller holds tev_trmu.
Sender* new_sender(tev_Error* err) {
  TEV_TRACE(UDP, "udp:  Creating new outgoing socket...\n");
  const int fd = open_socket(err);
  if (fd < 0) return nullptr;
  // Bound at once, so that it has a port to be woken through before its first send.
  if (plat::bind_socket(fd, {}).error != plat::SockError::none) {
    plat::close_socket(fd);
    return raise(err, internal::impossible_socket_error);
  }
  auto* sender = new (std::nothrow) Sender;
  if (!sender) {
    plat::close_socket(fd);
    return raise_no_memory(err, sizeof(Sender));
  }
  sender->fd = fd;
  senders().push_back(sender);
  TEV_TRACE(UDP, "udp:  Created new outgoing socket, FD = %d\n", fd);
  return sender;
}

bool send_datagram(tev_Transport t, const tev_byte* bytes, tev_cardinal length, tev_Error* err) {
  State* s = state_of(t);
  TEV_TRACE(UDP, "udp(%p):  (re-)sending %lu bytes from %p to fd %d.\n", static_cast<void*>(t),
            static_cast<unsigned long>(length), static_cast<const void*>(bytes), s->socket);
  const plat::SockResult sent = plat::send_to(s->socket, bytes, length, s->peer);
  if (sent.count != static_cast<std::ptrdiff_t>(length)) return raise(err, send_failed);
  clear(err);
  return true;
}

// ---- transports

void free_transport(tev_Transport t) {
  State* s = state_of(t);
  tev_free(t->tr_inBuff);
  tev_free(t->tr_outBuff);
  for (Datagram& d : s->queue) tev_free(d.bytes);
  if (s->condition) tev_DestroyCondition(s->condition);
  delete s;
  tev_free(t);
}

tev_integer no_fds(tev_Transport) {
  return 0;
}

// An idle outgoing transport has nothing of its own to watch: its socket is shared, and what
// arrives for it while no call waits is stale. So a handler is accepted and never called; the
// kernel's single-threaded idle watch sets and clears one on every idle connection.
tev_boolean set_input_handler(tev_Transport t, tev_InputHandler handler, void* rock,
                              tev_Error* err) {
  clear(err);
  if (!state_of(t)->incoming) return true;
  if (!handler) return true;
  handler(rock);
  return false;
}

void interrupt_mark_check(State* s, int number) {
  if (s->interrupt_mark >= number) s->interrupt_mark = number - 1;
}

// Reads one datagram from the sender socket and queues it on its peer's transport. False when
// a notification failed. The caller holds tev_trmu.
bool receive_for_peers(Sender* sender, tev_Error* err) {
  Owned<tev_byte> buffer(static_cast<tev_byte*>(tev_malloc(datagram_size)));
  if (!buffer) return true;
  plat::Endpoint from;
  const plat::SockResult got = plat::receive_from(sender->fd, buffer.get(), datagram_size, &from);
  if (got.count < 0) return true;
  auto found = sender->peers.find(peer_key(from));
  if (found == sender->peers.end()) {
    TEV_TRACE(UDP, "udp:  datagram on FD %d from %8.8lx port %u matches no transport; dropped.\n",
              sender->fd, static_cast<unsigned long>(from.address), from.port);
    return true;
  }
  State* peer = state_of(found->second);
  peer->queue.push_back({buffer.release(), static_cast<tev_cardinal>(got.count)});
  return !peer->condition || tev_CondNotify(peer->condition, err);
}

void wake_other_waiters(Sender* sender, State* self) {
  for (auto& entry : sender->peers) {
    State* other = state_of(entry.second);
    if (other == self || !other->condition || other->waiters == 0) continue;
    tev_Error ignored = TEV_INIT_NO_ERR;
    (void)tev_CondNotify(other->condition, &ignored);
  }
}

tev_boolean wait_for_input(tev_Transport t, tev_FineTime* limit, tev_Error* err) {
  clear(err);
  State* s = state_of(t);
  if (s->incoming) return true;
  tev_AcquireMutex(tev_trmu);
  Sender* sender = s->sender;
  const int number = ++s->waiters;
  interrupt_mark_check(s, number);
  bool failed = false;
  while (s->queue.empty() && s->open && !s->shut) {
    if (sender->readers > 0 && s->condition) {
      TimedWait timed{{}, s->condition};
      if (limit) tev_MXASet(&udp_mxa, &timed.entry, *limit);
      const bool woke = tev_CMWait2(s->condition, tev_trmu, tev_trmu, err);
      if (limit) tev_MXAClear(&udp_mxa, &timed.entry);
      if (!woke) {
        failed = true;
        break;
      }
    } else {
      ++sender->readers;
      int sure = 0;
      tev_ReleaseMutex(tev_trmu);
      _tev_WaitForInputOnFD(sender->fd, &sure, limit, err);
      tev_AcquireMutex(tev_trmu);
      --sender->readers;
      // Interruption ends the wait; the call learns from its next header read.
      if (TEV_ERRNOK(*err) && err->type == tev_ErrorType_interrupted)
        clear(err);
      else if (TEV_ERRNOK(*err) || !receive_for_peers(sender, err))
        failed = true;
      // The socket has no reader now: another transport's waiter may take over.
      wake_other_waiters(sender, s);
      if (failed) break;
    }
    if (s->interrupt_mark >= number) break;
    if (limit && tev_FineTime_Cmp(tev_FineTime_Now(), *limit) >= 0) break;
  }
  --s->waiters;
  if (!s->open && s->waiters == 0) {
    tev_ReleaseMutex(tev_trmu);
    free_transport(t);
    clear(err);
    return true;
  }
  tev_ReleaseMutex(tev_trmu);
  return !failed;
}

tev_boolean interrupt(tev_Transport t, tev_Error* err) {
  clear(err);
  State* s = state_of(t);
  if (s->incoming) return true;
  {
    Locked held(tev_trmu);
    s->interrupt_mark = s->waiters;
    if (s->condition) (void)tev_CondNotify(s->condition, err);
  }
  clear(err);
  if (_tev_InterruptWaitsOnFD(s->socket, err)) return true;
  if (err->type != tev_ErrorType_bad_param) return false;
  // Under a wait technology the reader blocks in the host: an empty datagram to the socket
  // itself wakes it, and it finds the mark. The datagram comes from no peer and is dropped.
  clear(err);
  plat::Endpoint self;
  if (plat::local_endpoint(s->socket, &self).error != plat::SockError::none)
    return raise(err, internal::impossible_socket_error);
  self.address = plat::loopback_address();
  if (plat::send_to(s->socket, "", 0, self).count < 0) return raise(err, send_failed);
  return true;
}

const char* direction(bool input) {
  return input ? "input" : "output";
}

tev_ReadHeaderResultCode begin_message(tev_Transport t, tev_boolean input, tev_Error* err) {
  State* s = state_of(t);
  TEV_TRACE(UDP, "udp(%p): BeginMessage(%s)\n", static_cast<void*>(t), direction(input));
  clear(err);
  if (s->reading || s->writing) {
    raise(err, internal::message_in_progress);
    return tev_ReadHeaderResult_Error;
  }
  if (input && s->incoming) {
    if (s->consumed) return tev_ReadHeaderResult_EOF;
    s->reading = true;
    t->tr_inNext = 0;
    return tev_ReadHeaderResult_Success;
  }
  if (input) {
    Locked held(tev_trmu);
    if (s->queue.empty()) return tev_ReadHeaderResult_NoData;
    Datagram d = s->queue.back();
    s->queue.pop_back();
    t->tr_inBuff = d.bytes;
    t->tr_inNext = 0;
    t->tr_inLimit = d.length;
    s->reading = true;
    return tev_ReadHeaderResult_Success;
  }
  t->tr_outBuff = static_cast<tev_byte*>(tev_malloc(datagram_size));
  if (!t->tr_outBuff) {
    raise_no_memory(err, datagram_size);
    return tev_ReadHeaderResult_Error;
  }
  s->writing = true;
  t->tr_outNext = 0;
  t->tr_outLimit = datagram_size;
  return tev_ReadHeaderResult_Success;
}

// Ends the message. An output message leaves now, whatever flush says; without msg it is being
// discarded, and nothing is sent.
tev_boolean end_message(tev_Transport t, tev_boolean, tev_Message* msg, tev_Error* err) {
  State* s = state_of(t);
  TEV_TRACE(UDP, "udp(%p): EndMessage(%s)\n", static_cast<void*>(t),
            s->reading ? "input" : (s->writing ? "output" : "no dir!"));
  clear(err);
  if (s->reading) {
    tev_free(std::exchange(t->tr_inBuff, nullptr));
    t->tr_inNext = t->tr_inLimit = 0;
    s->reading = false;
    s->consumed = true;
    return true;
  }
  if (!s->writing) return raise(err, internal::no_message);
  s->writing = false;
  tev_Message out{std::exchange(t->tr_outBuff, nullptr), std::exchange(t->tr_outNext, 0)};
  t->tr_outLimit = 0;
  if (!msg) {
    tev_free(out.bytes);
    return true;
  }
  *msg = out;
  if (tracing(debug_bit::PACKET)) _tev_DumpPacket(out.bytes, out.length, "outgoing UDP");
  return send_datagram(t, out.bytes, out.length, err);
}

tev_boolean send_whole_message(tev_Transport t, tev_Message* msg, tev_Error* err) {
  return send_datagram(t, msg->bytes, msg->length, err);
}

// Bytes go into the datagram while it has room; a message that outgrows one datagram cannot
// be sent. A request for room (no bytes) asks for the small in-place room protocols use.
tev_boolean write_bytes(tev_Transport t, const tev_byte* bytes, tev_cardinal length, tev_boolean,
                        tev_Error* err) {
  const tev_cardinal room = t->tr_outBuff ? t->tr_outLimit - t->tr_outNext : 0;
  if (!t->tr_outBuff || (length == 0 && room < 16) || length > room)
    return raise(err, datagram_too_long);
  if (length) std::memcpy(t->tr_outBuff + t->tr_outNext, bytes, length);
  t->tr_outNext += length;
  clear(err);
  return true;
}

tev_cardinal read_bytes(tev_Transport, tev_byte*, tev_cardinal, tev_TransportReport* report,
                        tev_Error* err) {
  clear(err);
  *report = {};
  // Reading past the datagram is reading past the message, which its server answers with a
  // protocol exception; the stream ends only at the next message.
  report->eom = true;
  return 0;
}

tev_boolean close_transport(tev_Transport t, tev_integer* fds_freed, tev_Error* err) {
  if (fds_freed) *fds_freed = 0;
  clear(err);
  State* s = state_of(t);
  if (s->incoming) {
    TEV_TRACE(UDP, "udp(%p):  Close incoming.\n", static_cast<void*>(t));
    free_transport(t);
    return true;
  }
  TEV_TRACE(UDP, "udp(%p):  Close outgoing (waits=%d).\n", static_cast<void*>(t), s->waiters);
  bool now = false;
  {
    Locked held(tev_trmu);
    s->sender->peers.erase(peer_key(s->peer));
    s->open = false;
    now = s->waiters == 0;
    if (!now && s->condition) (void)tev_CondNotify(s->condition, err);
  }
  clear(err);
  // Otherwise the last waiter frees it when it wakes.
  if (now) free_transport(t);
  return true;
}

tev_TransportClass_s udp_class = {
    true,       false,           no_fds,      set_input_handler,  wait_for_input,
    interrupt,  begin_message,   end_message, send_whole_message, write_bytes,
    read_bytes, close_transport,
};

void set_retry_times(tev_Transport t) {
  t->tr_firstRetry = tev_FineTime_FromDouble(0.7);
  t->tr_maxRetry = tev_FineTime_FromDouble(5.0);
  t->tr_totalTimeout = tev_FineTime_FromDouble(20.0);
}

// ---- the mooring

MooringState* mooring_state(tev_Mooring m) {
  return static_cast<MooringState*>(m->mo_data);
}

tev_integer mooring_fd_cost(tev_Mooring, tev_boolean add) {
  return add ? 0 : 1;
}

tev_boolean set_req_handler(tev_Mooring m, tev_Server, tev_InputHandler handler, void* rock,
                            tev_Error* err) {
  MooringState* s = mooring_state(m);
  return set_socket_request_handler(s->fd, s->handler, handler, rock, "udp:SetReqHandler", err);
}

tev_boolean wait_for_req(tev_Mooring m, tev_Server server, tev_Error* err) {
  return wait_for_socket_request(mooring_state(m)->fd, server, err);
}

// Receives one datagram without blocking. Nothing there (a readable report that came to
// nothing, or an interruption) is nothing accepted this time, with no error.
tev_Transport accept_client(tev_Mooring m, char** peerinfo, tev_integer* fds_taken, tev_Passport,
                            tev_Error* err) {
  MooringState* ms = mooring_state(m);
  if (fds_taken) *fds_taken = 0;
  if (peerinfo) *peerinfo = nullptr;
  clear(err);
  Owned<tev_byte> bytes(static_cast<tev_byte*>(tev_MallocE(datagram_size, err)));
  if (!bytes) return nullptr;
  plat::Endpoint from;
  const plat::SockResult got = plat::receive_from(ms->fd, bytes.get(), datagram_size, &from);
  char text[16];
  if (got.count < 0) {
    if (got.error == plat::SockError::would_block || got.error == plat::SockError::interrupted)
      return nullptr;
    tev_DebugPrintf("udp(%p): recvfrom addr %s port %u failed, errno=%d.\n", static_cast<void*>(m),
                    dotted(ms->address, text), ms->address.port, got.code);
    return raise(err, receive_failed);
  }
  auto* state = new (std::nothrow) State;
  if (!state) return raise(err, accept_state_memory);
  auto transport = allocate_zeroed<tev_Transport_s>(err);
  if (!transport) {
    delete state;
    return raise(err, accept_transport_memory);
  }
  if (peerinfo) {
    char info[64];
    std::snprintf(info, sizeof info, "UDP %s %u", dotted(from, text), from.port);
    *peerinfo = dup_string(info, err).release();
    if (!*peerinfo) {
      delete state;
      return nullptr;
    }
  }
  state->incoming = true;
  state->peer = from;
  state->socket = ms->fd;
  transport->tr_class = &udp_class;
  transport->tr_data = state;
  transport->tr_inBuff = bytes.release();
  transport->tr_inLimit = static_cast<tev_cardinal>(got.count);
  set_retry_times(transport.get());
  TEV_TRACE(UDP, "udp(%p): Accept request of len %d from %s:%u on port %u, FD %d, mooring %p.\n",
            static_cast<void*>(transport.get()), static_cast<int>(got.count), dotted(from, text),
            from.port, ms->address.port, ms->fd, static_cast<void*>(m));
  if (tracing(debug_bit::PACKET))
    _tev_DumpPacket(transport->tr_inBuff, transport->tr_inLimit, "incoming UDP");
  return transport.release();
}

tev_boolean close_mooring(tev_Mooring m, tev_integer* fds_freed, tev_Error* err) {
  MooringState* s = mooring_state(m);
  char text[16];
  TEV_TRACE(UDP, "udp(%p): Close mooring on FD %d, addr %s, port %u.\n", static_cast<void*>(m),
            s->fd, dotted(s->address, text), s->address.port);
  clear(err);
  if (s->handler) tev_UnregisterInputSource(s->fd);
  const bool closed = plat::close_socket(s->fd).error == plat::SockError::none;
  if (fds_freed) *fds_freed = 1;
  delete s->handler;
  delete s;
  tev_free(m);
  return closed || raise(err, internal::impossible_socket_error);
}

// ---- the creator

CreatorData* creator_data(tev_TransportCreator c) {
  return static_cast<CreatorData*>(c->tcr_data);
}

tev_integer creator_fd_cost(tev_TransportCreator, tev_boolean) {
  return 1;
}

tev_Transport create_transport(tev_TransportCreator c, tev_boolean, tev_integer* fds_taken,
                               tev_Passport, tev_Error* err) {
  *fds_taken = 0;
  const CreatorData* data = creator_data(c);
  if (data->defaulted) {
    tev_DebugPrintf("udp(%p):  Don't contact defaulted host.\n", static_cast<void*>(c));
    return raise(err, inv_objref::malformed_tinfo);
  }
  auto transport = allocate_zeroed<tev_Transport_s>(err);
  if (!transport) return nullptr;
  auto* s = new (std::nothrow) State;
  if (!s) return raise_no_memory(err, sizeof(State));
  if (tev_CanCondition()) {
    s->condition = tev_CreateCondition("a UDP", "transport", err);
    if (!s->condition) {
      delete s;
      return nullptr;
    }
  }
  const uint64_t key = peer_key(data->address);
  {
    Locked held(tev_trmu);
    Sender* sender = nullptr;
    for (Sender* candidate : senders())
      if (!candidate->peers.contains(key)) {
        sender = candidate;
        break;
      }
    if (!sender) {
      sender = new_sender(err);
      if (!sender) {
        if (s->condition) tev_DestroyCondition(s->condition);
        delete s;
        return nullptr;
      }
      *fds_taken = 1;
    }
    s->peer = data->address;
    s->open = true;
    s->socket = sender->fd;
    s->sender = sender;
    sender->peers.emplace(key, transport.get());
  }
  transport->tr_class = &udp_class;
  transport->tr_data = s;
  set_retry_times(transport.get());
  char text[16];
  TEV_TRACE(UDP, "udp(%p):  New outgoing transport, via FD %d, to %s:%u\n",
            static_cast<void*>(transport.get()), s->socket, dotted(s->peer, text), s->peer.port);
  clear(err);
  return transport.release();
}

tev_Mooring create_mooring(tev_TransportCreator c, tev_TransportInfo* tinfo_out, tev_boolean,
                           tev_integer* fds_taken, tev_Passport, tev_Error* err) {
  const CreatorData* data = creator_data(c);
  *fds_taken = 0;
  if (tinfo_out) *tinfo_out = nullptr;
  const int fd = open_socket(err);
  if (fd < 0) return nullptr;
  *fds_taken = 1;
  auto fail = [&]() -> tev_Mooring {
    plat::close_socket(fd);
    *fds_taken = 0;
    if (tinfo_out) tev_free(std::exchange(*tinfo_out, nullptr));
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
  char text[16];
  if (bound.error != plat::SockError::none) {
    tev_DebugPrintf("udp(%p): bind to port %lx:%u failed:  %s.\n", static_cast<void*>(c),
                    static_cast<unsigned long>(local.address), local.port,
                    plat::socket_error_text(bound.code));
    raise(err, inv_objref::malformed_tinfo);
    return fail();
  }
  if (local.port == 0) {
    const plat::SockResult named = plat::local_endpoint(fd, &local);
    if (named.error != plat::SockError::none) {
      tev_DebugPrintf("udp: getsockname failed:  %s.\n", plat::socket_error_text(named.code));
      raise(err, internal::impossible_socket_error);
      return fail();
    }
    if (fell_back) local.address = 0;
  }
  if (tinfo_out) {
    const char* host = fell_back ? (data->named ? "localhost" : "127.0.0.1") : data->host;
    std::string element = "udp_" + std::string(host) + "_" + std::to_string(local.port);
    char* vector[] = {element.data(), nullptr};
    *tinfo_out = _tev_CopyTinfo(vector, err);
    if (!*tinfo_out) {
      raise(err, mooring_memory);
      return fail();
    }
  }
  auto mooring = allocate_zeroed<tev_Mooring_s>(err);
  auto* state = mooring ? new (std::nothrow) MooringState{local, fd, nullptr} : nullptr;
  if (!state) {
    raise(err, mooring_memory);
    return fail();
  }
  *mooring = {mooring_fd_cost, set_req_handler, wait_for_req, accept_client, close_mooring, state};
  TEV_TRACE(UDP, "udp(%p): new mooring on FD %d, addr %s, port %u.\n",
            static_cast<void*>(mooring.get()), fd, dotted(local, text), local.port);
  clear(err);
  return mooring.release();
}

void close_creator(tev_TransportCreator c) {
  tev_free(creator_data(c)->host);
  delete creator_data(c);
  tev_free(c);
}

// "udp_<host>_<port>".
bool parse_tinfo(const char* element, CreatorData* data, tev_Error* err) {
  std::string unresolved;
  if (parse_ip_contact(element, "udp", data, &unresolved, err)) return true;
  if (!unresolved.empty()) tev_DebugPrintf("udp:  Invalid host name (%s).\n", unresolved.c_str());
  return false;
}

}  // namespace

bool is_udp_transport(tev_Transport t) {
  return t->tr_class == &udp_class;
}

bool drop_udp_output(tev_Transport t) {
  State* s = state_of(t);
  if (!s->writing) return false;
  s->writing = false;
  tev_free(std::exchange(t->tr_outBuff, nullptr));
  t->tr_outNext = t->tr_outLimit = 0;
  return true;
}

void shut_udp_input(tev_Transport t) {
  State* s = state_of(t);
  if (s->incoming) return;
  {
    Locked held(tev_trmu);
    s->shut = true;
  }
  // The interruption wakes the waiters, also one that blocks on the socket for them all.
  tev_Error err = TEV_INIT_NO_ERR;
  if (!interrupt(t, &err)) tev_FreeErrp(&err);
}

tev_TransportCreator make_udp_creator(tev_TransportInfo tinfo, tev_Error* err) {
  _tev_AutoSetDebugLevel();
  auto* data = new (std::nothrow) CreatorData;
  if (!data) return raise(err, creator_memory);
  if (!parse_tinfo(tinfo[0], data, err)) {
    delete data;
    return nullptr;
  }
  auto creator = allocate_zeroed<tev_TransportCreator_s>(err);
  if (!creator) {
    tev_free(data->host);
    delete data;
    return raise(err, creator_memory);
  }
  *creator = {true, false, creator_fd_cost, create_transport, create_mooring, close_creator, data};
  clear(err);
  return creator.release();
}

}  // namespace tevk
