// Tunnelled values as text lines: numbers in decimal, bytes in hexadecimal, counted data as a
// count line and the raw bytes, each line ended by a carriage return and a line feed.

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "http.hh"
#include "locks.hh"
#include "object.hh"
#include "owned.hh"
#include "raise.hh"
#include "server.hh"
#include "servers.hh"
#include "types.hh"
#include "value_slots.hh"

namespace tevk::http {
namespace {

constexpr size_t longest_line = size_t{64} * 1024;
constexpr tev_cardinal handle_limit = 0xFFFF;
constexpr char nil_object[] = "NIL_OBJ";

// A plain call answered with an error writes no value at all.
bool silent(tev_Call call, tev_Error* err) {
  clear(err);
  return data_of(call)->state == serve_plain_exception;
}

bool put_line(tev_Call call, std::string_view text, tev_Error* err) {
  tev_Transport t = call->ca_transport;
  return wire::put(t, reinterpret_cast<const tev_byte*>(text.data()), text.size(), err) &&
         wire::put(t, reinterpret_cast<const tev_byte*>("\r\n"), 2, err);
}

// Formats the line in place, its line end included, and writes it in one piece.
template <class Number>
bool put_number(tev_Call call, Number value, tev_Error* err) {
  char text[32];
  auto [end, ec] = std::to_chars(text, text + sizeof text - 2, value);
  *end++ = '\r';
  *end++ = '\n';
  return wire::put(call->ca_transport, reinterpret_cast<const tev_byte*>(text),
                   static_cast<size_t>(end - text), err);
}

bool put_byte(tev_Call call, unsigned value, tev_Error* err) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%x", value & 0xFFu);
  return put_line(call, text, err);
}

// A decimal number of Number's range, after leading blanks.
template <class Number>
bool scan_number(const std::string& line, Number* value) {
  const char* begin = line.c_str();
  while (*begin == ' ' || *begin == '\t') ++begin;
  if (*begin == '+') ++begin;
  auto [end, ec] = std::from_chars(begin, line.c_str() + line.size(), *value);
  return ec == std::errc() && end != begin;
}

template <class Number>
bool get_number(tev_Call call, Number* value, tev_Error* err) {
  std::string line;
  if (!read_line(call->ca_transport, &line, err)) return false;
  if (!scan_number(line, value)) return raise(err, codes::bad_number);
  return true;
}

bool get_hex_byte(tev_Call call, tev_byte* value, tev_Error* err) {
  std::string line;
  if (!read_line(call->ca_transport, &line, err)) return false;
  if (line.compare(0, 2, "0x") != 0) return raise(err, codes::bad_number);
  const size_t digits = line.find_first_not_of("0123456789abcdefABCDEF", 2);
  const size_t end = digits == std::string::npos ? line.size() : digits;
  if (end == 2) return raise(err, codes::bad_number);
  // Only the low byte of the number counts: its last two digits.
  const size_t first = std::max<size_t>(2, end - 2);
  unsigned number = 0;
  std::from_chars(line.data() + first, line.data() + end, number, 16);
  *value = static_cast<tev_byte>(number);
  return true;
}

bool get_word(tev_Call call, const char* word, tev_boolean* value, tev_Error* err) {
  std::string line;
  if (!read_line(call->ca_transport, &line, err)) return false;
  *value = line == word;
  return true;
}

// ---- scalar kinds: the wire number each takes

template <class Wire, class Value>
void output_decimal(tev_Call call, Value value, tev_Error* err) {
  if (silent(call, err)) return;
  put_number(call, static_cast<Wire>(value), err);
}

template <class Wire, class Value>
void input_decimal(tev_Call call, Value* value, tev_Error* err) {
  clear(err);
  Wire received = 0;
  if (get_number(call, &received, err)) *value = static_cast<Value>(received);
}

void output_byte(tev_Call call, tev_byte value, tev_Error* err) {
  if (silent(call, err)) return;
  put_byte(call, value, err);
}
void input_byte(tev_Call call, tev_byte* value, tev_Error* err) {
  clear(err);
  get_hex_byte(call, value, err);
}
void output_short_character(tev_Call call, tev_shortcharacter value, tev_Error* err) {
  output_byte(call, static_cast<tev_byte>(value), err);
}
void input_short_character(tev_Call call, tev_shortcharacter* value, tev_Error* err) {
  tev_byte received = 0;
  input_byte(call, &received, err);
  if (!TEV_ERRNOK(*err)) *value = static_cast<tev_shortcharacter>(received);
}

void output_boolean(tev_Call call, tev_boolean value, tev_Error* err) {
  if (silent(call, err)) return;
  put_line(call, value ? "TRUE" : "FALSE", err);
}
void input_boolean(tev_Call call, tev_boolean* value, tev_Error* err) {
  clear(err);
  get_word(call, "TRUE", value, err);
}

// Both words signed, high word first.
void output_long_integer(tev_Call call, tev_longinteger value, tev_Error* err) {
  if (silent(call, err)) return;
  const auto bits = static_cast<uint64_t>(value);
  if (put_number(call, static_cast<int32_t>(bits >> 32), err))
    put_number(call, static_cast<int32_t>(bits & 0xFFFFFFFFu), err);
}
void input_long_integer(tev_Call call, tev_longinteger* value, tev_Error* err) {
  clear(err);
  int32_t high = 0, low = 0;
  if (get_number(call, &high, err) && get_number(call, &low, err))
    *value = static_cast<tev_longinteger>((uint64_t{static_cast<uint32_t>(high)} << 32) |
                                          static_cast<uint32_t>(low));
}
void output_long_cardinal(tev_Call call, tev_longcardinal value, tev_Error* err) {
  if (silent(call, err)) return;
  if (put_number(call, static_cast<uint32_t>(value >> 32), err))
    put_number(call, static_cast<uint32_t>(value & 0xFFFFFFFFu), err);
}
void input_long_cardinal(tev_Call call, tev_longcardinal* value, tev_Error* err) {
  clear(err);
  uint32_t high = 0, low = 0;
  if (get_number(call, &high, err) && get_number(call, &low, err))
    *value = (tev_longcardinal{high} << 32) | low;
}

// Reals in the one form that no locale changes.
void output_real(tev_Call call, tev_real value, tev_Error* err) {
  if (silent(call, err)) return;
  char text[128];
  auto [end, ec] =
      std::to_chars(text, text + sizeof text - 2, value, std::chars_format::general, 64);
  *end++ = '\r';
  *end++ = '\n';
  wire::put(call->ca_transport, reinterpret_cast<const tev_byte*>(text),
            static_cast<size_t>(end - text), err);
}
void input_real(tev_Call call, tev_real* value, tev_Error* err) {
  clear(err);
  std::string line;
  if (!read_line(call->ca_transport, &line, err)) return;
  const char* begin = line.c_str();
  while (*begin == ' ' || *begin == '\t') ++begin;
  if (*begin == '+') ++begin;
  double received = 0;
  auto [end, ec] = std::from_chars(begin, line.c_str() + line.size(), received);
  if (end == begin || (ec != std::errc() && ec != std::errc::result_out_of_range)) {
    raise(err, codes::bad_number);
    return;
  }
  *value = received;
}
void output_short_real(tev_Call call, tev_shortreal value, tev_Error* err) {
  output_real(call, static_cast<tev_real>(value), err);
}
void input_short_real(tev_Call call, tev_shortreal* value, tev_Error* err) {
  tev_real received = 0;
  input_real(call, &received, err);
  if (!TEV_ERRNOK(*err)) *value = static_cast<tev_shortreal>(received);
}

void output_long_real(tev_Call call, tev_longreal value, tev_Error* err) {
  if (silent(call, err)) return;
  static constexpr char digits[] = "0123456789abcdef";
  char text[32];
  for (size_t i = 0; i < 16; ++i) {
    text[2 * i] = digits[value.bytes[i] >> 4];
    text[2 * i + 1] = digits[value.bytes[i] & 15];
  }
  if (put_number(call, 16u, err)) put_line(call, std::string_view(text, sizeof text), err);
}
void input_long_real(tev_Call call, tev_longreal* value, tev_Error* err) {
  clear(err);
  tev_cardinal count = 0;
  if (!get_number(call, &count, err)) return;
  if (count != 16) {
    raise(err, marshal::over_limit);
    return;
  }
  char text[34];
  if (!wire::get(call->ca_transport, reinterpret_cast<tev_byte*>(text), sizeof text, err)) return;
  tev_longreal received;
  for (size_t i = 0; i < 16; ++i) {
    unsigned byte = 0;
    auto [end, ec] = std::from_chars(text + 2 * i, text + 2 * i + 2, byte, 16);
    if (ec != std::errc() || end != text + 2 * i + 2) {
      raise(err, codes::bad_number);
      return;
    }
    received.bytes[i] = static_cast<tev_byte>(byte);
  }
  *value = received;
}

// ---- counted and fixed data

bool over_limit(tev_cardinal length, tev_cardinal limit, tev_Error* err) {
  if (limit == 0 || length <= limit) return false;
  raise(err, bad_param::over_limit);
  return true;
}

bool output_counted(tev_Call call, const void* value, tev_cardinal length, tev_Error* err) {
  return put_number(call, length, err) &&
         (length == 0 ||
          wire::put(call->ca_transport, static_cast<const tev_byte*>(value), length, err)) &&
         wire::put(call->ca_transport, reinterpret_cast<const tev_byte*>("\r\n"), 2, err);
}

// The count, held to the limit, then its bytes into a buffer that grows as they arrive, with
// `extra` zero bytes after them, and the line end. No buffer is left behind on failure.
bool input_counted(tev_Call call, tev_cardinal limit, size_t extra, Owned<tev_byte>* bytes,
                   tev_cardinal* length, tev_Error* err) {
  tev_cardinal count = 0;
  if (!get_number(call, &count, err)) return false;
  if (limit && count > limit) return raise(err, marshal::over_limit);
  tev_byte* received = nullptr;
  const bool ok = wire::get_grown(call->ca_transport, count, extra, &received, err);
  bytes->reset(received);
  if (!ok || !wire::skip(call->ca_transport, 2, err)) {
    bytes->reset();
    return false;
  }
  *length = count;
  return true;
}

void output_wstring(tev_Call call, const tev_character* chars, tev_cardinal count,
                    tev_cardinal limit, tev_Error* err) {
  if (silent(call, err) || over_limit(count, limit, err)) return;
  if (!put_number(call, count, err)) return;
  for (tev_cardinal i = 0; i < count; ++i)
    if (!put_number(call, static_cast<unsigned>(chars[i]), err)) return;
}

// Characters are taken as their lines arrive, never allocated ahead of them.
bool input_characters(tev_Call call, tev_cardinal count, std::vector<tev_character>* out,
                      tev_Error* err) {
  for (tev_cardinal i = 0; i < count; ++i) {
    uint16_t c = 0;
    if (!get_number(call, &c, err)) return false;
    out->push_back(c);
  }
  return true;
}

void input_wstring(tev_Call call, tev_character** chars, tev_cardinal* count, tev_cardinal limit,
                   tev_Error* err) {
  clear(err);
  tev_cardinal n = 0;
  if (!get_number(call, &n, err)) return;
  if (limit && n > limit) {
    raise(err, marshal::over_limit);
    return;
  }
  std::vector<tev_character> received;
  if (!input_characters(call, n, &received, err)) return;
  Owned<tev_character> buffer(
      static_cast<tev_character*>(tev_MallocE((size_t{n} + 1) * sizeof(tev_character), err)));
  if (!buffer) return;
  std::copy(received.begin(), received.end(), buffer.get());
  buffer.get()[n] = 0;
  *chars = buffer.release();
  *count = n;
}

void output_wstring_vec(tev_Call call, const tev_character* chars, tev_cardinal length,
                        tev_Error* err) {
  if (silent(call, err)) return;
  for (tev_cardinal i = 0; i < length; ++i)
    if (!put_number(call, static_cast<unsigned>(chars[i]), err)) return;
}

void input_wstring_vec(tev_Call call, tev_character** buffer, tev_cardinal length, tev_Error* err) {
  clear(err);
  std::vector<tev_character> received;
  if (!input_characters(call, length, &received, err)) return;
  if (!*buffer) {
    *buffer =
        static_cast<tev_character*>(tev_MallocE((size_t{length} + 1) * sizeof(tev_character), err));
    if (!*buffer) return;
    (*buffer)[length] = 0;
  }
  std::copy(received.begin(), received.end(), *buffer);
}

template <class Char>
void output_fixed(tev_Call call, const Char* value, tev_cardinal length, tev_Error* err) {
  if (silent(call, err)) return;
  output_counted(call, value, length, err);
}

template <class Char>
void input_fixed(tev_Call call, Char** buffer, tev_cardinal length, tev_Error* err) {
  clear(err);
  Owned<tev_byte> bytes;
  tev_cardinal count = 0;
  if (!input_counted(call, 0, 0, &bytes, &count, err)) return;
  if (count != length) {
    raise(err, bad_param::no_connection_or_limit);
    return;
  }
  if (*buffer) {
    if (length) std::memcpy(*buffer, bytes.get(), length);
    return;
  }
  *buffer = reinterpret_cast<Char*>(bytes.release());
}

// ---- constructed kinds

void output_union(tev_Call call, tev_cardinal discriminant, tev_cardinal, tev_Error* err) {
  output_decimal<tev_cardinal>(call, discriminant, err);
}
void input_union(tev_Call call, tev_cardinal* discriminant, tev_cardinal, tev_Error* err) {
  input_decimal<tev_cardinal>(call, discriminant, err);
}
void nothing(tev_Call, tev_Error* err) {
  clear(err);
}
void nothing_with(tev_Call, tev_cardinal, tev_Error* err) {
  clear(err);
}

bool optional_type(tev_Class type) {
  return type && (type->cl_flags & TEV_CLASS_OPTIONAL) != 0;
}

}  // namespace

