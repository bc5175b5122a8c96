// The CDR packet: aligned primitives over a transport's in-place buffers, in either byte order.

#include "packet.hh"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <utility>

#include "iiop_minors.hh"
#include "owned.hh"
#include "raise.hh"
#include "trace.hh"
#include "value_slots.hh"

namespace tevk::cdr {
namespace {

// The process-wide bound on counted octets and strings. It is atomic because one thread may change
// it while others read packets.
std::atomic<tev_cardinal> max_string{100000};

// Refuses n more octets of input when they would reach past the end of the message.
bool room_to_read(tev_IIOPPacket p, uint64_t n, tev_Error* err) {
  // An end of 0 means that no end is set, and nothing is refused. The sum is taken in 64 bits so
  // that a huge n cannot wrap: at position 100 with the end at 104, 8 octets are refused.
  if (p->pk_inputEnd && uint64_t{p->pk_position} + n > p->pk_inputEnd)
    return raise(err, iiop::marshal_past_message_end);
  return true;
}

}  // namespace

// Relaxed order is enough, since the bound is a lone number that guards no other data.
tev_cardinal max_string_size() {
  return max_string.load(std::memory_order_relaxed);
}

// Position 5 with alignment 4 needs 3 octets of padding, so a 4-octet value moves the position to
// 12. The position moves only when the write succeeded.
bool put_aligned(tev_IIOPPacket p, const tev_byte* value, tev_cardinal n, tev_cardinal alignment,
                 tev_Error* err) {
  const tev_cardinal pad = pad_for(p->pk_position, alignment);
  // Room for the padding of an alignment up to 8 and a value up to 16 octets; callers must stay
  // within both. The zeros make the padding go out as zero octets.
  tev_byte bytes[8 + 16] = {};
  std::memcpy(bytes + pad, value, n);
  if (!wire::put(p->pk_transport, bytes, pad + n, err)) return false;
  p->pk_position += pad + n;
  return true;
}

bool get_aligned(tev_IIOPPacket p, tev_byte* value, tev_cardinal n, tev_cardinal alignment,
                 tev_Error* err) {
  // The padding is part of the octets checked against the message end and read from the transport,
  // but its content is dropped unseen.
  const tev_cardinal pad = pad_for(p->pk_position, alignment);
  if (!room_to_read(p, pad + n, err)) return false;
  tev_byte bytes[8 + 16];
  if (!wire::get(p->pk_transport, bytes, pad + n, err)) return false;
  std::memcpy(value, bytes + pad, n);
  p->pk_position += pad + n;
  return true;
}

// The caller's 16 octets are in little-endian order and are reversed for a big-endian packet. They
// are aligned to 8, not to their own size.
bool put_r128(tev_IIOPPacket p, const tev_byte* value, tev_Error* err) {
  tev_byte bytes[16];
  std::memcpy(bytes, value, 16);
  if (!p->pk_byteOrder) std::reverse(bytes, bytes + 16);
  return put_aligned(p, bytes, 16, 8, err);
}

bool get_r128(tev_IIOPPacket p, tev_byte* value, tev_Error* err) {
  tev_byte bytes[16];
  if (!get_aligned(p, bytes, 16, 8, err)) return false;
  if (!p->pk_byteOrder) std::reverse(bytes, bytes + 16);
  std::memcpy(value, bytes, 16);
  return true;
}

// Adds no padding and no count. With n of 0 the transport is not touched, so bytes may then be
// null.
bool put_opaque(tev_IIOPPacket p, const tev_byte* bytes, tev_cardinal n, tev_Error* err) {
  clear(err);
  if (n && !wire::put(p->pk_transport, bytes, n, err)) return false;
  p->pk_position += n;
  return true;
}

// A buffer given by the caller must hold n octets. When *buffer is null a new block is made, which
// the caller then owns; on failure it is freed here and *buffer stays null.
bool get_opaque(tev_IIOPPacket p, tev_byte** buffer, tev_cardinal n, tev_Error* err) {
  clear(err);
  if (!room_to_read(p, n, err)) return false;
  if (*buffer) {
    if (n && !wire::get(p->pk_transport, *buffer, n, err)) return false;
  } else {
    tev_byte* grown = nullptr;
    const bool ok = wire::get_grown(p->pk_transport, n, 1, &grown, err);
    if (!ok) {
      tev_free(grown);
      return false;
    }
    *buffer = grown;
  }
  p->pk_position += n;
  return true;
}

bool put_bytes(tev_IIOPPacket p, const tev_byte* bytes, tev_cardinal n, tev_Error* err) {
  return put<uint32_t>(p, n, err) && put_opaque(p, bytes, n, err);
}

namespace {

// The count of counted octets, refused above the process bound or a nonzero limit.
bool get_count(tev_IIOPPacket p, tev_cardinal* n, tev_cardinal limit, tev_Error* err) {
  if (!get<uint32_t>(p, n, err)) return false;
  const tev_cardinal most = max_string_size();
  if (*n > most || (limit && *n > limit)) {
    TEV_TRACE(IIOP, "%s %lu, which exceeds IIOPMaxStringSize value of %lu or call limit of %lu.\n",
              "Attempt to read byte sequence of length", static_cast<unsigned long>(*n),
              static_cast<unsigned long>(most), static_cast<unsigned long>(limit));
    return raise(err, marshal::over_limit);
  }
  return true;
}

// n counted octets into *buffer, or into a new block of n + 1 octets when it is NULL.
bool get_counted(tev_IIOPPacket p, tev_cardinal n, tev_byte** buffer, tev_Error* err) {
  // Nothing to read is a success that leaves *buffer as it was, so a caller who passed null still
  // has null.
  if (n == 0) return true;
  if (!room_to_read(p, n, err)) return false;
  if (*buffer) {
    if (!wire::get(p->pk_transport, *buffer, n, err)) return false;
  } else {
    // The length comes from the peer, so the buffer grows only as the octets arrive.
    tev_byte* grown = nullptr;
    if (!wire::get_grown(p->pk_transport, n, 1, &grown, err)) {
      tev_free(grown);
      return false;
    }
    *buffer = grown;
  }
  p->pk_position += n;
  return true;
}

}  // namespace

bool get_bytes(tev_IIOPPacket p, tev_byte** buffer, tev_cardinal* length, tev_cardinal limit,
               tev_Error* err) {
  // The length is written only once the octets have arrived, so it is left alone on failure.
  tev_cardinal n = 0;
  if (!get_count(p, &n, limit, err) || !get_counted(p, n, buffer, err)) return false;
  *length = n;
  return true;
}

bool get_bytes_in(tev_IIOPPacket p, tev_byte* room, tev_cardinal room_size, tev_byte** buffer,
                  tev_cardinal* length, tev_cardinal limit, tev_Error* err) {
  *buffer = nullptr;
  tev_cardinal n = 0;
  if (!get_count(p, &n, limit, err)) return false;
  // The strict comparison keeps one octet for the NUL: a room of 256 takes 255 octets, while 256
  // go to a new block. A room size of 0 always means a block. The caller must tell the two apart
  // before freeing, as drop_object_key does.
  tev_byte* into = n < room_size ? room : nullptr;
  if (!get_counted(p, n, &into, err)) return false;
  if (n && into == room) room[n] = 0;
  *buffer = n ? into : nullptr;
  *length = n;
  return true;
}

bool put_string(tev_IIOPPacket p, const char* s, tev_cardinal length, tev_Error* err) {
  // The count is length + 1, which would wrap to 0 for this length.
  if (length == UINT32_MAX) return raise(err, imp_limit::message_too_long);
  const tev_cardinal pad = pad_for(p->pk_position, 4);
  tev_Transport t = p->pk_transport;
  // A record's strings are short: their count, characters and NUL usually fit in place together.
  if (const uint64_t end = output_end(t, pad, 4 + uint64_t{length} + 1)) {
    tev_byte* at = t->tr_outBuff + t->tr_outNext;
    // Clears the padding, at most 3 octets, in one fixed-size store. The count then overwrites the
    // rest: with a pad of 2, zeros go to octets 0 to 3 and the count to 2 to 5.
    std::memset(at, 0, 4);
    encode<uint32_t>(p, length + 1, at + pad);
    at += pad + 4;
    if (length) std::memcpy(at, s, length);
    at[length] = 0;
    t->tr_outNext = static_cast<tev_cardinal>(end);
    p->pk_position += pad + 4 + length + 1;
    clear(err);
    return true;
  }
  // The same octets in three steps, for when they do not fit in place. The count includes the NUL,
  // which is written last.
  return put<uint32_t>(p, length + 1, err) &&
         put_opaque(p, reinterpret_cast<const tev_byte*>(s), length, err) &&
         put<uint8_t>(p, 0, err);
}

// Out of line, so that the short string's path in get_string keeps a small frame.
[[gnu::noinline]] bool get_string_in(tev_IIOPPacket p, char* room, tev_cardinal room_size, char** s,
                                     tev_cardinal* length, tev_cardinal limit, tev_Error* err) {
  tev_byte* bytes = nullptr;
  tev_cardinal n = 0;
  // The count includes the NUL, so the limit on characters allows one octet more.
  const tev_cardinal count_limit = limit && limit < UINT32_MAX ? limit + 1 : 0;
  if (!get_bytes_in(p, reinterpret_cast<tev_byte*>(room), room_size, &bytes, &n, count_limit, err))
    return false;
  // Even an empty string has a count of 1 for its NUL, so 0 is malformed. This test also keeps n -
  // 1 below from wrapping.
  if (n == 0) return raise(err, iiop::marshal_bad_string_count);
  // Whatever the peer sent as the last octet, the text handed out is terminated.
  bytes[n - 1] = 0;
  *s = reinterpret_cast<char*>(bytes);
  *length = n - 1;
  return true;
}

bool get_string(tev_IIOPPacket p, char** s, tev_cardinal* length, tev_cardinal limit,
                tev_Error* err) {
  // A record's strings are short: their count (which includes the NUL), characters and NUL are
  // nearly always in place and within every bound, and are read here in one go. Every other
  // string goes the general way, which reads the same bytes and raises what is wrong with them.
  const tev_cardinal pad = pad_for(p->pk_position, 4);
  tev_Transport t = p->pk_transport;
  // Only looks at the count and moves nothing, so that get_string_in can start again from the same
  // position. The 0 used when the count is not in place leads there as well.
  const tev_cardinal n =
      input_end(p, pad, 4) ? decode<uint32_t>(p, t->tr_inBuff + t->tr_inNext + pad) : 0;
  // The limit is on characters while n includes the NUL: a limit of 3 lets "abc" with n = 4
  // through.
  const bool short_string = n != 0 && n <= max_string_size() && (!limit || n - 1 <= limit);
  const uint64_t end = short_string ? input_end(p, pad, 4 + uint64_t{n}) : 0;
  if (!end) return get_string_in(p, nullptr, 0, s, length, limit, err);
  const tev_byte* chars = t->tr_inBuff + t->tr_inNext + pad + 4;
  // The string is consumed before the allocation, so the position is past it even when memory runs
  // out. The characters stay where they are, as the transport is not called before they are
  // copied.
  t->tr_inNext = static_cast<tev_cardinal>(end);
  p->pk_position += pad + 4 + n;
  auto* text = static_cast<char*>(tev_MallocE(n, err));
  if (!text) return false;
  std::memcpy(text, chars, n - 1);
  text[n - 1] = 0;
  *s = text;
  *length = n - 1;
  return true;
}

// The key may lie in the packet's own pk_keyRoom, which must not be freed. Clearing both fields
// lets this be called again, and tells output_object_id that no key was kept.
void drop_object_key(tev_IIOPPacket p) {
  if (p->pk_objKey != p->pk_keyRoom) tev_free(p->pk_objKey);
  p->pk_objKey = nullptr;
  p->pk_objKeyLen = 0;
}

// Reads and drops the rest of a message in pieces: 600 octets go as 256, 256 and 88. With no end
// set, pk_inputEnd is 0 and the loop does not run.
bool skip_to_end(tev_IIOPPacket p, tev_Error* err) {
  clear(err);
  while (p->pk_inputEnd > p->pk_position) {
    tev_byte ignored[256];
    const auto n = static_cast<tev_cardinal>(
        std::min<uint64_t>(sizeof ignored, p->pk_inputEnd - p->pk_position));
    if (!wire::get(p->pk_transport, ignored, n, err)) return false;
    p->pk_position += n;
  }
  return true;
}

// Writes nothing, but moves the position as writing would, so that the padding of the next item
// sized comes out right. It applies the same bound as reading does. A result of 0 means an error,
// since the count alone takes 4 octets.
tev_cardinal size_counted(tev_IIOPPacket p, tev_cardinal n, tev_cardinal limit, tev_Error* err) {
  const tev_cardinal most = max_string_size();
  if (n > most || (limit && n > limit)) {
    TEV_TRACE(IIOP,
              "(iiop:SizeOfBytes):  Attempt to pass bytestring of length %lu, which exceeds "
              "either IIOPMaxStringSize of %lu, or limit on this sequence type of %lu.\n",
              static_cast<unsigned long>(n), static_cast<unsigned long>(most),
              static_cast<unsigned long>(limit));
    return raise(err, iiop::imp_limit_over_max_string_size), 0;
  }
  clear(err);
  const tev_cardinal size = size_fixed(p, 4, 4) + n;
  p->pk_position += n;
  return size;
}

// ---- the operation table

namespace {

// These wrappers give the inline primitives plain function addresses with the signatures that the
// operation table needs.
template <class T>
tev_boolean op_put(tev_IIOPPacket p, T v, tev_Error* err) {
  return put<T>(p, v, err);
}
template <class T>
tev_boolean op_get(tev_IIOPPacket p, T* v, tev_Error* err) {
  return get<T>(p, v, err);
}
// 64-bit integers pass through the table by address. memcpy is used because the caller's octets
// need not be aligned for T.
template <class T>
tev_boolean op_put_bytes(tev_IIOPPacket p, const tev_byte* v, tev_Error* err) {
  T value;
  std::memcpy(&value, v, sizeof value);
  return put<T>(p, value, err);
}
template <class T>
tev_boolean op_get_bytes(tev_IIOPPacket p, tev_byte* v, tev_Error* err) {
  T value;
  if (!get<T>(p, &value, err)) return false;
  std::memcpy(v, &value, sizeof value);
  return true;
}
tev_boolean op_put_r128(tev_IIOPPacket p, const tev_byte* v, tev_Error* err) {
  return put_r128(p, v, err);
}
tev_boolean op_get_r128(tev_IIOPPacket p, tev_byte* v, tev_Error* err) {
  return get_r128(p, v, err);
}
tev_boolean op_put_counted(tev_IIOPPacket p, const tev_byte* b, tev_cardinal n, tev_Error* err) {
  return put_bytes(p, b, n, err);
}
tev_boolean op_put_opaque(tev_IIOPPacket p, const tev_byte* b, tev_cardinal n, tev_Error* err) {
  return put_opaque(p, b, n, err);
}
tev_boolean op_get_counted(tev_IIOPPacket p, tev_byte** b, tev_cardinal* n, tev_cardinal limit,
                           tev_Error* err) {
  return get_bytes(p, b, n, limit, err);
}
tev_boolean op_get_opaque(tev_IIOPPacket p, tev_byte** b, tev_cardinal n, tev_Error* err) {
  return get_opaque(p, b, n, err);
}
// Frees what the packet holds but not the packet itself, which destroy_packet keeps or frees. The
// pointers are cleared so that nothing stale is left behind.
tev_boolean op_destroy(tev_IIOPPacket p, tev_Error* err) {
  drop_object_key(p);
  tev_free(p->pk_principal);
  p->pk_principal = nullptr;
  p->pk_principalLen = 0;
  clear(err);
  return true;
}

// The entries are matched by position, so their order must be that of the members of
// tev_IIOPPacketOps. Note that a double is put by value but read through its octets.
constexpr tev_IIOPPacketOps packet_ops = {
    op_put<int8_t>,         op_put<int16_t>,  op_put<int32_t>,      op_put_bytes<int64_t>,
    op_put<uint8_t>,        op_put<uint16_t>, op_put<uint32_t>,     op_put_bytes<uint64_t>,
    op_put<float>,          op_put<double>,   op_put_r128,          op_put_counted,
    op_put_opaque,          op_get<int8_t>,   op_get<int16_t>,      op_get<int32_t>,
    op_get_bytes<int64_t>,  op_get<uint8_t>,  op_get<uint16_t>,     op_get<uint32_t>,
    op_get_bytes<uint64_t>, op_get<float>,    op_get_bytes<double>, op_get_r128,
    op_get_counted,         op_get_opaque,    op_destroy,
};

// The packet that the last call of this thread ended with, kept for the next: every call makes
// one and frees it again, which would otherwise allocate for each.
struct SparePacket {
  tev_IIOPPacket packet = nullptr;
  // Frees the kept packet when the thread ends. Only the block is freed, so its key and principal
  // must be gone before it is put here.
  ~SparePacket() { tev_free(packet); }
};
thread_local SparePacket spare;

}  // namespace

tev_IIOPPacket make_packet(tev_Transport t, int byte_order, tev_cardinal position, tev_Error* err) {
  // Taking the packet empties the slot, so a second packet made while the first is in use gets a
  // block of its own.
  Owned<tev_IIOPPacket_s> p(std::exchange(spare.packet, nullptr));
  if (p) {
    // Wipes what the last call left, so that a reused packet starts out like a new one: no key, no
    // principal and no input end.
    std::memset(p.get(), 0, sizeof(tev_IIOPPacket_s));
    clear(err);
  } else {
    p = allocate_zeroed<tev_IIOPPacket_s>(err);
    if (!p) return nullptr;
  }
  p->pk_ops = &packet_ops;
  p->pk_transport = t;
  p->pk_byteOrder = byte_order;
  p->pk_position = position;
  return p.release();
}

void destroy_packet(tev_IIOPPacket p) {
  if (!p) return;
  tev_Error ignored = TEV_INIT_NO_ERR;
  // Must come before the packet is kept, since neither the slot nor the memset in make_packet
  // frees what the fields point to.
  p->pk_ops->pk_destroy(p, &ignored);
  // The slot holds one packet. When two are alive at once, the first one destroyed is kept and the
  // second is freed.
  if (!spare.packet)
    spare.packet = p;
  else
    tev_free(p);
}

}  // namespace tevk::cdr

// Returns the bound that held before, and 0 asks for it without changing it. If the first call
// passes 5000 it returns 100000, and a later call with 0 returns 5000. exchange swaps in one step,
// so two threads setting the bound cannot both get the same old value by overlapping.
extern "C" tev_cardinal _tev_IIOP_SetMaxStringSize(tev_cardinal n) {
  auto& bound = tevk::cdr::max_string;
  return n ? bound.exchange(n) : bound.load();
}
