#pragma once

// The CDR cursor of one IIOP call or encapsulation: a transport, the byte order and the position
// from which alignment is reckoned. Values are written little-endian and read in either order.
//
//   tev_IIOPPacket p = make_packet(transport, little_endian, 0, err);
//   cdr::put<uint32_t>(p, 7, err);   // pads to 4 from pk_position, then 07 00 00 00

#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>

#include "tevkern_calls.h"
#include "tevkern_transports.h"
#include "value_slots.hh"

extern "C" {

typedef struct _tev_IIOPPacket_s* tev_IIOPPacket;

// The primitive operations, in their fixed order. Each answers TRUE on success.
typedef struct tev_IIOPPacketOps_s {
  tev_boolean (*pk_put_s8)(tev_IIOPPacket p, int8_t v, tev_Error* err);
  tev_boolean (*pk_put_s16)(tev_IIOPPacket p, int16_t v, tev_Error* err);
  tev_boolean (*pk_put_s32)(tev_IIOPPacket p, int32_t v, tev_Error* err);
  tev_boolean (*pk_put_s64)(tev_IIOPPacket p, const tev_byte* v, tev_Error* err);
  tev_boolean (*pk_put_u8)(tev_IIOPPacket p, uint8_t v, tev_Error* err);
  tev_boolean (*pk_put_u16)(tev_IIOPPacket p, uint16_t v, tev_Error* err);
  tev_boolean (*pk_put_u32)(tev_IIOPPacket p, uint32_t v, tev_Error* err);
  tev_boolean (*pk_put_u64)(tev_IIOPPacket p, const tev_byte* v, tev_Error* err);
  tev_boolean (*pk_put_r32)(tev_IIOPPacket p, float v, tev_Error* err);
  tev_boolean (*pk_put_r64)(tev_IIOPPacket p, double v, tev_Error* err);
  tev_boolean (*pk_put_r128)(tev_IIOPPacket p, const tev_byte* v, tev_Error* err);
  tev_boolean (*pk_put_bytes)(tev_IIOPPacket p, const tev_byte* b, tev_cardinal n, tev_Error* err);
  tev_boolean (*pk_put_opaque)(tev_IIOPPacket p, const tev_byte* b, tev_cardinal n, tev_Error* err);
  tev_boolean (*pk_get_s8)(tev_IIOPPacket p, int8_t* v, tev_Error* err);
  tev_boolean (*pk_get_s16)(tev_IIOPPacket p, int16_t* v, tev_Error* err);
  tev_boolean (*pk_get_s32)(tev_IIOPPacket p, int32_t* v, tev_Error* err);
  tev_boolean (*pk_get_s64)(tev_IIOPPacket p, tev_byte* v, tev_Error* err);
  tev_boolean (*pk_get_u8)(tev_IIOPPacket p, uint8_t* v, tev_Error* err);
  tev_boolean (*pk_get_u16)(tev_IIOPPacket p, uint16_t* v, tev_Error* err);
  tev_boolean (*pk_get_u32)(tev_IIOPPacket p, uint32_t* v, tev_Error* err);
  tev_boolean (*pk_get_u64)(tev_IIOPPacket p, tev_byte* v, tev_Error* err);
  tev_boolean (*pk_get_r32)(tev_IIOPPacket p, float* v, tev_Error* err);
  tev_boolean (*pk_get_r64)(tev_IIOPPacket p, tev_byte* v, tev_Error* err);
  tev_boolean (*pk_get_r128)(tev_IIOPPacket p, tev_byte* v, tev_Error* err);
  tev_boolean (*pk_get_bytes)(tev_IIOPPacket p, tev_byte** b, tev_cardinal* n, tev_cardinal limit,
                              tev_Error* err);
  tev_boolean (*pk_get_opaque)(tev_IIOPPacket p, tev_byte** b, tev_cardinal n, tev_Error* err);
  tev_boolean (*pk_destroy)(tev_IIOPPacket p, tev_Error* err);
} tev_IIOPPacketOps;

typedef struct _tev_IIOPPacket_s {
  const tev_IIOPPacketOps* pk_ops;
  tev_Transport pk_transport;
  tev_cardinal pk_position;
  int pk_byteOrder; /* 1 little-endian, 0 big-endian */
  tev_cardinal pk_msgType;
  tev_byte* pk_objKey;
  tev_cardinal pk_objKeyLen;
  tev_cardinal pk_msgSize;
  tev_byte* pk_principal;
  tev_cardinal pk_principalLen;
  /* Input stops here: the end of the message being read, from its header (0: no bound). A
     value that would reach past it is refused, so that a message never eats the next one. */
  uint64_t pk_inputEnd;
  /* Where the header of the message being written lies in the transport's output buffer, so
     that its size can be set right while none of it has left (NULL: it has, or is split). */
  tev_byte* pk_headerBuffer;
  tev_cardinal pk_headerOffset;
  /* The saved input of a parked reply that this call resumed; closed when the call ends. */
  void* pk_resumed;
  /* Where a request's object key is read when it is as short as keys usually are; pk_objKey
     then points here rather than at a block of its own. */
  tev_byte pk_keyRoom[128];
} tev_IIOPPacket_s;

// The process-wide bound on counted octets read or sized; sets n when it is nonzero and answers
// the previous value.
tev_cardinal _tev_IIOP_SetMaxStringSize(tev_cardinal n);

}  // extern "C"