bool text_state(int state) {
  switch (state) {
    case tunnel_arguments:
    case tunnel_results:
    case serve_tunnel_arguments:
    case serve_tunnel_results:
    case serve_tunnel_exception:
    case serve_plain_exception:
      return true;
    default:
      return false;
  }
}

bool read_line(tev_Transport t, std::string* line, tev_Error* err) {
  line->clear();
  clear(err);
  for (;;) {
    tev_byte c = 0;
    if (!wire::get(t, &c, 1, err)) return false;
    if (c == '\n') break;
    if (line->size() == longest_line) return raise(err, codes::malformed);
    line->push_back(static_cast<char>(c));
  }
  if (!line->empty() && line->back() == '\r') line->pop_back();
  return true;
}

void text_output_cardinal(tev_Call call, tev_cardinal value, tev_Error* err) {
  output_decimal<tev_cardinal>(call, value, err);
}
void text_input_cardinal(tev_Call call, tev_cardinal* value, tev_Error* err) {
  input_decimal<tev_cardinal>(call, value, err);
}

void text_output_optional(tev_Call call, tev_boolean present, tev_Error* err) {
  if (silent(call, err)) return;
  put_line(call, present ? "OPT_PRESENT" : "OPT_NOT_PRESENT", err);
}
void text_input_optional(tev_Call call, tev_boolean* present, tev_Error* err) {
  clear(err);
  get_word(call, "OPT_PRESENT", present, err);
}

