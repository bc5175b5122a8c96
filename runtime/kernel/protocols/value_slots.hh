#pragma once

// The value slots of a protocol record, written once for every binary encoding. An encoding
// says only what is its own: the byte order, the wire type of each scalar kind, the type of
// counts and discriminants, and the multiple that counted and fixed data pad to.
//
//   struct Xdr : BigEndian { using Byte = uint32_t; ...; static constexpr size_t padding = 4; };
//   fill_value_slots<Xdr>(protocol);
//
// Every value is written in place while the transport's buffer has room, else through the
// transport's buffer operations. Counts that come from the peer are checked before use, and a
// large value's buffer grows only as its bytes arrive.

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "owned.hh"
#include "raise.hh"
#include "tevkern_protocols.h"
#include "transport_io.hh"

namespace tevk {

struct BigEndian {
  static constexpr bool big_endian = true;
};

namespace wire {

// The bytes that can be read in place now.
inline size_t in_place(tev_Transport t) {
  return t->tr_inBuff && t->tr_inNext < t->tr_inLimit ? t->tr_inLimit - t->tr_inNext : 0;
}

// The bytes that can be written in place now.
inline size_t room(tev_Transport t) {
  return t->tr_outBuff && t->tr_outNext < t->tr_outLimit ? t->tr_outLimit - t->tr_outNext : 0;
}

inline bool put(tev_Transport t, const tev_byte* bytes, size_t n, tev_Error* err) {
  if (room(t) >= n) {
    std::memcpy(t->tr_outBuff + t->tr_outNext, bytes, n);
    t->tr_outNext += static_cast<tev_cardinal>(n);
    clear(err);
    return true;
  }
  if (n <= sizeof t->tr_scratch) {
    tev_byte* room = _tev_transportGetOutputBuffer(t, static_cast<tev_cardinal>(n), err);
    if (!room) return false;
    std::memcpy(room, bytes, n);
    return true;
  }
  return _tev_transportWriteBytes(t, bytes, static_cast<tev_cardinal>(n), err);
}

inline bool get(tev_Transport t, tev_byte* bytes, size_t n, tev_Error* err) {
  if (in_place(t) >= n) {
    std::memcpy(bytes, t->tr_inBuff + t->tr_inNext, n);
    t->tr_inNext += static_cast<tev_cardinal>(n);
    clear(err);
    return true;
  }
  if (n <= sizeof t->tr_scratch) {
    tev_byte* in = _tev_transportGetInputBuffer(t, static_cast<tev_cardinal>(n), err);
    if (!in) return false;
    std::memcpy(bytes, in, n);
    return true;
  }
  return _tev_transportReadBytes(t, bytes, static_cast<tev_cardinal>(n), err) == n;
}

inline bool put_zeros(tev_Transport t, size_t n, tev_Error* err) {
  static constexpr tev_byte zeros[16] = {};
  clear(err);
  return n == 0 || put(t, zeros, n, err);
}

inline bool skip(tev_Transport t, size_t n, tev_Error* err) {
  tev_byte ignored[16];
  clear(err);
  return n == 0 || get(t, ignored, n, err);
}

template <class Number>
using Bits = std::conditional_t<
    sizeof(Number) == 8, uint64_t,
    std::conditional_t<sizeof(Number) == 4, uint32_t,
                       std::conditional_t<sizeof(Number) == 2, uint16_t, uint8_t>>>;

// The bits with their octets in the other order: one instruction, not a loop.
template <class Unsigned>
Unsigned byte_swapped(Unsigned bits) {
  if constexpr (sizeof bits == 1)
    return bits;
  else if constexpr (sizeof bits == 2)
    return __builtin_bswap16(bits);
  else if constexpr (sizeof bits == 4)
    return __builtin_bswap32(bits);
  else
    return __builtin_bswap64(bits);
}

// The bits in the codec's byte order from the host's, or back.
template <class Codec, class Unsigned>
Unsigned in_codec_order(Unsigned bits) {
  if constexpr (Codec::big_endian == (std::endian::native == std::endian::big))
    return bits;
  else
    return byte_swapped(bits);
}

template <class Codec, class Number>
bool put_number(tev_Transport t, Number value, tev_Error* err) {
  const auto bits = in_codec_order<Codec>(std::bit_cast<Bits<Number>>(value));
  tev_byte bytes[sizeof(Number)];
  std::memcpy(bytes, &bits, sizeof bytes);
  return put(t, bytes, sizeof bytes, err);
}

template <class Codec, class Number>
bool get_number(tev_Transport t, Number* value, tev_Error* err) {
  tev_byte bytes[sizeof(Number)];
  if (!get(t, bytes, sizeof bytes, err)) return false;
  Bits<Number> bits;
  std::memcpy(&bits, bytes, sizeof bits);
  *value = std::bit_cast<Number>(in_codec_order<Codec>(bits));
  return true;
}

// n raised to the codec's padding, in 64 bits so that a count near 2^32 cannot wrap.
template <class Codec>
constexpr uint64_t padded(uint64_t n) {
  return (n + Codec::padding - 1) / Codec::padding * Codec::padding;
}

// The block asked of the allocator for a value of `size` bytes: for a page or more, raised by
// less than a cache line where the block after it would otherwise start less than a line further
// into its page than this one. The allocator puts the next block right after this one and its
// header word, and a server that copies a value it received allocates the copy next: copying to
// a place less than a line ahead of its source within a page is many times slower on some
// processors.
constexpr size_t large_block_size(size_t size) {
  constexpr size_t page = 4096, line = 64, header = sizeof(size_t);
  const size_t offset = (size + header) % page;
  return size >= page && offset > 0 && offset < line ? size + line - offset : size;
}

// get_grown for a value not wholly in place: the buffer grows as its bytes arrive. Out of line,
// so that reading the many short values that are in place keeps a small frame.
[[gnu::noinline]] inline bool get_growing(tev_Transport t, tev_cardinal n, size_t extra,
                                          tev_byte** out, tev_Error* err) {
  constexpr size_t step = size_t{64} * 1024;
  size_t size = std::min<size_t>(n, step) + extra;
  Owned<tev_byte> buffer(static_cast<tev_byte*>(tev_MallocE(large_block_size(size), err)));
  if (!buffer) return false;
  size_t done = 0;
  bool ok = true;
  clear(err);
  while (done < n) {
    if (done + extra == size) {
      size = std::min<size_t>(size_t{n}, size * 2) + extra;
      auto* grown = static_cast<tev_byte*>(
          tev_full_ReallocE(buffer.get(), large_block_size(size), err, __FILE__, __LINE__));
      if (!grown) {
        ok = false;
        break;
      }
      (void)buffer.release();
      buffer.reset(grown);
    }
    const size_t chunk = std::min(size - extra, size_t{n}) - done;
    if (!get(t, buffer.get() + done, chunk, err)) {
      ok = false;
      break;
    }
    done += chunk;
  }
  std::memset(buffer.get() + done, 0, extra);
  *out = buffer.release();
  return ok;
}

// Reads n bytes that the peer announced into a buffer that grows as they arrive, with `extra`
// zero bytes after them. The buffer is handed out, holding what was read, even on failure.
inline bool get_grown(tev_Transport t, tev_cardinal n, size_t extra, tev_byte** out,
                      tev_Error* err) {
  if (in_place(t) < n) return get_growing(t, n, extra, out, err);
  // A value already wholly in place, as short strings are, arrives as it is.
  auto* buffer = static_cast<tev_byte*>(allocate(size_t{n} + extra, err));
  if (!buffer) return false;
  std::memcpy(buffer, t->tr_inBuff + t->tr_inNext, n);
  std::memset(buffer + n, 0, extra);
  t->tr_inNext += n;
  *out = buffer;
  return true;
}

}  // namespace wire

template <class Codec>
struct ValueSlots {
  using Count = typename Codec::Count;