namespace tevk::cdr {

inline constexpr int little_endian = 1;
inline constexpr int big_endian = 0;

tev_cardinal max_string_size();

// A new packet (no_memory with its size when there is none); the owner calls destroy_packet.
tev_IIOPPacket make_packet(tev_Transport t, int byte_order, tev_cardinal position, tev_Error* err);
// pk_destroy, then the packet itself.
void destroy_packet(tev_IIOPPacket p);

inline tev_cardinal pad_for(tev_cardinal position, tev_cardinal alignment) {
  return (alignment - position % alignment) % alignment;
}

// The n octets of value (at most 16) after the zero octets that align them to `alignment`,
// through the transport's buffer operations when they do not fit in place.
bool put_aligned(tev_IIOPPacket p, const tev_byte* value, tev_cardinal n, tev_cardinal alignment,
                 tev_Error* err);
// Reads n octets (at most 16) into value after those that align them; refuses octets past the
// end of the message.
bool get_aligned(tev_IIOPPacket p, tev_byte* value, tev_cardinal n, tev_cardinal alignment,
                 tev_Error* err);

// The value's octets in the packet's order from its bits (pk_byteOrder 1: little-endian).
template <class T>
void encode(tev_IIOPPacket p, T value, tev_byte* out) {
  auto bits = std::bit_cast<wire::Bits<T>>(value);
  if ((p->pk_byteOrder != 0) != (std::endian::native == std::endian::little))
    bits = wire::byte_swapped(bits);
  std::memcpy(out, &bits, sizeof bits);
}

template <class T>
T decode(tev_IIOPPacket p, const tev_byte* in) {
  wire::Bits<T> bits;
  std::memcpy(&bits, in, sizeof bits);
  if ((p->pk_byteOrder != 0) != (std::endian::native == std::endian::little))
    bits = wire::byte_swapped(bits);
  return std::bit_cast<T>(bits);
}

// Where n octets after pad octets of padding would end in the transport's buffer, or 0 when
// they do not fit there (or, on input, would reach past the end of the message). In 64 bits, so
// that no position near 2^32 wraps.
inline uint64_t output_end(tev_Transport t, tev_cardinal pad, uint64_t n) {
  const uint64_t end = uint64_t{t->tr_outNext} + pad + n;
  return t->tr_outBuff && end <= t->tr_outLimit ? end : 0;
}
inline uint64_t input_end(tev_IIOPPacket p, tev_cardinal pad, uint64_t n) {
  tev_Transport t = p->pk_transport;
  const uint64_t end = uint64_t{t->tr_inNext} + pad + n;
  const bool within_message =
      !p->pk_inputEnd || uint64_t{p->pk_position} + pad + n <= p->pk_inputEnd;
  return within_message && t->tr_inBuff && end <= t->tr_inLimit ? end : 0;
}

// The value through put_aligned or get_aligned, when it does not fit in place. Out of line, so
// that the in-place case keeps no frame.
template <class T>
[[gnu::noinline]] bool put_aside(tev_IIOPPacket p, T value, tev_Error* err) {
  tev_byte bytes[sizeof(T)];
  encode(p, value, bytes);
  return put_aligned(p, bytes, sizeof(T), sizeof(T), err);
}
template <class T>
[[gnu::noinline]] bool get_aside(tev_IIOPPacket p, T* value, tev_Error* err) {
  tev_byte bytes[sizeof(T)];
  if (!get_aligned(p, bytes, sizeof(T), sizeof(T), err)) return false;
  *value = decode<T>(p, bytes);
  return true;
}

// Fixed-size values of 1, 2, 4 or 8 octets, aligned to their size: integers and reals. A
// record's fields pass here one by one, and nearly all of them fit in the transport's buffer, so
// that case is stored or loaded here, in the caller, and every other goes aside.
template <class T>
bool put(tev_IIOPPacket p, T value, tev_Error* err) {
  constexpr tev_cardinal n = sizeof(T);
  const tev_cardinal pad = pad_for(p->pk_position, n);
  tev_Transport t = p->pk_transport;
  const uint64_t end = output_end(t, pad, n);
  if (!end) return put_aside(p, value, err);
  tev_byte* at = t->tr_outBuff + t->tr_outNext;
  // The padding is shorter than the value, so one store of n zeros covers it.
  std::memset(at, 0, n);
  encode(p, value, at + pad);
  t->tr_outNext = static_cast<tev_cardinal>(end);
  p->pk_position += pad + n;
  clear(err);
  return true;
}

template <class T>
bool get(tev_IIOPPacket p, T* value, tev_Error* err) {
  constexpr tev_cardinal n = sizeof(T);
  const tev_cardinal pad = pad_for(p->pk_position, n);
  const uint64_t end = input_end(p, pad, n);
  if (!end) return get_aside(p, value, err);
  tev_Transport t = p->pk_transport;
  *value = decode<T>(p, t->tr_inBuff + t->tr_inNext + pad);
  t->tr_inNext = static_cast<tev_cardinal>(end);
  p->pk_position += pad + n;
  clear(err);
  return true;
}

// The 16-octet long real, aligned to 8, byte-reversed in big-endian messages.
bool put_r128(tev_IIOPPacket p, const tev_byte* value, tev_Error* err);
bool get_r128(tev_IIOPPacket p, tev_byte* value, tev_Error* err);

// Octets without a count or alignment.
bool put_opaque(tev_IIOPPacket p, const tev_byte* bytes, tev_cardinal n, tev_Error* err);
// Reads n octets into *buffer, allocating it when NULL (freed again on failure).
bool get_opaque(tev_IIOPPacket p, tev_byte** buffer, tev_cardinal n, tev_Error* err);

// Counted octets: a u32 length, then the octets.
bool put_bytes(tev_IIOPPacket p, const tev_byte* bytes, tev_cardinal n, tev_Error* err);
// Refuses a length above the process bound or a nonzero limit (marshal minor 3). Without a
// caller buffer it allocates n + 1 octets with a NUL after them; length 0 allocates nothing.
bool get_bytes(tev_IIOPPacket p, tev_byte** buffer, tev_cardinal* n, tev_cardinal limit,
               tev_Error* err);
// The same, but into room when the octets and their NUL fit there (*buffer then points at
// room), so that a short value costs no allocation; *buffer is NULL for length 0.
bool get_bytes_in(tev_IIOPPacket p, tev_byte* room, tev_cardinal room_size, tev_byte** buffer,
                  tev_cardinal* n, tev_cardinal limit, tev_Error* err);

// A CDR string: the count of its characters plus one, the characters and a NUL.
bool put_string(tev_IIOPPacket p, const char* s, tev_cardinal length, tev_Error* err);
// Hands back a new NUL-terminated string and its length without the NUL (and sets neither when
// it fails); a count of 0 (no NUL) is refused. The limit, when nonzero, bounds the characters.
bool get_string(tev_IIOPPacket p, char** s, tev_cardinal* length, tev_cardinal limit,
                tev_Error* err);
// The same, into room when it fits there, as get_bytes_in.
bool get_string_in(tev_IIOPPacket p, char* room, tev_cardinal room_size, char** s,
                   tev_cardinal* length, tev_cardinal limit, tev_Error* err);

// Frees the packet's object key unless it lies in the packet's own room, and forgets it.
void drop_object_key(tev_IIOPPacket p);
// Drops the packet's object key at the end of a scope that reads it.
struct KeyDropper {
  void operator()(tev_IIOPPacket p) const { drop_object_key(p); }
};
using KeyInUse = std::unique_ptr<tev_IIOPPacket_s, KeyDropper>;

// Skips what is left of the current input message up to pk_inputEnd.
bool skip_to_end(tev_IIOPPacket p, tev_Error* err);

// Sizing: the octets a value adds at pk_position, which advances as writing would.
inline tev_cardinal size_fixed(tev_IIOPPacket p, tev_cardinal n, tev_cardinal alignment) {
  const tev_cardinal size = pad_for(p->pk_position, alignment) + n;
  p->pk_position += size;
  return size;
}
// Fails with imp_limit above the process bound or a nonzero limit.
tev_cardinal size_counted(tev_IIOPPacket p, tev_cardinal n, tev_cardinal limit, tev_Error* err);

}  // namespace tevk::cdr