void text_output_enum(tev_Call call, tev_shortcardinal value, tev_Error* err) {
  output_decimal<tev_cardinal>(call, value, err);
}
// A code is written unsigned and may be above 32767, while a peer may write it as a signed
// short: the line is read wider and its low 16 bits kept, so both forms come back whole.
void text_input_enum(tev_Call call, tev_shortcardinal* value, tev_Error* err) {
  input_decimal<int32_t>(call, value, err);
}

void text_output_string(tev_Call call, const char* value, tev_cardinal length, tev_cardinal limit,
                        tev_Error* err) {
  if (silent(call, err) || over_limit(length, limit, err)) return;
  output_counted(call, value, length, err);
}
void text_input_string(tev_Call call, char** value, tev_cardinal* length, tev_cardinal limit,
                       tev_Error* err) {
  clear(err);
  Owned<tev_byte> bytes;
  tev_cardinal count = 0;
  if (!input_counted(call, limit, 1, &bytes, &count, err)) {
    *length = 0;
    return;
  }
  *value = reinterpret_cast<char*>(bytes.release());
  *length = count;
}

void text_output_bytes(tev_Call call, const tev_byte* value, tev_cardinal length,
                       tev_cardinal limit, tev_Error* err) {
  if (silent(call, err) || over_limit(length, limit, err)) return;
  output_counted(call, value, length, err);
}
void text_input_bytes(tev_Call call, tev_byte** value, tev_cardinal* length, tev_cardinal limit,
                      tev_Error* err) {
  clear(err);
  Owned<tev_byte> bytes;
  tev_cardinal count = 0;
  *length = 0;
  if (!input_counted(call, limit, 0, &bytes, &count, err)) return;
  *value = count ? bytes.release() : nullptr;
  *length = count;
}

