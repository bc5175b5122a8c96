// Buffered message I/O: the slow paths behind the in-place reads and writes of protocols.

#include <algorithm>
#include <cstring>

#include "owned.hh"
#include "raise.hh"
#include "trace.hh"
#include "transport_io.hh"

namespace tevk {
namespace {

// Bounds the requests served through the scratch area or directly in the output buffer, and is
// also the free room that the output path insists on.
constexpr tev_cardinal small_io_limit = 16;

// A missing buffer and a drained one both give 0; the early return also keeps the unsigned
// subtraction from wrapping.
tev_cardinal in_place_input(tev_Transport t) {
  if (!t->tr_inBuff || t->tr_inNext >= t->tr_inLimit) return 0;
  return t->tr_inLimit - t->tr_inNext;
}

tev_cardinal copy_in_place(tev_Transport t, tev_byte* buffer, tev_cardinal n) {
  const tev_cardinal count = std::min(n, in_place_input(t));
  if (count) {
    std::memcpy(buffer, t->tr_inBuff + t->tr_inNext, count);
    t->tr_inNext += count;
  }
  return count;
}

}  // namespace
}  // namespace tevk

using namespace tevk;

extern "C" {

tev_boolean _tev_SetTransportInputHandler(tev_Transport t, tev_InputHandler handler, void* rock,
                                          tev_Error* err) {
  // With input already in place the handler runs at once and is not registered. False with a clear
  // error tells the caller this apart from a failed registration.
  if (handler && in_place_input(t)) {
    handler(rock);
    clear(err);
    return false;
  }
  return t->tr_class->tc_set_input_handler(t, handler, rock, err);
}

tev_boolean _tev_transportWriteBytes(tev_Transport t, const tev_byte* bytes, tev_cardinal length,
                                     tev_Error* err) {
  return t->tr_class->tc_write_bytes(t, bytes, length, false, err);
}

tev_byte* _tev_transportGetOutputBuffer(tev_Transport t, tev_cardinal n, tev_Error* err) {
  if (n > small_io_limit) return raise(err, internal::small_io_too_large);
  // A write of no bytes asks the class to make room. The check after it demands 16 free bytes even
  // when n is smaller.
  if (!t->tr_class->tc_write_bytes(t, nullptr, 0, false, err)) return nullptr;
  if (!t->tr_outBuff || t->tr_outNext >= t->tr_outLimit ||
      t->tr_outLimit - t->tr_outNext < small_io_limit)
    return raise(err, internal::no_output_room);
  tev_byte* room = t->tr_outBuff + t->tr_outNext;
  // The cursor moves before the caller has stored anything, so all n bytes must be filled in
  // before the message goes on.
  t->tr_outNext += n;
  return room;
}

// Here the end of the stream or message is an error if it comes before n bytes, unlike in
// _tev_transportReadUpTo, which leaves the report to its caller.
tev_cardinal _tev_transportReadBytes(tev_Transport t, tev_byte* buffer, tev_cardinal n,
                                     tev_Error* err) {
  clear(err);
  tev_cardinal count = copy_in_place(t, buffer, n);
  while (count < n) {
    tev_TransportReport report{};
    const tev_cardinal got = t->tr_class->tc_read_bytes(t, buffer + count, n - count, &report, err);
    count += got;
    // Having all n bytes wins over an end reported by the same read.
    if (TEV_ERRNOK(*err) || count >= n) break;
    if (report.eof) {
      raise(err, comm_failure::end_of_stream);
      break;
    }
    if (report.eom) {
      raise(err, marshal::end_of_message);
      break;
    }
    // The rest has often arrived already: only a read that found nothing waits.
    if (got == 0 && !t->tr_class->tc_wait_for_input(t, nullptr, err)) break;
  }
  return count;
}

// The result points into the transport's scratch area and holds only until that is written again.
// If 3 of 8 bytes are in place, the slow path joins them there with the 5 that follow.
tev_byte* _tev_transportGetInputBuffer(tev_Transport t, tev_cardinal n, tev_Error* err) {
  if (n > small_io_limit) return raise(err, internal::small_io_too_large);
  if (in_place_input(t) >= n) {
    copy_in_place(t, t->tr_scratch, n);
    clear(err);
    return t->tr_scratch;
  }
  _tev_transportReadBytes(t, t->tr_scratch, n, err);
  return TEV_ERRNOK(*err) ? nullptr : t->tr_scratch;
}

tev_cardinal _tev_transportReadUpTo(tev_Transport t, tev_byte* buffer, tev_cardinal n,
                                    tev_TransportReport* report, tev_Error* err) {
  *report = {};
  clear(err);
  tev_cardinal count = copy_in_place(t, buffer, n);
  // The class is asked at most once, so a short count is no error. When the bytes in place cover
  // n, the report stays empty even if they were the last ones; the end then shows in a later call.
  if (count < n) count += t->tr_class->tc_read_bytes(t, buffer + count, n - count, report, err);
  return count;
}

tev_boolean _tev_transportReadMessage(tev_Transport t, tev_byte** buffer, tev_cardinal* length,
                                      tev_TransportReport* report, tev_Error* err) {
  TEV_TRACE(CONNECTION, "_tev_transportReadMessage:  reading message from transport <%lx>\n",
            reinterpret_cast<unsigned long>(t));
  tev_cardinal size = 4096;
  Owned<tev_byte> bytes(static_cast<tev_byte*>(tev_MallocE(size, err)));
  if (!bytes) return false;
  tev_cardinal used = 0;
  *report = {};
  while (!report->eom && !report->eof) {
    // Growing before the read keeps its room above 0. The size goes 4096, 8192, 16384 and so on,
    // and is tested before doubling so that it stays within UINT32_MAX.
    if (used == size) {
      if (size > UINT32_MAX / 2) return raise(err, imp_limit::message_too_long);
      size *= 2;
      auto* grown =
          static_cast<tev_byte*>(tev_full_ReallocE(bytes.get(), size, err, __FILE__, __LINE__));
      if (!grown) return false;
      (void)bytes.release();  // moved by the reallocation
      bytes.reset(grown);
    }
    // Bytes still in place are taken without a wait, which could otherwise block for input that
    // the peer has no reason to send.
    if (!in_place_input(t) && !t->tr_class->tc_wait_for_input(t, nullptr, err)) return false;
    used += _tev_transportReadUpTo(t, bytes.get() + used, size - used, report, err);
    if (TEV_ERRNOK(*err)) return false;
    TEV_TRACE(CONNECTION, "_tev_transportReadMessage:  read %lu bytes, eof=%s, eom=%s\n",
              static_cast<unsigned long>(used), report->eof ? "TRUE" : "FALSE",
              report->eom ? "TRUE" : "FALSE");
  }
  *length = used;
  *buffer = bytes.release();
  TEV_TRACE(CONNECTION, "_tev_transportReadMessage:  returning buf %p of %lu bytes\n",
            static_cast<void*>(*buffer), static_cast<unsigned long>(used));
  return true;
}

}  // extern "C"