  template <class Wire, class Value>
  static void output(tev_Call call, Value value, tev_Error* err) {
    // An 8-bit character is a byte, whatever the sign of char.
    if constexpr (std::is_same_v<Value, char>)
      wire::put_number<Codec>(call->ca_transport, static_cast<Wire>(static_cast<tev_byte>(value)),
                              err);
    else
      wire::put_number<Codec>(call->ca_transport, static_cast<Wire>(value), err);
  }

  template <class Wire, class Value>
  static void input(tev_Call call, Value* value, tev_Error* err) {
    Wire received;
    if (wire::get_number<Codec>(call->ca_transport, &received, err))
      *value = static_cast<Value>(received);
  }

  template <class Wire, class Value>
  static tev_cardinal size_of(tev_Call, Value, tev_Error* err) {
    clear(err);
    return sizeof(Wire);
  }

  // A real travels as its IEEE bits; a long real as its 16 bytes, unchanged.
  static void output_long_real(tev_Call call, tev_longreal value, tev_Error* err) {
    wire::put(call->ca_transport, value.bytes, sizeof value.bytes, err);
  }
  static void input_long_real(tev_Call call, tev_longreal* value, tev_Error* err) {
    tev_longreal received;
    if (wire::get(call->ca_transport, received.bytes, sizeof received.bytes, err))
      *value = received;
  }
  static tev_cardinal size_of_long_real(tev_Call, tev_longreal, tev_Error* err) {
    clear(err);
    return 16;
  }