void text_output_object(tev_Call call, tev_Object object, tev_Class static_type, tev_Error* err) {
  if (silent(call, err)) {
    if (object) tev_ExitServer(object->ob_server, object->ob_class);
    return;
  }
  std::string text = nil_object;
  if (object) {
    const char* sbh = tev_SBHOfObject(object);
    if (sbh) text = sbh;
    tev_ExitServer(object->ob_server, object->ob_class);
    if (!sbh) {
      raise(err, bad_param::no_binding_handle);
      return;
    }
  } else if (!optional_type(static_type)) {
    raise(err, codes::no_object);
    return;
  }
  text_output_string(call, text.c_str(), static_cast<tev_cardinal>(text.size()), handle_limit, err);
}

void text_input_object(tev_Call call, tev_Object* object, tev_Class static_type, tev_Error* err) {
  char* text = nullptr;
  tev_cardinal length = 0;
  text_input_string(call, &text, &length, handle_limit, err);
  OwnedString owned(text);
  if (TEV_ERRNOK(*err)) return;
  if (std::strcmp(text, nil_object) == 0) {
    if (optional_type(static_type)) return;
    tev_ErrorMembers members{};
    members.NoObjectForSBH.text = owned.release();
    raise(err, tev_ErrorType_NoObjectForSBH, members);
    return;
  }
  *object = tev_ObjectOfSBH(text, static_type, err);
  // A reference that names nothing here is no NIL: the call cannot go on with it.
  if (!*object && !TEV_ERRNOK(*err)) raise(err, inv_objref::unresolvable);
}

