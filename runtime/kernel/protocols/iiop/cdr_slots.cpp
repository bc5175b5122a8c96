// The CDR form of every value kind, as the IIOP record's value slots.

#include "cdr_slots.hh"

#include <cstring>
#include <type_traits>

#include "iiop_minors.hh"
#include "owned.hh"
#include "packet.hh"
#include "raise.hh"
#include "value_slots.hh"

namespace tevk::iiop {
namespace {

tev_IIOPPacket packet_of(tev_Call call) {
  return static_cast<tev_IIOPPacket>(call->ca_prdata);
}

bool over_limit(tev_cardinal length, tev_cardinal limit, tev_Error* err) {
  if (limit == 0 || length <= limit) return false;
  raise(err, bad_param::over_limit);
  return true;
}

// A scalar travels as Wire: its width on the wire and its signedness.
template <class Wire, class Value>
void output(tev_Call call, Value value, tev_Error* err) {
  if constexpr (std::is_same_v<Value, char>)
    cdr::put<Wire>(packet_of(call), static_cast<Wire>(static_cast<tev_byte>(value)), err);
  else
    cdr::put<Wire>(packet_of(call), static_cast<Wire>(value), err);
}

template <class Wire, class Value>
void input(tev_Call call, Value* value, tev_Error* err) {
  // A value of its wire type is read straight into place (only on success, as the other).
  if constexpr (std::is_same_v<Wire, Value>) {
    cdr::get<Wire>(packet_of(call), value, err);
  } else {
    Wire received;
    if (cdr::get<Wire>(packet_of(call), &received, err)) *value = static_cast<Value>(received);
  }
}

// A boolean is written as 1 or 0, and any nonzero octet reads as true.
void output_boolean(tev_Call call, tev_boolean value, tev_Error* err) {
  cdr::put<uint8_t>(packet_of(call), value ? 1 : 0, err);
}
void input_boolean(tev_Call call, tev_boolean* value, tev_Error* err) {
  uint8_t received;
  if (cdr::get<uint8_t>(packet_of(call), &received, err)) *value = received != 0;
}

template <class Wire, class Value>
tev_cardinal size_of(tev_Call call, Value, tev_Error* err) {
  clear(err);
  return cdr::size_fixed(packet_of(call), sizeof(Wire), sizeof(Wire));
}

void output_long_real(tev_Call call, tev_longreal value, tev_Error* err) {
  cdr::put_r128(packet_of(call), value.bytes, err);
}
void input_long_real(tev_Call call, tev_longreal* value, tev_Error* err) {
  tev_longreal received;
  if (cdr::get_r128(packet_of(call), received.bytes, err)) *value = received;
}
tev_cardinal size_of_long_real(tev_Call call, tev_longreal, tev_Error* err) {
  clear(err);
  return cdr::size_fixed(packet_of(call), 16, 8);
}

// ---- strings and counted octets

void output_string(tev_Call call, const char* value, tev_cardinal length, tev_cardinal limit,
                   tev_Error* err) {
  if (over_limit(length, limit, err)) return;
  cdr::put_string(packet_of(call), value, length, err);
}
void input_string(tev_Call call, char** value, tev_cardinal* length, tev_cardinal limit,
                  tev_Error* err) {
  // get_string sets both only when it succeeds.
  *value = nullptr;
  cdr::get_string(packet_of(call), value, length, limit, err);
}
tev_cardinal size_of_string(tev_Call call, const char*, tev_cardinal length, tev_cardinal limit,
                            tev_Error* err) {
  if (over_limit(length, limit, err)) return 0;
  if (length == UINT32_MAX) return raise(err, imp_limit::message_too_long), 0;
  return cdr::size_counted(packet_of(call), length + 1, 0, err);
}

void output_bytes(tev_Call call, const tev_byte* value, tev_cardinal length, tev_cardinal limit,
                  tev_Error* err) {
  if (over_limit(length, limit, err)) return;
  cdr::put_bytes(packet_of(call), value, length, err);
}
void input_bytes(tev_Call call, tev_byte** value, tev_cardinal* length, tev_cardinal limit,
                 tev_Error* err) {
  *value = nullptr;
  tev_byte* received = nullptr;
  tev_cardinal n = 0;
  if (!cdr::get_bytes(packet_of(call), &received, &n, limit, err)) return;
  *value = received;
  *length = n;
}
tev_cardinal size_of_bytes(tev_Call call, const tev_byte*, tev_cardinal length, tev_cardinal limit,
                           tev_Error* err) {
  if (over_limit(length, limit, err)) return 0;
  return cdr::size_counted(packet_of(call), length, 0, err);
}

template <class Char>
void output_fixed(tev_Call call, const Char* value, tev_cardinal length, tev_Error* err) {
  cdr::put_opaque(packet_of(call), reinterpret_cast<const tev_byte*>(value), length, err);
}
template <class Char>
void input_fixed(tev_Call call, Char** buffer, tev_cardinal length, tev_Error* err) {
  auto** bytes = reinterpret_cast<tev_byte**>(buffer);
  cdr::get_opaque(packet_of(call), bytes, length, err);
}
template <class Char>
tev_cardinal size_of_fixed(tev_Call call, const Char*, tev_cardinal length, tev_Error* err) {
  clear(err);
  packet_of(call)->pk_position += length;
  return length;
}

// ---- wide strings: the character count, then their UTF-8 octets counted

bool encode_wide(const tev_character* chars, tev_cardinal count, Owned<tev_byte>* out,
                 tev_cardinal* length, tev_Error* err) {
  out->reset(static_cast<tev_byte*>(tev_MallocE(3 * size_t{count} + 1, err)));
  if (!*out) return false;
  const size_t n = utf8::encode(chars, count, out->get());
  if (n > UINT32_MAX) return raise(err, imp_limit::message_too_long);
  *length = static_cast<tev_cardinal>(n);
  return true;
}

void output_wstring(tev_Call call, const tev_character* chars, tev_cardinal count,
                    tev_cardinal limit, tev_Error* err) {
  if (over_limit(count, limit, err)) return;
  Owned<tev_byte> encoded;
  tev_cardinal length = 0;
  if (!encode_wide(chars, count, &encoded, &length, err)) return;
  tev_IIOPPacket p = packet_of(call);
  if (cdr::put<uint32_t>(p, count, err)) cdr::put_bytes(p, encoded.get(), length, err);
}

tev_cardinal size_of_wstring(tev_Call call, const tev_character* chars, tev_cardinal count,
                             tev_cardinal limit, tev_Error* err) {
  if (over_limit(count, limit, err)) return 0;
  Owned<tev_byte> encoded;
  tev_cardinal length = 0;
  if (!encode_wide(chars, count, &encoded, &length, err)) return 0;
  tev_IIOPPacket p = packet_of(call);
  const tev_cardinal head = cdr::size_fixed(p, 4, 4);
  return head + cdr::size_counted(p, length, 0, err);
}

// Reads the count and the octets; the characters cannot outnumber the octets, so nothing is
// allocated for more characters than have arrived.
bool input_wide(tev_Call call, tev_cardinal limit, tev_cardinal expected, tev_character** into,
                tev_cardinal* count, tev_Error* err) {
  tev_IIOPPacket p = packet_of(call);
  tev_cardinal n = 0;
  if (!cdr::get<uint32_t>(p, &n, err)) return false;
  if (limit && n > limit) return raise(err, marshal::over_limit);
  if (expected != UINT32_MAX && n != expected) return raise(err, marshal::wrong_fixed_length);
  tev_byte* received = nullptr;
  tev_cardinal length = 0;
  const bool ok = cdr::get_bytes(p, &received, &length, 0, err);
  Owned<tev_byte> bytes(received);
  if (!ok) return false;
  if (n > length) return raise(err, marshal::bad_utf8);
  Owned<tev_character> allocated;
  if (!*into) {
    allocated.reset(
        static_cast<tev_character*>(tev_MallocE((size_t{n} + 1) * sizeof(tev_character), err)));
    if (!allocated) return false;
  }
  tev_character* chars = *into ? *into : allocated.get();
  if (!utf8::decode(bytes.get(), length, chars, n)) return raise(err, marshal::bad_utf8);
  if (allocated) {
    allocated.get()[n] = 0;
    *into = allocated.release();
  }
  *count = n;
  return true;
}

void input_wstring(tev_Call call, tev_character** chars, tev_cardinal* count, tev_cardinal limit,
                   tev_Error* err) {
  *chars = nullptr;
  input_wide(call, limit, UINT32_MAX, chars, count, err);
}

void output_wstring_vec(tev_Call call, const tev_character* chars, tev_cardinal length,
                        tev_Error* err) {
  output_wstring(call, chars, length, length, err);
}
void input_wstring_vec(tev_Call call, tev_character** buffer, tev_cardinal length, tev_Error* err) {
  tev_character* given = *buffer;
  tev_cardinal count = 0;
  if (!input_wide(call, 0, length, buffer, &count, err) && !given) *buffer = nullptr;
}
tev_cardinal size_of_wstring_vec(tev_Call call, const tev_character* chars, tev_cardinal length,
                                 tev_Error* err) {
  return size_of_wstring(call, chars, length, length, err);
}

// ---- constructed kinds

void output_sequence(tev_Call call, tev_cardinal length, tev_cardinal limit, tev_Error* err) {
  if (!over_limit(length, limit, err)) cdr::put<uint32_t>(packet_of(call), length, err);
}
void input_sequence(tev_Call call, tev_cardinal* length, tev_cardinal limit, tev_Error* err) {
  tev_cardinal n = 0;
  if (!cdr::get<uint32_t>(packet_of(call), &n, err)) return;
  if (limit && n > limit) {
    raise(err, marshal::over_limit);
    return;
  }
  *length = n;
}
tev_cardinal size_of_sequence(tev_Call call, tev_cardinal length, tev_cardinal limit,
                              tev_Error* err) {
  if (over_limit(length, limit, err)) return 0;
  clear(err);
  return cdr::size_fixed(packet_of(call), 4, 4);
}

// A discriminant takes the octets of its declared size.
void output_union(tev_Call call, tev_cardinal discriminant, tev_cardinal size, tev_Error* err) {
  tev_IIOPPacket p = packet_of(call);
  switch (size) {
    case 1:
      cdr::put<uint8_t>(p, static_cast<uint8_t>(discriminant), err);
      return;
    case 2:
      cdr::put<uint16_t>(p, static_cast<uint16_t>(discriminant), err);
      return;
    case 4:
      cdr::put<uint32_t>(p, discriminant, err);
      return;
    default:
      raise(err, bad_param_bad_discriminant_size);
  }
}
void input_union(tev_Call call, tev_cardinal* discriminant, tev_cardinal size, tev_Error* err) {
  tev_IIOPPacket p = packet_of(call);
  switch (size) {
    case 1: {
      uint8_t v;
      if (cdr::get<uint8_t>(p, &v, err)) *discriminant = v;
      return;
    }
    case 2: {
      uint16_t v;
      if (cdr::get<uint16_t>(p, &v, err)) *discriminant = v;
      return;
    }
    case 4:
      cdr::get<uint32_t>(p, discriminant, err);
      return;
    default:
      raise(err, bad_param_bad_discriminant_size);
  }
}
tev_cardinal size_of_union(tev_Call call, tev_cardinal, tev_cardinal size, tev_Error* err) {
  if (size != 1 && size != 2 && size != 4) return raise(err, bad_param_bad_discriminant_size), 0;
  clear(err);
  return cdr::size_fixed(packet_of(call), size, size);
}

void nothing(tev_Call, tev_Error* err) {
  clear(err);
}
void nothing_with(tev_Call, tev_cardinal, tev_Error* err) {
  clear(err);
}
tev_cardinal no_size(tev_Call, tev_Error* err) {
  clear(err);
  return 0;
}
tev_cardinal no_size_with(tev_Call, tev_cardinal, tev_Error* err) {
  clear(err);
  return 0;
}

}  // namespace

void fill_cdr_value_slots(tev_Protocol p) {
#define TEVK_CDR_SLOTS_(kind, Wire, Value)    \
  p->pr_output_##kind = &output<Wire, Value>; \
  p->pr_input_##kind = &input<Wire, Value>;   \
  p->pr_size_of_##kind = &size_of<Wire, Value>;
  TEVK_CDR_SLOTS_(optional, uint32_t, tev_boolean)
  TEVK_CDR_SLOTS_(integer, int32_t, tev_integer)
  TEVK_CDR_SLOTS_(cardinal, uint32_t, tev_cardinal)
  TEVK_CDR_SLOTS_(short_integer, int16_t, tev_shortinteger)
  TEVK_CDR_SLOTS_(short_cardinal, uint16_t, tev_shortcardinal)
  TEVK_CDR_SLOTS_(real, double, tev_real)
  TEVK_CDR_SLOTS_(short_real, float, tev_shortreal)
  TEVK_CDR_SLOTS_(long_integer, int64_t, tev_longinteger)
  TEVK_CDR_SLOTS_(long_cardinal, uint64_t, tev_longcardinal)
  TEVK_CDR_SLOTS_(byte, uint8_t, tev_byte)
  TEVK_CDR_SLOTS_(boolean, uint8_t, tev_boolean)
  p->pr_output_boolean = &output_boolean;
  p->pr_input_boolean = &input_boolean;
  TEVK_CDR_SLOTS_(character, uint16_t, tev_character)
  TEVK_CDR_SLOTS_(short_character, uint8_t, tev_shortcharacter)
  // The enumeration code travels in 32 bits and keeps its low 16 on input.
  TEVK_CDR_SLOTS_(enum, uint32_t, tev_shortcardinal)
#undef TEVK_CDR_SLOTS_
  p->pr_output_long_real = &output_long_real;
  p->pr_input_long_real = &input_long_real;
  p->pr_size_of_long_real = &size_of_long_real;

  p->pr_output_string = &output_string;
  p->pr_input_string = &input_string;
  p->pr_size_of_string = &size_of_string;
  p->pr_output_bytes = &output_bytes;
  p->pr_input_bytes = &input_bytes;
  p->pr_size_of_bytes = &size_of_bytes;
  p->pr_output_string_vec = &output_fixed<char>;
  p->pr_input_string_vec = &input_fixed<char>;
  p->pr_size_of_string_vec = &size_of_fixed<char>;
  p->pr_output_opaque = &output_fixed<tev_byte>;
  p->pr_input_opaque = &input_fixed<tev_byte>;
  p->pr_size_of_opaque = &size_of_fixed<tev_byte>;
  p->pr_output_wstring = &output_wstring;
  p->pr_input_wstring = &input_wstring;
  p->pr_size_of_wstring = &size_of_wstring;
  p->pr_output_wstring_vec = &output_wstring_vec;
  p->pr_input_wstring_vec = &input_wstring_vec;
  p->pr_size_of_wstring_vec = &size_of_wstring_vec;

  p->pr_output_sequence = &output_sequence;
  p->pr_output_sequence_mark = &nothing_with;
  p->pr_input_sequence = &input_sequence;
  p->pr_input_sequence_mark = &nothing_with;
  p->pr_end_sequence = &nothing;
  p->pr_size_of_sequence = &size_of_sequence;
  p->pr_output_array = &nothing_with;
  p->pr_input_array = &nothing;
  p->pr_end_array = &nothing;
  p->pr_size_of_array = &no_size_with;
  p->pr_output_record = &nothing;
  p->pr_input_record = &nothing;
  p->pr_end_record = &nothing;
  p->pr_size_of_record = &no_size;
  p->pr_output_union = &output_union;
  p->pr_input_union = &input_union;
  p->pr_end_union = &nothing;
  p->pr_size_of_union = &size_of_union;
}

}  // namespace tevk::iiop