  // ---- counted data: the count, the bytes, the padding

  static bool over_limit(tev_cardinal length, tev_cardinal limit, tev_Error* err) {
    if (limit == 0 || length <= limit) return false;
    raise(err, bad_param::over_limit);
    return true;
  }

  template <class Char>
  static void output_counted(tev_Call call, const Char* value, tev_cardinal length,
                             tev_cardinal limit, tev_Error* err) {
    if (over_limit(length, limit, err)) return;
    tev_Transport t = call->ca_transport;
    if (!wire::put_number<Codec>(t, static_cast<Count>(length), err)) return;
    if (length && !wire::put(t, reinterpret_cast<const tev_byte*>(value), length, err)) return;
    wire::put_zeros(t, wire::padded<Codec>(length) - length, err);
  }

  template <class Char>
  static tev_cardinal size_of_counted(tev_Call, const Char*, tev_cardinal length,
                                      tev_cardinal limit, tev_Error* err) {
    if (over_limit(length, limit, err)) return 0;
    clear(err);
    return static_cast<tev_cardinal>(sizeof(Count) + wire::padded<Codec>(length));
  }

  // Reads a count and checks it against the limit before anything else of the value.
  static bool input_count(tev_Transport t, tev_cardinal limit, tev_cardinal* count,
                          tev_Error* err) {
    Count received;
    if (!wire::get_number<Codec>(t, &received, err)) return false;
    if (limit && received > limit) return raise(err, marshal::over_limit);
    *count = static_cast<tev_cardinal>(received);
    return true;
  }

  static void input_string(tev_Call call, char** value, tev_cardinal* length, tev_cardinal limit,
                           tev_Error* err) {
    input_string_in(call, nullptr, 0, value, length, limit, err);
  }

  // A string read into room when its characters and NUL fit there (*value then points at room),
  // else into a block of its own as input_string reads it.
  static void input_string_in(tev_Call call, char* room, tev_cardinal room_size, char** value,
                              tev_cardinal* length, tev_cardinal limit, tev_Error* err) {
    tev_Transport t = call->ca_transport;
    tev_cardinal n;
    if (!input_count(t, limit, &n, err)) return;
    if (n < room_size) {
      if (n && !wire::get(t, reinterpret_cast<tev_byte*>(room), n, err)) return;
      room[n] = 0;
      *value = room;
      *length = n;
      wire::skip(t, wire::padded<Codec>(n) - n, err);
      return;
    }
    tev_byte* buffer = nullptr;
    const bool ok = wire::get_grown(t, n, 1, &buffer, err);
    if (buffer) *value = reinterpret_cast<char*>(buffer);
    if (!ok) return;
    *length = n;
    wire::skip(t, wire::padded<Codec>(n) - n, err);
  }

  static void input_bytes(tev_Call call, tev_byte** value, tev_cardinal* length, tev_cardinal limit,
                          tev_Error* err) {
    tev_Transport t = call->ca_transport;
    tev_cardinal n;
    if (!input_count(t, limit, &n, err)) return;
    if (n == 0) {
      *value = nullptr;
      *length = 0;
      return;
    }
    tev_byte* buffer = nullptr;
    const bool ok = wire::get_grown(t, n, 0, &buffer, err);
    if (buffer) *value = buffer;
    if (!ok) return;
    *length = n;
    wire::skip(t, wire::padded<Codec>(n) - n, err);
  }

