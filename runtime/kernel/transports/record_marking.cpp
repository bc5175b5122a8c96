// Record marking: messages over a reliable byte stream, each sent as fragments behind a 4-byte
// header (bit 31: last fragment; bits 0-30: the fragment's length).

#include "record_marking.hh"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "owned.hh"
#include "raise.hh"
#include "tcp.hh"
#include "trace.hh"
#include "transport_io.hh"

namespace tevk {
namespace {

// The span of one fragment: its header, its data and room for the header of a large value.
constexpr tev_cardinal buffer_size = 8200;
// Full fragments of a message wait in the output buffer until it holds this much, so that a
// message of small values leaves in one write rather than one for each fragment.
constexpr tev_cardinal output_size = 8 * buffer_size;
// The rest of a fragment of small values is read in one piece of up to this much. A read that
// may meet a large value's header (at a message's start, or a fragment's) takes a fragment's
// span at most, so that the large value is read straight into its own storage.
constexpr tev_cardinal input_size = 64 * 1024;
// Writes and reads at least this long bypass the buffers.
constexpr tev_cardinal large_transfer = 1024;
constexpr tev_cardinal min_room = 16;
constexpr tev_cardinal last_bit = 0x80000000u;

struct State {
  bool input_failed = false;
  bool reading = false;
  bool last_fragment = false;
  bool at_message_start = false;
  tev_cardinal valid = 0;      // bytes held in the input buffer
  tev_cardinal remaining = 0;  // bytes of the current fragment not yet in the buffer
  bool writing = false;
  tev_cardinal window = 0;          // where the span of the current output fragment begins
  tev_cardinal fragment_start = 0;  // where the current output fragment's data begin
  tev_cardinal message_start = 0;   // where the current output message's first header is
  tev_cardinal message_window = 0;  // the span that the message's first header is in
  bool message_partly_sent = false;
  // A large value of the current message, kept by reference: it leaves with the bytes buffered
  // before and after it, which are split at held_at.
  const tev_byte* held = nullptr;
  tev_cardinal held_length = 0;
  tev_cardinal held_at = 0;
  tev_Transport lower = nullptr;
  tev_byte in[input_size];
  tev_byte out[output_size];
};

State* state_of(tev_Transport t) {
  return static_cast<State*>(t->tr_data);
}

void store_header(tev_byte* at, tev_cardinal length, bool last) {
  const tev_cardinal header = length | (last ? last_bit : 0);
  for (int i = 0; i < 4; ++i) at[i] = static_cast<tev_byte>(header >> (24 - 8 * i));
}

bool write_lower(State* s, const tev_byte* bytes, tev_cardinal length, bool flush, tev_Error* err) {
  return s->lower->tr_class->tc_write_bytes(s->lower, bytes, length, flush, err);
}

// Starts a fragment's span at `window` of the output buffer.
void start_fragment(tev_Transport t, tev_cardinal window) {
  State* s = state_of(t);
  s->window = window;
  t->tr_outNext = s->fragment_start = window + 4;
  t->tr_outLimit = window + buffer_size - 4;
}

// Starts the output buffer over with a fresh fragment span, once what it held has been written.
void restart_output(tev_Transport t) {
  State* s = state_of(t);
  start_fragment(t, 0);
  s->message_start = 0;
  s->message_partly_sent = true;
}

// Writes the first `end` bytes of the output buffer, with the held value among them in its place,
// in one gathered write. With more set to yes the message goes on: the lower layer is not flushed,
// and the socket may hold the tail of the write until the next.
bool send_pending(tev_Transport t, tev_cardinal end, plat::MoreFollows more, tev_Error* err) {
  State* s = state_of(t);
  if (!s->held) return write_lower(s, s->out, end, more == plat::MoreFollows::no, err);
  plat::SendPiece pieces[3];
  std::size_t count = 0;
  if (s->held_at > 0) pieces[count++] = {s->out, s->held_at};
  pieces[count++] = {s->held, s->held_length};
  if (end > s->held_at) pieces[count++] = {s->out + s->held_at, end - s->held_at};
  s->held = nullptr;
  s->held_length = s->held_at = 0;
  return write_gathered(s->lower, std::span(pieces, count), more, err);
}

// How much a read of the rest of a fragment asks for. With packets traced, each read is dumped,
// and a dump shows whole only the reads of a fragment's span.
tev_cardinal rest_read() {
  return tracing(debug_bit::PACKET) ? buffer_size : input_size;
}

// Reads up to `most` bytes into the input buffer after the bytes it holds; answers the count read.
tev_cardinal read_lower(tev_Transport t, tev_cardinal most, tev_TransportReport* report,
                        tev_Error* err) {
  State* s = state_of(t);
  if (t->tr_inNext > 0) {
    std::memmove(s->in, s->in + t->tr_inNext, s->valid - t->tr_inNext);
    s->valid -= t->tr_inNext;
    t->tr_inLimit -= t->tr_inNext;
    t->tr_inNext = 0;
  }
  const tev_cardinal count = _tev_transportReadUpTo(
      s->lower, s->in + s->valid, std::min(most, input_size - s->valid), report, err);
  s->valid += count;
  return count;
}

tev_integer fd_cost(tev_Transport t) {
  tev_Transport lower = state_of(t)->lower;
  return lower->tr_class->tc_fd_cost(lower);
}

tev_cardinal buffered_past_next(tev_Transport t) {
  return state_of(t)->valid - t->tr_inNext;
}

tev_boolean set_input_handler(tev_Transport t, tev_InputHandler handler, void* rock,
                              tev_Error* err) {
  if (handler && t->tr_inLimit < state_of(t)->valid) {
    handler(rock);
    clear(err);
    return false;
  }
  return _tev_SetTransportInputHandler(state_of(t)->lower, handler, rock, err);
}

tev_boolean wait_for_input(tev_Transport t, tev_FineTime* limit, tev_Error* err) {
  State* s = state_of(t);
  const bool in_place = t->tr_inNext < t->tr_inLimit;
  if (buffered_past_next(t) >= 4 ||
      (s->reading && (in_place || (s->last_fragment && s->remaining == 0)))) {
    clear(err);
    return true;
  }
  return s->lower->tr_class->tc_wait_for_input(s->lower, limit, err);
}

tev_boolean interrupt(tev_Transport t, tev_Error* err) {
  tev_Transport lower = state_of(t)->lower;
  return lower->tr_class->tc_interrupt(lower, err);
}

// Parses the fragment header buffered at the read position (at least 4 bytes are there) and
// makes what of its fragment the buffer holds readable in place.
void take_fragment_header(tev_Transport t, State* s) {
  const tev_byte* h = s->in + t->tr_inNext;
  const tev_cardinal header =
      (tev_cardinal{h[0]} << 24) | (tev_cardinal{h[1]} << 16) | (tev_cardinal{h[2]} << 8) | h[3];
  const tev_cardinal fragment = header & ~last_bit;
  s->last_fragment = (header & last_bit) != 0;
  s->at_message_start = false;
  t->tr_inNext += 4;
  const tev_cardinal here = std::min(fragment, s->valid - t->tr_inNext);
  t->tr_inLimit = t->tr_inNext + here;
  s->remaining = fragment - here;
  TEV_TRACE(SUNRPCRM, "sunrpcrm(%p): Parse header of length %lu chunk (last=%d), %lu in buffer.\n",
            static_cast<void*>(t), static_cast<unsigned long>(fragment), s->last_fragment ? 1 : 0,
            static_cast<unsigned long>(here));
}

tev_ReadHeaderResultCode begin_message(tev_Transport t, tev_boolean input, tev_Error* err) {
  State* s = state_of(t);
  TEV_TRACE(SUNRPCRM, "sunrpcrm(%p): BeginMessage(%s)\n", static_cast<void*>(t),
            input ? "input" : "output");
  if (s->reading || s->writing) {
    raise(err, internal::message_in_progress);
    return tev_ReadHeaderResult_Error;
  }
  clear(err);
  if (!input) {
    s->writing = true;
    s->message_start = t->tr_outNext;
    s->message_window = s->window;
    s->message_partly_sent = false;
    t->tr_outNext += 4;
    s->fragment_start = t->tr_outNext;
    t->tr_outLimit = s->window + buffer_size - 4;
    return tev_ReadHeaderResult_Success;
  }
  if (s->input_failed) {
    raise(err, comm_failure::input_failed);
    return tev_ReadHeaderResult_Error;
  }
  s->at_message_start = true;
  s->last_fragment = false;
  s->remaining = 0;
  t->tr_inLimit = t->tr_inNext;
  if (s->valid == t->tr_inNext) {
    tev_TransportReport report{};
    const tev_cardinal count = read_lower(t, buffer_size, &report, err);
    if (TEV_ERRNOK(*err)) {
      s->input_failed = true;
      return tev_ReadHeaderResult_Error;
    }
    if (count == 0) {
      if (!report.eof) return tev_ReadHeaderResult_NoData;
      s->input_failed = true;
      return tev_ReadHeaderResult_EOF;
    }
  }
  s->reading = true;
  // The first fragment's header is taken at once when it has arrived, so that the message's
  // first words are read in place; read_bytes takes it otherwise.
  if (buffered_past_next(t) >= 4) take_fragment_header(t, s);
  return tev_ReadHeaderResult_Success;
}

// Reads the current fragment's bytes from the stream straight into a large reader's buffer,
// past the input buffer, which is empty; never beyond the fragment. What follows them comes
// along into the input buffer in the same receive: the rest of the fragment, readable in place,
// or the next fragment's header, taking a fragment's span at most so that a large value behind
// that header reaches its own storage too.
tev_cardinal read_directly(tev_Transport t, tev_byte* buffer, tev_cardinal length,
                           tev_TransportReport* report, tev_Error* err) {
  State* s = state_of(t);
  const tev_cardinal wanted = std::min(length, s->remaining);
  tev_TransportReport lower_report{};
  const tev_cardinal got =
      read_pair(s->lower, buffer, wanted, s->in, buffer_size, &lower_report, err);
  if (TEV_ERRNOK(*err)) return 0;
  const tev_cardinal count = std::min(got, wanted);
  TEV_TRACE(SUNRPCRM, "sunrpcrm(%p): Read %lu more bytes, out of %lu remaining.\n",
            static_cast<void*>(t), static_cast<unsigned long>(count),
            static_cast<unsigned long>(s->remaining));
  s->remaining -= count;
  s->valid = got - count;
  t->tr_inLimit = std::min(s->remaining, s->valid);
  s->remaining -= t->tr_inLimit;
  if (count == 0 && lower_report.eof) {
    TEV_TRACE(SUNRPCRM, "sunrpcrm(%p): unexpected EOF in chunk remainder!\n",
              static_cast<void*>(t));
    s->input_failed = true;
    report->eom = report->eof = true;
  }
  return count;
}

// Makes more of the current message readable in place, or reads a large request past it.
// Called only when none is left in place.
tev_cardinal read_bytes(tev_Transport t, tev_byte* buffer, tev_cardinal length,
                        tev_TransportReport* report, tev_Error* err) {
  State* s = state_of(t);
  if (!s->reading) return raise(err, internal::not_in_message), 0;
  if (t->tr_inLimit != t->tr_inNext) return raise(err, internal::bytes_left_in_place), 0;
  *report = {};
  clear(err);
  while (t->tr_inNext == t->tr_inLimit) {
    if (s->last_fragment && s->remaining == 0) {
      report->eom = true;
      return 0;
    }
    if (s->remaining > 0) {
      // Every buffered byte belongs to this fragment, so the buffer starts over.
      t->tr_inNext = t->tr_inLimit = s->valid = 0;
      if (buffer && length >= large_transfer) return read_directly(t, buffer, length, report, err);
      tev_TransportReport lower_report{};
      const tev_cardinal count = read_lower(t, rest_read(), &lower_report, err);
      if (TEV_ERRNOK(*err)) return 0;
      TEV_TRACE(SUNRPCRM, "sunrpcrm(%p): Read %lu more bytes, out of %lu remaining.\n",
                static_cast<void*>(t), static_cast<unsigned long>(count),
                static_cast<unsigned long>(s->remaining));
      t->tr_inLimit = std::min(s->remaining, s->valid);
      s->remaining -= t->tr_inLimit;
      if (count > 0 && lower_report.eof && s->remaining == 0 && s->last_fragment &&
          s->valid == t->tr_inLimit)
        TEV_TRACE(SUNRPCRM, "sunrpcrm(%p): chunk ends cleanly after remainder.\n",
                  static_cast<void*>(t));
      if (count == 0) {
        if (lower_report.eof) {
          TEV_TRACE(SUNRPCRM, "sunrpcrm(%p): unexpected EOF in chunk remainder!\n",
                    static_cast<void*>(t));
          s->input_failed = true;
          report->eom = report->eof = true;
        }
        return 0;
      }
      continue;
    }
    if (buffered_past_next(t) < 4) {
      const tev_cardinal before = buffered_past_next(t);
      tev_TransportReport lower_report{};
      const tev_cardinal count = read_lower(t, buffer_size, &lower_report, err);
      if (TEV_ERRNOK(*err)) return 0;
      TEV_TRACE(SUNRPCRM,
                "sunrpcrm(%p): Read %lu more bytes, in addition to %lu previous, of next chunk "
                "(incl header).\n",
                static_cast<void*>(t), static_cast<unsigned long>(count),
                static_cast<unsigned long>(before));
      if (buffered_past_next(t) < 4) {
        if (lower_report.eof) {
          if (s->at_message_start && s->valid == 0)
            TEV_TRACE(SUNRPCRM, "sunrpcrm(%p): No more messages incoming.\n",
                      static_cast<void*>(t));
          else
            TEV_TRACE(SUNRPCRM, "sunrpcrm(%p): EOF while reading header.\n", static_cast<void*>(t));
          s->input_failed = true;
          report->eom = report->eof = true;
        }
        return 0;
      }
    }
    take_fragment_header(t, s);
  }
  const tev_cardinal readable = t->tr_inLimit - t->tr_inNext;
  if (!buffer) return readable;
  const tev_cardinal count = std::min(length, readable);
  std::memcpy(buffer, s->in + t->tr_inNext, count);
  t->tr_inNext += count;
  return count;
}

tev_boolean end_input(tev_Transport t, tev_Error* err) {
  State* s = state_of(t);
  TEV_TRACE(SUNRPCRM, "sunrpcrm(%p): EndMessage(input)\n", static_cast<void*>(t));
  bool dropped = false;
  clear(err);
  for (;;) {
    dropped = dropped || t->tr_inNext != t->tr_inLimit;
    t->tr_inNext = t->tr_inLimit;
    if ((s->last_fragment && s->remaining == 0) || s->input_failed) break;
    tev_TransportReport report{};
    const tev_cardinal count = read_bytes(t, nullptr, 0, &report, err);
    if (TEV_ERRNOK(*err)) {
      s->input_failed = true;
      s->reading = false;
      return false;
    }
    if (report.eom || report.eof) break;
    if (count == 0 && !s->lower->tr_class->tc_wait_for_input(s->lower, nullptr, err)) {
      s->input_failed = true;
      s->reading = false;
      return false;
    }
  }
  s->reading = false;
  t->tr_inLimit = t->tr_inNext;
  if (dropped) return raise(err, internal::unread_bytes_dropped);
  return true;
}

tev_boolean end_output(tev_Transport t, tev_boolean flush, tev_Error* err) {
  State* s = state_of(t);
  const tev_cardinal chunk = t->tr_outNext - s->fragment_start;
  store_header(s->out + s->fragment_start - 4, chunk, true);
  TEV_TRACE(SUNRPCRM, "sunrpcrm(%p): EndMessage(output, flush=%d, last chunkSize=%lu)\n",
            static_cast<void*>(t), flush, static_cast<unsigned long>(chunk));
  s->writing = false;
  bool ok = true;
  clear(err);
  // Without flush an ended message may wait in the buffer for a later one (batching), unless it
  // holds a large value, whose bytes are the caller's again once the message has ended.
  const bool now = flush || s->held;
  if (now || s->window + buffer_size < t->tr_outNext + 8) {
    ok = send_pending(t, t->tr_outNext, now ? plat::MoreFollows::no : plat::MoreFollows::yes, err);
    t->tr_outNext = 0;
    s->window = 0;
  }
  t->tr_outLimit = t->tr_outNext;
  return ok;
}

tev_boolean end_message(tev_Transport t, tev_boolean flush, tev_Message*, tev_Error* err) {
  State* s = state_of(t);
  if (s->writing) return end_output(t, flush, err);
  if (s->reading) return end_input(t, err);
  return raise(err, internal::no_message);
}

tev_boolean send_whole_message(tev_Transport, tev_Message*, tev_Error* err) {
  return raise(err, internal::no_retransmission);
}

// Closes the current fragment (not the last of its message) and starts a new one behind it,
// sending the buffer first when it has no room for another fragment's span.
bool send_fragment(tev_Transport t, tev_Error* err) {
  State* s = state_of(t);
  store_header(s->out + s->fragment_start - 4, t->tr_outNext - s->fragment_start, false);
  TEV_TRACE(SUNRPCRM, "sunrpcrm(%p): Writing length %lu chunk.\n", static_cast<void*>(t),
            static_cast<unsigned long>(t->tr_outNext - s->fragment_start));
  if (t->tr_outNext + buffer_size <= output_size) {
    s->window = t->tr_outNext;
    t->tr_outNext = s->fragment_start = s->window + 4;
    t->tr_outLimit = s->window + buffer_size - 4;
    return true;
  }
  const bool ok = send_pending(t, t->tr_outNext, plat::MoreFollows::yes, err);
  restart_output(t);
  return ok;
}

// Keeps a large value by reference, its header buffered before it, to leave with the rest of its
// message in one write at the message's end, so that the peer is woken once, by all of it. What is
// pending leaves first (marked as followed by more) when a value is held already, and the value
// leaves at once when the buffer has no room for a fragment's span behind it.
bool hold_value(tev_Transport t, const tev_byte* bytes, tev_cardinal length, tev_Error* err) {
  State* s = state_of(t);
  if (s->held) {
    const bool ok = send_pending(t, t->tr_outNext, plat::MoreFollows::yes, err);
    restart_output(t);
    if (!ok) return false;
  } else {
    start_fragment(t, t->tr_outNext);
  }
  s->held = bytes;
  s->held_length = length;
  s->held_at = s->window;
  if (s->window + buffer_size <= output_size) return true;
  const bool ok = send_pending(t, s->window, plat::MoreFollows::yes, err);
  restart_output(t);
  return ok;
}

// Small values are copied into the output buffer; a large one is kept by reference (hold_value),
// so its bytes must stay unchanged until its message has ended.
tev_boolean write_bytes(tev_Transport t, const tev_byte* bytes, tev_cardinal length, tev_boolean,
                        tev_Error* err) {
  State* s = state_of(t);
  if (!s->writing) return raise(err, internal::not_in_message);
  clear(err);
  if (length < large_transfer) {
    const tev_cardinal fit = std::min(length, t->tr_outLimit - t->tr_outNext);
    if (fit) std::memcpy(s->out + t->tr_outNext, bytes, fit);
    t->tr_outNext += fit;
    if (fit < length || t->tr_outLimit - t->tr_outNext < min_room) {
      if (!send_fragment(t, err)) return false;
      // An empty value may come without bytes at all.
      if (length > fit) std::memcpy(s->out + t->tr_outNext, bytes + fit, length - fit);
      t->tr_outNext += length - fit;
    }
  } else {
    if (t->tr_outNext == s->fragment_start) {
      store_header(s->out + s->fragment_start - 4, length, false);
      TEV_TRACE(SUNRPCRM, "sunrpcrm(%p): Writing header for length %lu chunk.\n",
                static_cast<void*>(t), static_cast<unsigned long>(length));
    } else {
      const tev_cardinal current = t->tr_outNext - s->fragment_start;
      store_header(s->out + s->fragment_start - 4, current, false);
      store_header(s->out + t->tr_outNext, length, false);
      t->tr_outNext += 4;
      TEV_TRACE(SUNRPCRM, "sunrpcrm(%p): Writing length %lu chunk, plus header for length %lu.\n",
                static_cast<void*>(t), static_cast<unsigned long>(current),
                static_cast<unsigned long>(length));
    }
    TEV_TRACE(SUNRPCRM, "sunrpcrm(%p): Writing length %lu chunk body.\n", static_cast<void*>(t),
              static_cast<unsigned long>(length));
    if (!hold_value(t, bytes, length, err)) return false;
  }
  _tev_Assert(t->tr_outLimit - t->tr_outNext >= min_room,
              "_sunrpcrm_WriteBytes failed to provide at least 16 bytes in output buffer");
  return true;
}

tev_boolean close_transport(tev_Transport t, tev_integer* fds_freed, tev_Error* err) {
  State* s = state_of(t);
  TEV_TRACE(SUNRPCRM, "sunrpcrm(%p): Close(lower=%p)\n", static_cast<void*>(t),
            static_cast<void*>(s->lower));
  // Ended messages still waiting for a flush (batched requests) leave before the stream ends.
  const tev_cardinal pending = s->writing ? s->message_start : t->tr_outNext;
  if (pending > 0) {
    tev_Error ignored = TEV_INIT_NO_ERR;
    if (!write_lower(s, s->out, pending, true, &ignored)) tev_FreeErrp(&ignored);
  }
  tev_Transport lower = s->lower;
  delete s;
  tev_free(t);
  return lower->tr_class->tc_close(lower, fds_freed, err);
}

tev_TransportClass_s record_marking_class = {
    true,
    true,
    fd_cost,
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

tev_Transport wrap(tev_Transport lower, tev_Error* err) {
  auto* state = new (std::nothrow) State;
  auto transport = allocate_zeroed<tev_Transport_s>(err);
  if (!state || !transport) {
    delete state;
    if (!state) raise_no_memory(err, sizeof(State));
    tev_Error ignored = TEV_INIT_NO_ERR;
    lower->tr_class->tc_close(lower, nullptr, &ignored);
    return nullptr;
  }
  state->lower = lower;
  transport->tr_class = &record_marking_class;
  transport->tr_data = state;
  transport->tr_inBuff = state->in;
  transport->tr_outBuff = state->out;
  TEV_TRACE(SUNRPCRM, "sunrpcrm:NewTrans(lower=%p) = %p\n", static_cast<void*>(lower),
            static_cast<void*>(transport.get()));
  clear(err);
  return transport.release();
}

// ---- the mooring and the creator

tev_Mooring lower_of(tev_Mooring m) {
  return static_cast<tev_Mooring>(m->mo_data);
}

tev_integer mooring_fd_cost(tev_Mooring m, tev_boolean add) {
  return lower_of(m)->mo_fd_cost(lower_of(m), add);
}

tev_boolean set_req_handler(tev_Mooring m, tev_Server server, tev_InputHandler handler, void* rock,
                            tev_Error* err) {
  return lower_of(m)->mo_set_req_handler(lower_of(m), server, handler, rock, err);
}

tev_boolean wait_for_req(tev_Mooring m, tev_Server server, tev_Error* err) {
  return lower_of(m)->mo_wait_for_req(lower_of(m), server, err);
}

tev_Transport accept_client(tev_Mooring m, char** peerinfo, tev_integer* fds_taken,
                            tev_Passport passport, tev_Error* err) {
  char* lower_peer = nullptr;
  tev_Transport lower = lower_of(m)->mo_accept_client(lower_of(m), peerinfo ? &lower_peer : nullptr,
                                                      fds_taken, passport, err);
  OwnedString owned_peer(lower_peer);
  if (!lower) return nullptr;
  // A failure from here on closes the accepted socket again: none is left taken.
  if (peerinfo) {
    *peerinfo = tev_Strcat3E("sunrpcrm", " over ", lower_peer, err);
    if (!*peerinfo) {
      tev_Error ignored = TEV_INIT_NO_ERR;
      lower->tr_class->tc_close(lower, nullptr, &ignored);
      if (fds_taken) *fds_taken = 0;
      return nullptr;
    }
  }
  tev_Transport transport = wrap(lower, err);
  if (!transport) {
    if (peerinfo) tev_free(std::exchange(*peerinfo, nullptr));
    if (fds_taken) *fds_taken = 0;
  }
  return transport;
}

tev_boolean close_mooring(tev_Mooring m, tev_integer* fds_freed, tev_Error* err) {
  TEV_TRACE(SUNRPCRM, "sunrpcrm(%p): CloseMooring(lower=%p)\n", static_cast<void*>(m),
            static_cast<void*>(lower_of(m)));
  if (!lower_of(m)->mo_close(lower_of(m), fds_freed, err)) return false;
  tev_free(m);
  return true;
}

tev_TransportCreator lower_creator(tev_TransportCreator c) {
  return static_cast<tev_TransportCreator>(c->tcr_data);
}

tev_integer creator_fd_cost(tev_TransportCreator c, tev_boolean mooring) {
  return lower_creator(c)->tcr_fd_cost(lower_creator(c), mooring);
}

tev_Transport create_transport(tev_TransportCreator c, tev_boolean, tev_integer* fds_taken,
                               tev_Passport passport, tev_Error* err) {
  tev_TransportCreator lower_c = lower_creator(c);
  tev_Transport lower = lower_c->tcr_create_transport(lower_c, false, fds_taken, passport, err);
  if (!lower) return nullptr;
  if (lower->tr_class->tc_boundaried || !lower->tr_class->tc_reliable) {
    tev_Error ignored = TEV_INIT_NO_ERR;
    lower->tr_class->tc_close(lower, nullptr, &ignored);
    if (fds_taken) *fds_taken = 0;
    return raise(err, internal::no_output_room);
  }
  tev_Transport transport = wrap(lower, err);
  if (!transport && fds_taken) *fds_taken = 0;  // wrap closed the lower transport
  return transport;
}

tev_Mooring create_mooring(tev_TransportCreator c, tev_TransportInfo* tinfo_out, tev_boolean,
                           tev_integer* fds_taken, tev_Passport passport, tev_Error* err) {
  tev_TransportCreator lower_c = lower_creator(c);
  tev_TransportInfo lower_tinfo = nullptr;
  tev_Mooring lower = lower_c->tcr_create_mooring(lower_c, tinfo_out ? &lower_tinfo : nullptr,
                                                  false, fds_taken, passport, err);
  Owned<char*> owned_tinfo(lower_tinfo);
  if (!lower) return nullptr;
  auto mooring = allocate_zeroed<tev_Mooring_s>(err);
  if (mooring && tinfo_out) {
    *tinfo_out = _tev_PrependTinfo("sunrpcrm", lower_tinfo, err);
    if (!*tinfo_out) mooring.reset();
  }
  if (!mooring) {
    tev_Error ignored = TEV_INIT_NO_ERR;
    lower->mo_close(lower, nullptr, &ignored);
    if (fds_taken) *fds_taken = 0;
    return nullptr;
  }
  *mooring = {mooring_fd_cost, set_req_handler, wait_for_req, accept_client, close_mooring, lower};
  return mooring.release();
}

void close_creator(tev_TransportCreator c) {
  lower_creator(c)->tcr_close(lower_creator(c));
  tev_free(c);
}

}  // namespace

tev_TransportCreator make_record_marking_creator(tev_TransportInfo tinfo, tev_Error* err) {
  if (!tinfo || !tinfo[0] || std::strncmp(tinfo[0], "sunrpcrm", 8) != 0 || !tinfo[1])
    return raise(err, inv_objref::malformed_tinfo);
  tev_TransportCreator lower = _tev_GetTransportCreator(tinfo + 1, err);
  if (!lower) return nullptr;
  if (lower->tcr_boundaried || !lower->tcr_reliable) {
    lower->tcr_close(lower);
    return raise(err, inv_objref::malformed_tinfo);
  }
  auto creator = allocate_zeroed<tev_TransportCreator_s>(err);
  if (!creator) {
    lower->tcr_close(lower);
    return nullptr;
  }
  *creator = {true, true, creator_fd_cost, create_transport, create_mooring, close_creator, lower};
  return creator.release();
}

bool record_input_waiting(tev_Transport t) {
  if (t->tr_class != &record_marking_class) return false;
  return t->tr_inNext < t->tr_inLimit || buffered_past_next(t) > 0;
}

tev_Transport record_lower(tev_Transport t) {
  return t->tr_class == &record_marking_class ? state_of(t)->lower : nullptr;
}

bool send_held_record_output(tev_Transport t, tev_Error* err) {
  clear(err);
  if (t->tr_class != &record_marking_class || !state_of(t)->held) return true;
  State* s = state_of(t);
  // The bytes buffered after the value, the current fragment among them, move to the buffer's
  // start.
  const tev_cardinal at = s->held_at;
  const bool ok = send_pending(t, at, plat::MoreFollows::yes, err);
  std::memmove(s->out, s->out + at, t->tr_outNext - at);
  s->window -= at;
  s->fragment_start -= at;
  t->tr_outNext -= at;
  t->tr_outLimit -= at;
  s->message_start = 0;
  s->message_partly_sent = true;
  return ok;
}

bool drop_record_output(tev_Transport t) {
  if (t->tr_class != &record_marking_class) return false;
  State* s = state_of(t);
  if (!s->writing || s->message_partly_sent) return false;
  t->tr_outNext = t->tr_outLimit = s->message_start;
  s->window = s->message_window;
  s->writing = false;
  s->held = nullptr;
  s->held_length = s->held_at = 0;
  return true;
}

}  // namespace tevk
