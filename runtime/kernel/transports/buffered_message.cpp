// The buffered input message: the rest of a message copied aside in chunks as a read-only
// transport, so that a reply read for another call can be parked while the connection reads on.

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "owned.hh"
#include "raise.hh"
#include "trace.hh"
#include "transport_io.hh"

namespace tevk {
namespace {

constexpr tev_cardinal chunk_bytes = 4096;

// The unread bytes are the length bytes of data from offset on; chunks are filled from the start,
// so offset stays 0.
struct Chunk {
  Chunk* next = nullptr;
  tev_cardinal offset = 0;
  tev_cardinal length = 0;
  tev_byte data[chunk_bytes];
};

struct Chunks {
  Chunk* first = nullptr;  // the chunk being read; those before it are freed
};

Chunks* chunks_of(tev_Transport t) {
  return static_cast<Chunks*>(t->tr_data);
}

void free_chunks(Chunk* chunk) {
  while (chunk) delete std::exchange(chunk, chunk->next);
}

tev_integer no_fds(tev_Transport) {
  return 0;
}

tev_boolean refuse_handler(tev_Transport, tev_InputHandler, void*, tev_Error* err) {
  return raise(err, internal::read_only_message);
}

// The whole message was copied before the transport was handed out, so there is nothing to wait
// for.
tev_boolean at_once(tev_Transport, tev_FineTime*, tev_Error* err) {
  clear(err);
  return true;
}

tev_boolean no_interrupt(tev_Transport, tev_Error* err) {
  clear(err);
  return true;
}

tev_ReadHeaderResultCode refuse_begin(tev_Transport, tev_boolean, tev_Error* err) {
  raise(err, internal::not_writable);
  return tev_ReadHeaderResult_Error;
}

// Ending only takes the buffer away, after which read_bytes refuses and a second end fails. The
// chunks still left stay until close_message.
tev_boolean end_message(tev_Transport t, tev_boolean, tev_Message*, tev_Error* err) {
  if (!t->tr_inBuff) return raise(err, internal::no_message);
  t->tr_inBuff = nullptr;
  t->tr_inNext = t->tr_inLimit = 0;
  clear(err);
  return true;
}

tev_boolean refuse_send(tev_Transport, tev_Message*, tev_Error* err) {
  return raise(err, internal::not_writable);
}

tev_boolean refuse_write(tev_Transport, const tev_byte*, tev_cardinal, tev_boolean,
                         tev_Error* err) {
  return raise(err, internal::not_writable);
}

// Steps to the next chunk. With a null buffer it only puts that chunk in place and returns its
// length; otherwise it also copies what fits and leaves the rest in place.
tev_cardinal read_bytes(tev_Transport t, tev_byte* buffer, tev_cardinal length,
                        tev_TransportReport* report, tev_Error* err) {
  if (!t->tr_inBuff) return raise(err, internal::not_in_message), 0;
  // Stepping on now would free a chunk that still has unread bytes.
  if (t->tr_inNext < t->tr_inLimit) return raise(err, internal::bytes_left_in_place), 0;
  Chunks* chunks = chunks_of(t);
  // A chunk is freed only when the read after it is made, so pointers into it hold until then.
  // Past the last chunk first is null, and further reads report the end again.
  if (Chunk* done = chunks->first) {
    chunks->first = done->next;
    delete done;
  }
  clear(err);
  Chunk* next = chunks->first;
  if (!next) {
    TEV_TRACE(CONNECTION, "tevbufxp.ReadBytes(%p): at EOM&F.\n", static_cast<void*>(t));
    report->eom = report->eof = true;
    // Every chunk is freed; the message stays readable, with nothing in place, until it is ended.
    t->tr_inBuff = t->tr_scratch;
    t->tr_inNext = t->tr_inLimit = 0;
    return 0;
  }
  TEV_TRACE(CONNECTION, "tevbufxp.ReadBytes(%p): next chunk has %lu bytes\n", static_cast<void*>(t),
            static_cast<unsigned long>(next->length));
  t->tr_inBuff = next->data;
  t->tr_inNext = next->offset;
  t->tr_inLimit = next->offset + next->length;
  // The last chunk can be empty, as after a message of exactly 4096 bytes; then 0 is returned
  // without an end, and the next read reports it.
  if (!buffer) return next->length;
  // Asking for 100 bytes of a 4096-byte chunk copies 100 and leaves 3996 to be read in place.
  const tev_cardinal count = std::min(length, next->length);
  std::memcpy(buffer, next->data + t->tr_inNext, count);
  t->tr_inNext += count;
  return count;
}

// Frees the unread chunks too, so a parked message can be closed without being read to its end.
tev_boolean close_message(tev_Transport t, tev_integer* fds_freed, tev_Error* err) {
  TEV_TRACE(CONNECTION, "tevbufxp.Close(%p)\n", static_cast<void*>(t));
  free_chunks(chunks_of(t)->first);
  delete chunks_of(t);
  tev_free(t);
  if (fds_freed) *fds_freed = 0;
  clear(err);
  return true;
}

// The initializers are positional and must keep the field order of tev_TransportClass_s.
tev_TransportClass_s buffered_message_class = {
    true,         true,        no_fds,      refuse_handler, at_once,    no_interrupt,
    refuse_begin, end_message, refuse_send, refuse_write,   read_bytes, close_message,
};

}  // namespace
}  // namespace tevk