  // ---- fixed-length data: the bytes and the padding, no count

  template <class Char>
  static void output_fixed(tev_Call call, const Char* value, tev_cardinal length, tev_Error* err) {
    tev_Transport t = call->ca_transport;
    if (length && !wire::put(t, reinterpret_cast<const tev_byte*>(value), length, err)) return;
    wire::put_zeros(t, wire::padded<Codec>(length) - length, err);
  }

  template <class Char>
  static tev_cardinal size_of_fixed(tev_Call, const Char*, tev_cardinal length, tev_Error* err) {
    clear(err);
    return static_cast<tev_cardinal>(wire::padded<Codec>(length));
  }

  template <class Char>
  static void input_fixed(tev_Call call, Char** buffer, tev_cardinal length, tev_Error* err) {
    tev_Transport t = call->ca_transport;
    if (!*buffer) {
      *buffer = static_cast<Char*>(tev_MallocE(wire::padded<Codec>(length), err));
      if (!*buffer) return;
    }
    clear(err);
    if (length && !wire::get(t, reinterpret_cast<tev_byte*>(*buffer), length, err)) return;
    wire::skip(t, wire::padded<Codec>(length) - length, err);
  }

  // ---- constructed kinds

  static void output_sequence(tev_Call call, tev_cardinal length, tev_cardinal limit,
                              tev_Error* err) {
    if (over_limit(length, limit, err)) return;
    wire::put_number<Codec>(call->ca_transport, static_cast<Count>(length), err);
  }
  static void input_sequence(tev_Call call, tev_cardinal* length, tev_cardinal limit,
                             tev_Error* err) {
    input_count(call->ca_transport, limit, length, err);
  }
  static tev_cardinal size_of_sequence(tev_Call, tev_cardinal length, tev_cardinal limit,
                                       tev_Error* err) {
    if (over_limit(length, limit, err)) return 0;
    clear(err);
    return sizeof(Count);
  }
  static void output_union(tev_Call call, tev_cardinal discriminant, tev_cardinal, tev_Error* err) {
    wire::put_number<Codec>(call->ca_transport,
                            static_cast<typename Codec::Discriminant>(discriminant), err);
  }
  static void input_union(tev_Call call, tev_cardinal* discriminant, tev_cardinal, tev_Error* err) {
    typename Codec::Discriminant received;
    if (wire::get_number<Codec>(call->ca_transport, &received, err))
      *discriminant = static_cast<tev_cardinal>(received);
  }
  static tev_cardinal size_of_union(tev_Call, tev_cardinal, tev_cardinal, tev_Error* err) {
    clear(err);
    return sizeof(typename Codec::Discriminant);
  }

  // Headers that this encoding does not write.
  static void nothing(tev_Call, tev_Error* err) { clear(err); }
  static void nothing_with(tev_Call, tev_cardinal, tev_Error* err) { clear(err); }
  static tev_cardinal no_size(tev_Call, tev_Error* err) {
    clear(err);
    return 0;
  }
  static tev_cardinal no_size_with(tev_Call, tev_cardinal, tev_Error* err) {
    clear(err);
    return 0;
  }
};

// Wide strings in every binary encoding: the character count, then the characters' UTF-8
// bytes as counted bytes, both in the encoding's own forms.
namespace utf8 {

// At most three bytes a character; answers the bytes written.
size_t encode(const tev_character* chars, tev_cardinal count, tev_byte* out);

// Decodes exactly count characters from exactly length bytes; false when they do not match.
bool decode(const tev_byte* bytes, tev_cardinal length, tev_character* out, tev_cardinal count);

}  // namespace utf8

template <class Codec>
struct WideStringSlots {
  using S = ValueSlots<Codec>;

  static void output(tev_Call call, const tev_character* chars, tev_cardinal count,
                     tev_cardinal limit, tev_Error* err) {
    if (limit && count > limit) {
      raise(err, bad_param::no_connection_or_limit);
      return;
    }
    Owned<tev_byte> encoded(static_cast<tev_byte*>(tev_MallocE(3 * size_t{count} + 1, err)));
    if (!encoded) return;
    const size_t length = utf8::encode(chars, count, encoded.get());
    if (length > UINT32_MAX) {
      raise(err, imp_limit::message_too_long);
      return;
    }
    S::template output<typename Codec::Cardinal, tev_cardinal>(call, count, err);
    if (TEV_ERRNOK(*err)) return;
    S::template output_counted<tev_byte>(call, encoded.get(), static_cast<tev_cardinal>(length), 0,
                                         err);
    // The transport may keep a long encoding by reference until the message ends.
    if (!TEV_ERRNOK(*err)) send_borrowed_output(call->ca_transport, err);
  }