void fill_text_slots(tev_Protocol p) {
#define TEVK_TEXT_SLOTS_(kind, Wire, Value)           \
  p->pr_output_##kind = &output_decimal<Wire, Value>; \
  p->pr_input_##kind = &input_decimal<Wire, Value>;
  TEVK_TEXT_SLOTS_(integer, int32_t, tev_integer)
  TEVK_TEXT_SLOTS_(cardinal, uint32_t, tev_cardinal)
  TEVK_TEXT_SLOTS_(short_integer, int16_t, tev_shortinteger)
  TEVK_TEXT_SLOTS_(short_cardinal, uint16_t, tev_shortcardinal)
  TEVK_TEXT_SLOTS_(character, uint16_t, tev_character)
  TEVK_TEXT_SLOTS_(enum, uint16_t, tev_shortcardinal)
#undef TEVK_TEXT_SLOTS_
  p->pr_output_byte = output_byte;
  p->pr_input_byte = input_byte;
  p->pr_output_short_character = output_short_character;
  p->pr_input_short_character = input_short_character;
  p->pr_output_boolean = output_boolean;
  p->pr_input_boolean = input_boolean;
  p->pr_output_optional = text_output_optional;
  p->pr_input_optional = text_input_optional;
  p->pr_output_long_integer = output_long_integer;
  p->pr_input_long_integer = input_long_integer;
  p->pr_output_long_cardinal = output_long_cardinal;
  p->pr_input_long_cardinal = input_long_cardinal;
  p->pr_output_real = output_real;
  p->pr_input_real = input_real;
  p->pr_output_short_real = output_short_real;
  p->pr_input_short_real = input_short_real;
  p->pr_output_long_real = output_long_real;
  p->pr_input_long_real = input_long_real;
  p->pr_output_string = text_output_string;
  p->pr_input_string = text_input_string;
  p->pr_output_bytes = text_output_bytes;
  p->pr_input_bytes = text_input_bytes;
  p->pr_output_wstring = output_wstring;
  p->pr_input_wstring = input_wstring;
  p->pr_output_wstring_vec = output_wstring_vec;
  p->pr_input_wstring_vec = input_wstring_vec;
  p->pr_output_string_vec = output_fixed<char>;
  p->pr_input_string_vec = input_fixed<char>;
  p->pr_output_opaque = output_fixed<tev_byte>;
  p->pr_input_opaque = input_fixed<tev_byte>;
  p->pr_output_union = output_union;
  p->pr_input_union = input_union;
  p->pr_end_union = nothing;
  p->pr_output_array = nothing_with;
  p->pr_input_array = nothing;
  p->pr_end_array = nothing;
  p->pr_output_sequence_mark = nothing_with;
  p->pr_input_sequence_mark = nothing_with;
}

}  // namespace tevk::http