using namespace tevk;

extern "C" {

// Drains the rest of source's current message and ends it there, so that source can go on to its
// next message. What was read before a failure is discarded with the chunks.
tev_Transport _tev_BufferInputMessage(tev_Transport source, tev_Error* err) {
  auto transport = allocate_zeroed<tev_Transport_s>(err);
  if (!transport) return nullptr;
  auto* chunks = new (std::nothrow) Chunks;
  if (!chunks) return raise_no_memory(err, sizeof(Chunks));
  transport->tr_class = &buffered_message_class;
  transport->tr_data = chunks;
  // The owner covers only the transport itself; the chunks hang on a bare pointer, so the failure
  // exits below have to free them through this.
  auto fail = [&]() -> tev_Transport {
    free_chunks(chunks->first);
    delete chunks;
    return nullptr;
  };

  // tail is the link to fill next, which makes the first chunk no special case. A chunk is linked
  // before it is read into, so fail() frees it as well.
  Chunk** tail = &chunks->first;
  unsigned long count = 0, total = 0;
  tev_TransportReport report{};
  // The report starts clear, so the loop runs at least once and the first chunk used below exists
  // even for an empty message.
  while (!report.eom && !report.eof) {
    auto* chunk = new (std::nothrow) Chunk;
    if (!chunk) return raise_no_memory(err, sizeof(Chunk)), fail();
    *tail = chunk;
    tail = &chunk->next;
    ++count;
    const bool in_place = source->tr_inBuff && source->tr_inNext < source->tr_inLimit;
    if (!in_place && !source->tr_class->tc_wait_for_input(source, nullptr, err)) return fail();
    chunk->length = _tev_transportReadUpTo(source, chunk->data, chunk_bytes, &report, err);
    if (TEV_ERRNOK(*err)) return fail();
    total += chunk->length;
  }
  if (!source->tr_class->tc_end_message(source, false, nullptr, err)) return fail();
  TEV_TRACE(CONNECTION, "_tev_BufferInputMessage(%p) makes %p from %lu bytes in %lu chunks.\n",
            static_cast<void*>(source), static_cast<void*>(transport.get()), total, count);
  // The first chunk is put in place here, so the first read_bytes call frees it and moves to the
  // second. For an empty message that call reports the end.
  transport->tr_inBuff = chunks->first->data;
  transport->tr_inNext = 0;
  transport->tr_inLimit = chunks->first->length;
  return transport.release();
}

}  // extern "C"