  static tev_cardinal size_of(tev_Call call, const tev_character* chars, tev_cardinal count,
                              tev_cardinal limit, tev_Error* err) {
    if (limit && count > limit) return raise(err, bad_param::no_connection_or_limit), 0;
    Owned<tev_byte> encoded(static_cast<tev_byte*>(tev_MallocE(3 * size_t{count} + 1, err)));
    if (!encoded) return 0;
    const auto length = static_cast<tev_cardinal>(utf8::encode(chars, count, encoded.get()));
    return sizeof(typename Codec::Cardinal) +
           S::template size_of_counted<tev_byte>(call, nullptr, length, 0, err);
  }

  // Reads the count and the bytes; the characters cannot outnumber the bytes, so nothing is
  // allocated for more characters than have arrived.
  static bool input_encoded(tev_Call call, tev_cardinal limit, tev_cardinal* count,
                            Owned<tev_byte>* bytes, tev_cardinal* length, tev_Error* err) {
    tev_cardinal n = 0;
    S::template input<typename Codec::Cardinal, tev_cardinal>(call, &n, err);
    if (TEV_ERRNOK(*err)) return false;
    if (limit && n > limit) return raise(err, marshal::over_limit);
    tev_byte* received = nullptr;
    S::input_bytes(call, &received, length, 0, err);
    bytes->reset(received);
    if (TEV_ERRNOK(*err)) return false;
    if (n > *length) return raise(err, marshal::bad_utf8);
    *count = n;
    return true;
  }

  static void input(tev_Call call, tev_character** chars, tev_cardinal* count, tev_cardinal limit,
                    tev_Error* err) {
    tev_cardinal n = 0, length = 0;
    Owned<tev_byte> bytes;
    if (!input_encoded(call, limit, &n, &bytes, &length, err)) return;
    Owned<tev_character> decoded(
        static_cast<tev_character*>(tev_MallocE((size_t{n} + 1) * sizeof(tev_character), err)));
    if (!decoded) return;
    if (!utf8::decode(bytes.get(), length, decoded.get(), n)) {
      *chars = nullptr;
      *count = 0;
      raise(err, marshal::bad_utf8);
      return;
    }
    decoded.get()[n] = 0;
    *chars = decoded.release();
    *count = n;
  }

  static void output_vec(tev_Call call, const tev_character* chars, tev_cardinal length,
                         tev_Error* err) {
    output(call, chars, length, length, err);
  }

  static tev_cardinal size_of_vec(tev_Call call, const tev_character* chars, tev_cardinal length,
                                  tev_Error* err) {
    return size_of(call, chars, length, length, err);
  }

