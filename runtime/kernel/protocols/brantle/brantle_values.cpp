// Brantle's value encoding: big-endian with no alignment. Scalars below 32 bits take 16 bits,
// a byte among them; counted and fixed data pad to an even length; a count or length prefix
// is 16 bits when its declared limit is 1 to 0xFFFF and 32 bits otherwise.

#include "brantle.hh"

#include "object_ids.hh"
#include "value_slots.hh"

namespace tevk::brantle {
namespace {

struct Brantle : BigEndian {
  using Boolean = uint32_t;
  using Integer = int32_t;
  using Cardinal = uint32_t;
  using ShortInteger = int16_t;
  using ShortCardinal = uint16_t;
  using Byte = uint16_t;
  using Count = uint32_t;  // unbounded counts; bounded ones are handled below
  using Discriminant = uint16_t;
  static constexpr size_t padding = 2;
};

using Base = ValueSlots<Brantle>;

// The longest string or byte sequence a size slot accepts.
constexpr tev_cardinal string_limit = 100000;
constexpr MinorCode discriminant_too_wide{tev_ErrorType_bad_param, 15};

bool short_count(tev_cardinal limit) {
  return limit >= 1 && limit <= 0xFFFF;
}

tev_cardinal count_size(tev_cardinal limit) {
  return short_count(limit) ? 2 : 4;
}

bool put_count(tev_Transport t, tev_cardinal count, tev_cardinal limit, tev_Error* err) {
  if (short_count(limit)) return wire::put_number<Brantle>(t, static_cast<uint16_t>(count), err);
  return wire::put_number<Brantle>(t, count, err);
}

// Reads a count of the limit's width and checks it against the limit before anything else.
bool get_count(tev_Transport t, tev_cardinal limit, tev_cardinal* count, tev_Error* err) {
  tev_cardinal received = 0;
  if (short_count(limit)) {
    uint16_t narrow = 0;
    if (!wire::get_number<Brantle>(t, &narrow, err)) return false;
    received = narrow;
  } else if (!wire::get_number<Brantle>(t, &received, err)) {
    return false;
  }
  if (limit && received > limit) return raise(err, marshal::over_limit);
  *count = received;
  return true;
}

template <class Char>
void output_counted(tev_Call call, const Char* value, tev_cardinal length, tev_cardinal limit,
                    tev_Error* err) {
  if (Base::over_limit(length, limit, err)) return;
  tev_Transport t = call->ca_transport;
  if (!put_count(t, length, limit, err)) return;
  if (length && !wire::put(t, reinterpret_cast<const tev_byte*>(value), length, err)) return;
  wire::put_zeros(t, wire::padded<Brantle>(length) - length, err);
}

template <class Char>
tev_cardinal size_of_counted(tev_Call, const Char*, tev_cardinal length, tev_cardinal limit,
                             tev_Error* err) {
  if (Base::over_limit(length, limit, err)) return 0;
  if (length > string_limit) return raise(err, imp_limit::message_too_long), 0;
  clear(err);
  return static_cast<tev_cardinal>(count_size(limit) + wire::padded<Brantle>(length));
}

// The bytes of a counted value, their buffer grown as they arrive, with `extra` zero bytes
// after them: a length near 2^32 is never allocated before its bytes have come.
bool input_counted(tev_Transport t, tev_cardinal limit, size_t extra, tev_byte** value,
                   tev_cardinal* length, tev_Error* err) {
  tev_cardinal n = 0;
  if (!get_count(t, limit, &n, err)) return false;
  tev_byte* buffer = nullptr;
  const bool ok = wire::get_grown(t, n, extra, &buffer, err);
  if (buffer) *value = buffer;
  if (!ok) return false;
  *length = n;
  return wire::skip(t, wire::padded<Brantle>(n) - n, err);
}

void input_string(tev_Call call, char** value, tev_cardinal* length, tev_cardinal limit,
                  tev_Error* err) {
  tev_byte* bytes = nullptr;
  input_counted(call->ca_transport, limit, 1, &bytes, length, err);
  if (bytes) *value = reinterpret_cast<char*>(bytes);
}

void input_bytes(tev_Call call, tev_byte** value, tev_cardinal* length, tev_cardinal limit,
                 tev_Error* err) {
  input_counted(call->ca_transport, limit, 1, value, length, err);
}

void output_sequence(tev_Call call, tev_cardinal length, tev_cardinal limit, tev_Error* err) {
  if (Base::over_limit(length, limit, err)) return;
  put_count(call->ca_transport, length, limit, err);
}

void input_sequence(tev_Call call, tev_cardinal* length, tev_cardinal limit, tev_Error* err) {
  get_count(call->ca_transport, limit, length, err);
}

tev_cardinal size_of_sequence(tev_Call, tev_cardinal length, tev_cardinal limit, tev_Error* err) {
  if (Base::over_limit(length, limit, err)) return 0;
  clear(err);
  return count_size(limit);
}

// A discriminant travels in 16 bits; one that does not fit would arrive as another arm's. A
// negative one of a signed discriminator comes sign-extended and keeps its low 16 bits.
void output_union(tev_Call call, tev_cardinal discriminant, tev_cardinal, tev_Error* err) {
  if (discriminant > 0xFFFF && discriminant < 0xFFFF8000u) {
    raise(err, discriminant_too_wide);
    return;
  }
  wire::put_number<Brantle>(call->ca_transport, static_cast<uint16_t>(discriminant), err);
}

}  // namespace

void fill_brantle_value_slots(tev_Protocol p) {
  fill_value_slots<Brantle>(p);
  p->pr_output_string = output_counted<char>;
  p->pr_input_string = input_string;
  p->pr_size_of_string = size_of_counted<char>;
  p->pr_output_bytes = output_counted<tev_byte>;
  p->pr_input_bytes = input_bytes;
  p->pr_size_of_bytes = size_of_counted<tev_byte>;
  p->pr_output_sequence = output_sequence;
  p->pr_input_sequence = input_sequence;
  p->pr_size_of_sequence = size_of_sequence;
  p->pr_output_union = output_union;
  // Object references go as the kernel's generic object id, through the slots above.
  p->pr_output_object_id = generic_output_object_id;
  p->pr_input_object_id = generic_input_object_id;
  p->pr_size_of_object_id = generic_size_of_object_id;
}

}  // namespace tevk::brantle
