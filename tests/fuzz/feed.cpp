#include "feed.hh"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "tevkern.h"

namespace fuzz {
namespace {

constexpr tev_cardinal buffer_size = 4096;
constexpr tev_cardinal minor_misuse = 3;

struct Stream {
  std::vector<uint8_t> input;
  size_t next = 0;
  size_t chunk = buffer_size;
  tev_InputHandler handler = nullptr;
  void* rock = nullptr;
  bool eof_given = false;
  tev_byte in[buffer_size];
  tev_byte out[buffer_size];
};

struct Mooring {
  tev_InputHandler handler = nullptr;
  void* rock = nullptr;
};

struct Pending {
  std::vector<uint8_t> bytes;
  size_t chunk = buffer_size;
};

Pending pending;
std::string written;
std::vector<tev_Transport> open_streams;
Mooring* listening = nullptr;

Stream* stream_of(tev_Transport t) {
  return static_cast<Stream*>(t->tr_data);
}

tev_boolean misuse(tev_Error* err) {
  return TEV_ERR_CONS1(internal, err, minor, minor_misuse, tev_FALSE);
}

void clear(tev_Error* err) {
  *err = tev_success_err;
}

tev_integer one_fd(tev_Transport) {
  return 1;
}

tev_boolean set_input_handler(tev_Transport t, tev_InputHandler handler, void* rock,
                              tev_Error* err) {
  clear(err);
  Stream* s = stream_of(t);
  s->handler = handler;
  s->rock = rock;
  return tev_TRUE;
}

// Input is always there: bytes, or the end of the stream.
tev_boolean at_once(tev_Transport, tev_FineTime*, tev_Error* err) {
  clear(err);
  return tev_TRUE;
}

tev_boolean no_interrupt(tev_Transport, tev_Error* err) {
  clear(err);
  return tev_TRUE;
}

tev_ReadHeaderResultCode no_messages(tev_Transport, tev_boolean, tev_Error* err) {
  misuse(err);
  return tev_ReadHeaderResult_Error;
}

tev_boolean no_end(tev_Transport, tev_boolean, tev_Message*, tev_Error* err) {
  return misuse(err);
}

tev_boolean no_whole(tev_Transport, tev_Message*, tev_Error* err) {
  return misuse(err);
}

tev_boolean write_bytes(tev_Transport t, const tev_byte* bytes, tev_cardinal length, tev_boolean,
                        tev_Error* err) {
  clear(err);
  written.append(reinterpret_cast<const char*>(t->tr_outBuff), t->tr_outNext);
  t->tr_outNext = 0;
  if (bytes && length) written.append(reinterpret_cast<const char*>(bytes), length);
  return tev_TRUE;
}

tev_cardinal read_bytes(tev_Transport t, tev_byte* buffer, tev_cardinal length,
                        tev_TransportReport* report, tev_Error* err) {
  *report = {};
  clear(err);
  Stream* s = stream_of(t);
  if (t->tr_inNext != t->tr_inLimit) return misuse(err), 0;
  const size_t left = s->input.size() - s->next;
  if (left == 0) {
    report->eof = tev_TRUE;
    s->eof_given = true;
    return 0;
  }
  tev_byte* into = buffer ? buffer : t->tr_inBuff;
  const size_t room = buffer ? length : buffer_size;
  const auto count = static_cast<tev_cardinal>(std::min({left, s->chunk, room}));
  std::memcpy(into, s->input.data() + s->next, count);
  s->next += count;
  if (!buffer) {
    t->tr_inNext = 0;
    t->tr_inLimit = count;
  }
  return count;
}

tev_boolean close_stream(tev_Transport t, tev_integer* fds_freed, tev_Error* err) {
  clear(err);
  if (fds_freed) *fds_freed = 1;
  write_bytes(t, nullptr, 0, tev_TRUE, err);
  open_streams.erase(std::remove(open_streams.begin(), open_streams.end(), t), open_streams.end());
  delete stream_of(t);
  tev_free(t);
  return tev_TRUE;
}

tev_TransportClass_s stream_class = {
    tev_FALSE,   tev_TRUE, one_fd,   set_input_handler, at_once,    no_interrupt,
    no_messages, no_end,   no_whole, write_bytes,       read_bytes, close_stream,
};

// A transport over the pending input, which it takes.
tev_Transport make_stream(tev_Error* err) {
  auto* t = static_cast<tev_Transport>(
      tev_full_MallocE(sizeof(tev_Transport_s), err, __FILE__, __LINE__));
  if (!t) return nullptr;
  auto* s = new (std::nothrow) Stream;
  if (!s) {
    tev_free(t);
    return TEV_ERR_CONS1(no_memory, err, minor, sizeof(Stream), nullptr);
  }
  s->input = std::exchange(pending.bytes, {});
  s->chunk = std::max<size_t>(pending.chunk, 1);
  *t = {};
  t->tr_class = &stream_class;
  t->tr_data = s;
  t->tr_inBuff = s->in;
  t->tr_outBuff = s->out;
  t->tr_outLimit = buffer_size;
  open_streams.push_back(t);
  clear(err);
  return t;
}

tev_integer mooring_fd_cost(tev_Mooring, tev_boolean) {
  return 1;
}

tev_boolean set_req_handler(tev_Mooring m, tev_Server, tev_InputHandler handler, void* rock,
                            tev_Error* err) {
  clear(err);
  auto* mooring = static_cast<Mooring*>(m->mo_data);
  mooring->handler = handler;
  mooring->rock = rock;
  return tev_TRUE;
}

tev_boolean wait_for_req(tev_Mooring, tev_Server, tev_Error* err) {
  clear(err);
  return tev_TRUE;
}

tev_Transport accept_client(tev_Mooring, char** peerinfo, tev_integer* fds_taken, tev_Passport,
                            tev_Error* err) {
  if (fds_taken) *fds_taken = 0;
  if (peerinfo) {
    *peerinfo = tev_full_StrdupE("feed", err, __FILE__, __LINE__);
    if (!*peerinfo) return nullptr;
  }
  tev_Transport t = make_stream(err);
  if (!t) {
    if (peerinfo) tev_free(std::exchange(*peerinfo, nullptr));
    return nullptr;
  }
  if (fds_taken) *fds_taken = 1;
  return t;
}

tev_boolean close_mooring(tev_Mooring m, tev_integer* fds_freed, tev_Error* err) {
  clear(err);
  if (fds_freed) *fds_freed = 1;
  auto* mooring = static_cast<Mooring*>(m->mo_data);
  if (listening == mooring) listening = nullptr;
  delete mooring;
  tev_free(m);
  return tev_TRUE;
}

tev_integer creator_fd_cost(tev_TransportCreator, tev_boolean) {
  return 1;
}

tev_Transport create_transport(tev_TransportCreator, tev_boolean, tev_integer* fds_taken,
                               tev_Passport, tev_Error* err) {
  tev_Transport t = make_stream(err);
  if (fds_taken) *fds_taken = t ? 1 : 0;
  return t;
}

// A copy of tinfo as one block that tev_free releases, as the kernel's own are.
tev_TransportInfo copy_tinfo(tev_TransportInfo tinfo, tev_Error* err) {
  size_t count = 0, text = 0;
  for (; tinfo[count]; ++count) text += std::strlen(tinfo[count]) + 1;
  const size_t table = (count + 1) * sizeof(char*);
  auto* block = static_cast<char*>(tev_full_MallocE(table + text, err, __FILE__, __LINE__));
  if (!block) return nullptr;
  auto copy = reinterpret_cast<tev_TransportInfo>(block);
  char* next = block + table;
  for (size_t i = 0; i < count; ++i) {
    copy[i] = next;
    const size_t length = std::strlen(tinfo[i]) + 1;
    std::memcpy(next, tinfo[i], length);
    next += length;
  }
  copy[count] = nullptr;
  return copy;
}

tev_TransportInfo tinfo_of(tev_TransportCreator c) {
  return static_cast<tev_TransportInfo>(c->tcr_data);
}

tev_Mooring create_mooring(tev_TransportCreator c, tev_TransportInfo* tinfo_out, tev_boolean,
                           tev_integer* fds_taken, tev_Passport, tev_Error* err) {
  if (fds_taken) *fds_taken = 0;
  if (tinfo_out && !(*tinfo_out = copy_tinfo(tinfo_of(c), err))) return nullptr;
  auto* m =
      static_cast<tev_Mooring>(tev_full_MallocE(sizeof(tev_Mooring_s), err, __FILE__, __LINE__));
  if (!m) return nullptr;
  auto* mooring = new Mooring;
  *m = {mooring_fd_cost, set_req_handler, wait_for_req, accept_client, close_mooring, mooring};
  listening = mooring;
  if (fds_taken) *fds_taken = 1;
  return m;
}

void close_creator(tev_TransportCreator c) {
  tev_free(tinfo_of(c));
  tev_free(c);
}

// Made for "feed_..." and for every stack that names TCP or UDP, which the feed replaces.
tev_TransportCreator make_creator(tev_TransportInfo tinfo, tev_Error* err) {
  tev_TransportInfo own = copy_tinfo(tinfo, err);
  if (!own) return nullptr;
  auto* c = static_cast<tev_TransportCreator>(
      tev_full_MallocE(sizeof(tev_TransportCreator_s), err, __FILE__, __LINE__));
  if (!c) {
    tev_free(own);
    return nullptr;
  }
  *c = {tev_FALSE, tev_TRUE, creator_fd_cost, create_transport, create_mooring, close_creator, own};
  clear(err);
  return c;
}

bool is_open(tev_Transport t) {
  return std::find(open_streams.begin(), open_streams.end(), t) != open_streams.end();
}

void stop_loop(void* stop) {
  tev_ExitMainLoop(static_cast<int*>(stop));
}

// Runs the main loop until the alarms that are due now have fired: a server frees the records
// of the connections it served from one.
void run_due_alarms() {
  static tev_Alarm alarm = tev_CreateAlarm();
  int stop = 0;
  tev_SetAlarm(alarm, tev_FineTime_Add(tev_FineTime_Now(), tev_FineTime_FromDouble(0.0001)),
               stop_loop, &stop);
  tev_RunMainLoop(&stop);
}

}  // namespace

void register_feed_transport() {
  for (const char* name : {"feed", "tcp", "udp"}) {
    tev_Error err = tev_RegisterTransport(name, make_creator, tev_TRUE);
    if (TEV_ERRNOK(err)) __builtin_trap();
  }
}

void set_next_input(const uint8_t* data, size_t size, size_t chunk) {
  pending.bytes.assign(data, data + size);
  pending.chunk = chunk;
}

std::string take_output() {
  return std::exchange(written, {});
}

bool serve_one_connection(int rounds) {
  if (!listening || !listening->handler) return false;
  const size_t before = open_streams.size();
  listening->handler(listening->rock);
  if (open_streams.size() == before) return true;  // declined
  tev_Transport t = open_streams.back();
  for (int round = 0; round < rounds && is_open(t); ++round) {
    Stream* s = stream_of(t);
    if (!s->handler) break;
    s->handler(s->rock);
  }
  run_due_alarms();
  return !is_open(t);
}

int open_transports() {
  return static_cast<int>(open_streams.size());
}

void drop_idle_connections() {
  const tev_cardinal budget = tev_GetFDBudget();
  tev_SetFDBudget(0);
  tev_SetFDBudget(budget);
}

}  // namespace fuzz