  static void input_vec(tev_Call call, tev_character** buffer, tev_cardinal length,
                        tev_Error* err) {
    tev_cardinal n = 0;
    S::template input<typename Codec::Cardinal, tev_cardinal>(call, &n, err);
    if (TEV_ERRNOK(*err)) return;
    if (n != length) {
      raise(err, marshal::wrong_fixed_length);
      return;
    }
    tev_byte* received = nullptr;
    tev_cardinal received_length = 0;
    S::input_bytes(call, &received, &received_length, 0, err);
    Owned<tev_byte> bytes(received);
    if (TEV_ERRNOK(*err)) return;
    Owned<tev_character> allocated;
    if (!*buffer) {
      allocated.reset(static_cast<tev_character*>(
          tev_MallocE((size_t{length} + 1) * sizeof(tev_character), err)));
      if (!allocated) return;
    }
    tev_character* into = *buffer ? *buffer : allocated.get();
    if (!utf8::decode(bytes.get(), received_length, into, length)) {
      if (allocated) *buffer = nullptr;
      raise(err, marshal::bad_utf8);
      return;
    }
    if (allocated) *buffer = allocated.release();
  }
};

template <class Codec>
void fill_value_slots(tev_Protocol p) {
  using S = ValueSlots<Codec>;
#define TEVK_SCALAR_SLOTS_(kind, Wire, Value)             \
  p->pr_output_##kind = &S::template output<Wire, Value>; \
  p->pr_input_##kind = &S::template input<Wire, Value>;   \
  p->pr_size_of_##kind = &S::template size_of<Wire, Value>;
  TEVK_SCALAR_SLOTS_(optional, typename Codec::Boolean, tev_boolean)
  TEVK_SCALAR_SLOTS_(integer, typename Codec::Integer, tev_integer)
  TEVK_SCALAR_SLOTS_(cardinal, typename Codec::Cardinal, tev_cardinal)
  TEVK_SCALAR_SLOTS_(short_integer, typename Codec::ShortInteger, tev_shortinteger)
  TEVK_SCALAR_SLOTS_(short_cardinal, typename Codec::ShortCardinal, tev_shortcardinal)
  TEVK_SCALAR_SLOTS_(real, double, tev_real)
  TEVK_SCALAR_SLOTS_(short_real, float, tev_shortreal)
  TEVK_SCALAR_SLOTS_(long_integer, int64_t, tev_longinteger)
  TEVK_SCALAR_SLOTS_(long_cardinal, uint64_t, tev_longcardinal)
  TEVK_SCALAR_SLOTS_(byte, typename Codec::Byte, tev_byte)
  TEVK_SCALAR_SLOTS_(boolean, typename Codec::Boolean, tev_boolean)
  TEVK_SCALAR_SLOTS_(character, typename Codec::ShortCardinal, tev_character)
  TEVK_SCALAR_SLOTS_(short_character, typename Codec::Byte, tev_shortcharacter)
  TEVK_SCALAR_SLOTS_(enum, typename Codec::ShortCardinal, tev_shortcardinal)
#undef TEVK_SCALAR_SLOTS_
  p->pr_output_long_real = &S::output_long_real;
  p->pr_input_long_real = &S::input_long_real;
  p->pr_size_of_long_real = &S::size_of_long_real;

  p->pr_output_string = &S::template output_counted<char>;
  p->pr_input_string = &S::input_string;
  p->pr_size_of_string = &S::template size_of_counted<char>;
  p->pr_output_bytes = &S::template output_counted<tev_byte>;
  p->pr_input_bytes = &S::input_bytes;
  p->pr_size_of_bytes = &S::template size_of_counted<tev_byte>;
  p->pr_output_string_vec = &S::template output_fixed<char>;
  p->pr_input_string_vec = &S::template input_fixed<char>;
  p->pr_size_of_string_vec = &S::template size_of_fixed<char>;
  p->pr_output_opaque = &S::template output_fixed<tev_byte>;
  p->pr_input_opaque = &S::template input_fixed<tev_byte>;
  p->pr_size_of_opaque = &S::template size_of_fixed<tev_byte>;
  using W = WideStringSlots<Codec>;
  p->pr_output_wstring = &W::output;
  p->pr_input_wstring = &W::input;
  p->pr_size_of_wstring = &W::size_of;
  p->pr_output_wstring_vec = &W::output_vec;
  p->pr_input_wstring_vec = &W::input_vec;
  p->pr_size_of_wstring_vec = &W::size_of_vec;

  p->pr_output_sequence = &S::output_sequence;
  p->pr_output_sequence_mark = &S::nothing_with;
  p->pr_input_sequence = &S::input_sequence;
  p->pr_input_sequence_mark = &S::nothing_with;
  p->pr_end_sequence = &S::nothing;
  p->pr_size_of_sequence = &S::size_of_sequence;
  p->pr_output_array = &S::nothing_with;
  p->pr_input_array = &S::nothing;
  p->pr_end_array = &S::nothing;
  p->pr_size_of_array = &S::no_size_with;
  p->pr_output_record = &S::nothing;
  p->pr_input_record = &S::nothing;
  p->pr_end_record = &S::nothing;
  p->pr_size_of_record = &S::no_size;
  p->pr_output_union = &S::output_union;
  p->pr_input_union = &S::input_union;
  p->pr_end_union = &S::nothing;
  p->pr_size_of_union = &S::size_of_union;
}

}  // namespace tevk
