// The marshalling interface: every value of a call passes through the slot of its kind in the
// protocol of the call's connection.

#include <cstring>

#include "connection.hh"
#include "marshal.hh"
#include "raise.hh"
#include "trace.hh"

namespace tevk {
namespace {

// Deep enough for any value a program means to send (a linked list of more than a thousand
// elements), shallow enough that the recursion of generated input code stays well inside a
// thread's stack.
constexpr tev_cardinal max_input_depth = 4000;

// Gives the connection's protocol, or null with err set for a null call or one without a
// connection; the null check comes before the first dereference. raise's result stands for the
// null pointer here and for false in enter_constructed. Success leaves err as it was, so each
// sizing function clears it itself.
tev_Protocol protocol_of(tev_Call call, tev_Error* err) {
  if (!call || !call->ca_connection) return raise(err, bad_param::no_connection_or_limit);
  return call->ca_connection->co_protocol;
}

// A limit of 0 means no bound. With limit 10, a length of 10 passes and 11 is refused; with limit
// 0 both pass. Only the output and size functions ask, since they know the length beforehand.
bool over_limit(tev_cardinal length, tev_cardinal limit, tev_Error* err) {
  if (limit == 0 || length <= limit) return false;
  raise(err, bad_param::no_connection_or_limit);
  return true;
}

// A string whose text ends before its length, refused. Only the debug flags ask for the scan,
// so it stays out of line: the usual string passes straight on to its encoding.
[[gnu::noinline, gnu::cold]] bool nul_within(const char* s, tev_cardinal length, tev_Error* err) {
  // Exactly length characters are scanned, so a terminator right after the text is not found:
  // "abc" with length 3 passes, while length 4 takes in the zero at index 3 and is refused. A null
  // pointer is not scanned but left to the slot.
  if (!s || std::memchr(s, '\0', length) == nullptr) return false;
  raise(err, bad_param::embedded_nul);
  return true;
}

// With any debug flag set, a string whose text ends before its length is refused. The string
// functions take that case aside, in the functions below, so that the usual string's way to its
// slot keeps no frame.
inline bool checking_strings() {
  return debug_mask() != 0;
}

[[gnu::noinline]] void output_checked_string(tev_Protocol p, tev_Call call, const char* s,
                                             tev_cardinal length, tev_cardinal limit,
                                             tev_Error* err) {
  // The scan comes first, so a refused string never reaches the slot and nothing of it is written.
  if (!nul_within(s, length, err)) p->pr_output_string(call, s, length, limit, err);
}

[[gnu::noinline]] void input_checked_string(tev_Protocol p, tev_Call call, char** s,
                                            tev_cardinal* length, tev_cardinal limit,
                                            tev_Error* err) {
  // The text and its length exist only once the slot has filled them in, so the scan follows the
  // read, and is skipped after a failed read, when *s and *length may hold nothing usable.
  p->pr_input_string(call, s, length, limit, err);
  if (!TEV_ERRNOK(*err)) nul_within(*s, *length, err);
}

[[gnu::noinline]] tev_cardinal size_of_checked_string(tev_Protocol p, tev_Call call, const char* s,
                                                      tev_cardinal length, tev_cardinal limit,
                                                      tev_Error* err) {
  // The caller has already cleared err, so the 0 returned here comes with the scan's own error and
  // can be told from a real size.
  if (nul_within(s, length, err)) return 0;
  const tev_cardinal size = p->pr_size_of_string(call, s, length, limit, err);
  return TEV_ERRNOK(*err) ? 0 : size;
}

// Counts one more open value on the connection before the slot reads it. A value opened at depth
// 3999 is accepted and makes it 4000; the next one inside it is refused, with the count unchanged
// and its slot not called. The caller must have got a protocol from protocol_of first, because the
// connection is used here unchecked.
bool enter_constructed(tev_Call call, tev_Error* err) {
  tev_cardinal& depth = call->ca_connection->co_inputDepth;
  if (depth >= max_input_depth) return raise(err, marshal::nested_too_deeply);
  ++depth;
  return true;
}

// Undoes one enter_constructed. A record holding a sequence of records takes the count to 1, 2 and
// 3, and the three ends bring it back to 0. The same end functions serve reading and writing, and
// writing counts nothing.
bool leave_constructed(tev_Call call, tev_Error* err) {
  tev_cardinal& depth = call->ca_connection->co_inputDepth;
  // Ends of values being written find the count at 0 and leave it there.
  if (depth > 0) --depth;
  // The answer comes from err as the end slot left it, not from the count, so an end that failed
  // is still counted as an end.
  return !TEV_ERRNOK(*err);
}

}  // namespace

// A message dropped halfway leaves its open values counted: one abandoned three levels down leaves
// 3. Without this reset such remainders would add up over the life of a connection until even a
// shallow value was refused. tev_GetReply therefore calls it before each header it reads.
void reset_input_depth(tev_Connection connection) {
  connection->co_inputDepth = 0;
}

}  // namespace tevk

using namespace tevk;

extern "C" {

// Makes the output, input and size functions of one kind, all going to slots named after the
// second argument. In the size function err is cleared only after protocol_of has succeeded, so
// the missing connection stays reported. A size of 0 means either that the protocol needs no
// sizes, in which case the slot is not called, or that an error occurred; only err tells which.
#define TEVK_SCALAR_FUNCTIONS_(Kind, slot, type)                                        \
  TEV_EXPORT void tev_Output##Kind(tev_Call call, type value, tev_Error* err) {         \
    if (tev_Protocol p = protocol_of(call, err)) p->pr_output_##slot(call, value, err); \
  }                                                                                     \
  TEV_EXPORT void tev_Input##Kind(tev_Call call, type* value, tev_Error* err) {         \
    if (tev_Protocol p = protocol_of(call, err)) p->pr_input_##slot(call, value, err);  \
  }                                                                                     \
  TEV_EXPORT tev_cardinal tev_SizeOf##Kind(tev_Call call, type value, tev_Error* err) { \
    tev_Protocol p = protocol_of(call, err);                                            \
    if (!p) return 0;                                                                   \
    clear(err);                                                                         \
    if (!p->pr_sizing_required) return 0;                                               \
    const tev_cardinal size = p->pr_size_of_##slot(call, value, err);                   \
    return TEV_ERRNOK(*err) ? 0 : size;                                                 \
  }

// The first argument ends the public name, the second the slot's name, the third is the type
// passed. The slot argument is only ever pasted onto a longer name, which is why the keyword enum
// can be given for it.
TEVK_SCALAR_FUNCTIONS_(Optional, optional, tev_boolean)
TEVK_SCALAR_FUNCTIONS_(Integer, integer, tev_integer)
TEVK_SCALAR_FUNCTIONS_(Cardinal, cardinal, tev_cardinal)
TEVK_SCALAR_FUNCTIONS_(ShortInteger, short_integer, tev_shortinteger)
TEVK_SCALAR_FUNCTIONS_(ShortCardinal, short_cardinal, tev_shortcardinal)
TEVK_SCALAR_FUNCTIONS_(Real, real, tev_real)
TEVK_SCALAR_FUNCTIONS_(ShortReal, short_real, tev_shortreal)
TEVK_SCALAR_FUNCTIONS_(LongInteger, long_integer, tev_longinteger)
TEVK_SCALAR_FUNCTIONS_(LongCardinal, long_cardinal, tev_longcardinal)
TEVK_SCALAR_FUNCTIONS_(LongReal, long_real, tev_longreal)
TEVK_SCALAR_FUNCTIONS_(Byte, byte, tev_byte)
TEVK_SCALAR_FUNCTIONS_(Boolean, boolean, tev_boolean)
TEVK_SCALAR_FUNCTIONS_(Character, character, tev_character)
TEVK_SCALAR_FUNCTIONS_(Enum, enum, tev_shortcardinal)
#undef TEVK_SCALAR_FUNCTIONS_

// Short characters travel as bytes.
TEV_EXPORT void tev_OutputShortCharacter(tev_Call call, tev_shortcharacter value, tev_Error* err) {
  // The connection check and the encoding are those of tev_OutputByte, so both directions and the
  // size must keep to the byte functions together, or the two ends would disagree.
  tev_OutputByte(call, static_cast<tev_byte>(value), err);
}

TEV_EXPORT void tev_InputShortCharacter(tev_Call call, tev_shortcharacter* value, tev_Error* err) {
  // The byte is read into a local variable, so that after a failed read the caller's *value keeps
  // what it held.
  tev_byte byte = 0;
  tev_InputByte(call, &byte, err);
  if (!TEV_ERRNOK(*err)) *value = static_cast<tev_shortcharacter>(byte);
}

TEV_EXPORT tev_cardinal tev_SizeOfShortCharacter(tev_Call call, tev_shortcharacter value,
                                                 tev_Error* err) {
  // Follows the byte's rules, including 0 for a protocol that needs no sizes.
  return tev_SizeOfByte(call, static_cast<tev_byte>(value), err);
}

// ---- counted values

TEV_EXPORT void tev_OutputString(tev_Call call, const char* s, tev_cardinal length,
                                 tev_cardinal limit, tev_Error* err) {
  tev_Protocol p = protocol_of(call, err);
  // The limit is checked before the debug scan, so an overlong string is refused without being
  // searched. The slot still receives the limit along with the length.
  if (!p || over_limit(length, limit, err)) return;
  if (checking_strings()) return output_checked_string(p, call, s, length, limit, err);
  p->pr_output_string(call, s, length, limit, err);
}

TEV_EXPORT void tev_InputString(tev_Call call, char** s, tev_cardinal* length, tev_cardinal limit,
                                tev_Error* err) {
  // The length is not known before the slot has read it, so the limit is not compared here but
  // handed to the slot.
  tev_Protocol p = protocol_of(call, err);
  if (!p) return;
  if (checking_strings()) return input_checked_string(p, call, s, length, limit, err);
  p->pr_input_string(call, s, length, limit, err);
}

TEV_EXPORT tev_cardinal tev_SizeOfString(tev_Call call, const char* s, tev_cardinal length,
                                         tev_cardinal limit, tev_Error* err) {
  tev_Protocol p = protocol_of(call, err);
  // An overlong string is refused even when the protocol needs no sizes. This check has to stay
  // before clear, which would wipe out an error raised earlier.
  if (!p || over_limit(length, limit, err)) return 0;
  clear(err);
  if (!p->pr_sizing_required) return 0;
  // Reached only for protocols that need sizes; for the others the embedded zero is looked for
  // when the string is written.
  if (checking_strings()) return size_of_checked_string(p, call, s, length, limit, err);
  const tev_cardinal size = p->pr_size_of_string(call, s, length, limit, err);
  return TEV_ERRNOK(*err) ? 0 : size;
}

TEV_EXPORT void tev_OutputWString(tev_Call call, const tev_character* s, tev_cardinal length,
                                  tev_cardinal limit, tev_Error* err) {
  tev_Protocol p = protocol_of(call, err);
  // Wide strings get the length check but no scan for an embedded zero, whatever debug flags are
  // set.
  if (p && !over_limit(length, limit, err)) p->pr_output_wstring(call, s, length, limit, err);
}

TEV_EXPORT void tev_InputWString(tev_Call call, tev_character** s, tev_cardinal* length,
                                 tev_cardinal limit, tev_Error* err) {
  // As with narrow strings, keeping to the limit is left to the slot that reads the length.
  if (tev_Protocol p = protocol_of(call, err)) p->pr_input_wstring(call, s, length, limit, err);
}

TEV_EXPORT tev_cardinal tev_SizeOfWString(tev_Call call, const tev_character* s,
                                          tev_cardinal length, tev_cardinal limit, tev_Error* err) {
  tev_Protocol p = protocol_of(call, err);
  // Same order as tev_SizeOfString: the refusals first, then clear, then the question whether
  // sizes are needed at all.
  if (!p || over_limit(length, limit, err)) return 0;
  clear(err);
  if (!p->pr_sizing_required) return 0;
  const tev_cardinal size = p->pr_size_of_wstring(call, s, length, limit, err);
  return TEV_ERRNOK(*err) ? 0 : size;
}

TEV_EXPORT void tev_OutputBytes(tev_Call call, const tev_byte* bytes, tev_cardinal length,
                                tev_cardinal limit, tev_Error* err) {
  tev_Protocol p = protocol_of(call, err);
  // Zero bytes are ordinary data here, so only the length is checked.
  if (p && !over_limit(length, limit, err)) p->pr_output_bytes(call, bytes, length, limit, err);
}

TEV_EXPORT void tev_InputBytes(tev_Call call, tev_bytes* bytes, tev_cardinal* length,
                               tev_cardinal limit, tev_Error* err) {
  // The slot fills in both the bytes and their length, and is the one given the limit.
  if (tev_Protocol p = protocol_of(call, err)) p->pr_input_bytes(call, bytes, length, limit, err);
}

TEV_EXPORT tev_cardinal tev_SizeOfBytes(tev_Call call, const tev_byte* bytes, tev_cardinal length,
                                        tev_cardinal limit, tev_Error* err) {
  tev_Protocol p = protocol_of(call, err);
  // A length that tev_OutputBytes would refuse is refused here too, so the error shows before any
  // writing starts.
  if (!p || over_limit(length, limit, err)) return 0;
  clear(err);
  if (!p->pr_sizing_required) return 0;
  const tev_cardinal size = p->pr_size_of_bytes(call, bytes, length, limit, err);
  return TEV_ERRNOK(*err) ? 0 : size;
}

// ---- fixed-length values

#define TEVK_FIXED_FUNCTIONS_(Kind, slot, type, buffer_type)                                      \
  TEV_EXPORT void tev_Output##Kind(tev_Call call, const type* value, tev_cardinal length,         \
                                   tev_Error* err) {                                              \
    if (tev_Protocol p = protocol_of(call, err)) p->pr_output_##slot(call, value, length, err);   \
  }                                                                                               \
  TEV_EXPORT void tev_Input##Kind(tev_Call call, buffer_type* buffer, tev_cardinal length,        \
                                  tev_Error* err) {                                               \
    if (tev_Protocol p = protocol_of(call, err)) p->pr_input_##slot(call, buffer, length, err);   \
  }                                                                                               \
  TEV_EXPORT tev_cardinal tev_SizeOf##Kind(tev_Call call, const type* value, tev_cardinal length, \
                                           tev_Error* err) {                                      \
    tev_Protocol p = protocol_of(call, err);                                                      \
    if (!p) return 0;                                                                             \
    clear(err);                                                                                   \
    if (!p->pr_sizing_required) return 0;                                                         \
    const tev_cardinal size = p->pr_size_of_##slot(call, value, length, err);                     \
    return TEV_ERRNOK(*err) ? 0 : size;                                                           \
  }

// These take a length but no limit, and the length goes to the slot unchecked, in reading as well:
// it is the caller's to know, not a result. The last argument is what the input function's pointer
// points to, so a wide vector is written from a const tev_character* but read through a
// tev_character**.
TEVK_FIXED_FUNCTIONS_(StringVec, string_vec, char, tev_string)
TEVK_FIXED_FUNCTIONS_(WStringVec, wstring_vec, tev_character, tev_character*)
TEVK_FIXED_FUNCTIONS_(Opaque, opaque, tev_byte, tev_opaque)
#undef TEVK_FIXED_FUNCTIONS_

// ---- constructed values; reading one counts towards the nesting bound until its end

TEV_EXPORT void tev_OutputSequence(tev_Call call, tev_cardinal length, tev_cardinal limit,
                                   tev_Error* err) {
  // Writing does not count towards the nesting bound; only the length is checked before the slot
  // is called.
  tev_Protocol p = protocol_of(call, err);
  if (p && !over_limit(length, limit, err)) p->pr_output_sequence(call, length, limit, err);
}

TEV_EXPORT void tev_OutputSequenceMark(tev_Call call, tev_cardinal extent, tev_Error* err) {
  // Marks neither open nor close a value, so they leave the nesting count alone; the extent is
  // passed on as given.
  if (tev_Protocol p = protocol_of(call, err)) p->pr_output_sequence_mark(call, extent, err);
}

TEV_EXPORT void tev_InputSequence(tev_Call call, tev_cardinal* length, tev_cardinal limit,
                                  tev_Error* err) {
  tev_Protocol p = protocol_of(call, err);
  // The order matters: enter_constructed uses the connection that protocol_of has just checked.
  // The count rises before the slot runs and is not taken back if the slot fails; tev_EndSequence
  // or the next reset_input_depth lowers it.
  if (p && enter_constructed(call, err)) p->pr_input_sequence(call, length, limit, err);
}

TEV_EXPORT void tev_InputSequenceMark(tev_Call call, tev_cardinal extent, tev_Error* err) {
  if (tev_Protocol p = protocol_of(call, err)) p->pr_input_sequence_mark(call, extent, err);
}

TEV_EXPORT tev_cardinal tev_SizeOfSequence(tev_Call call, tev_cardinal length, tev_cardinal limit,
                                           tev_Error* err) {
  tev_Protocol p = protocol_of(call, err);
  if (!p || over_limit(length, limit, err)) return 0;
  clear(err);
  if (!p->pr_sizing_required) return 0;
  // The slot is given the length but no elements, so the elements' own sizes have to be asked for
  // separately.
  const tev_cardinal size = p->pr_size_of_sequence(call, length, limit, err);
  return TEV_ERRNOK(*err) ? 0 : size;
}

TEV_EXPORT void tev_OutputArray(tev_Call call, tev_cardinal length, tev_Error* err) {
  // The length goes to the slot unchecked, since an array has no limit argument.
  if (tev_Protocol p = protocol_of(call, err)) p->pr_output_array(call, length, err);
}

// Unlike a sequence, an array hands no length back, so the reader must already know how many
// elements follow. It counts as one level until tev_EndArray.
TEV_EXPORT void tev_InputArray(tev_Call call, tev_Error* err) {
  tev_Protocol p = protocol_of(call, err);
  if (p && enter_constructed(call, err)) p->pr_input_array(call, err);
}

TEV_EXPORT tev_cardinal tev_SizeOfArray(tev_Call call, tev_cardinal length, tev_Error* err) {
  tev_Protocol p = protocol_of(call, err);
  if (!p) return 0;
  clear(err);
  if (!p->pr_sizing_required) return 0;
  const tev_cardinal size = p->pr_size_of_array(call, length, err);
  return TEV_ERRNOK(*err) ? 0 : size;
}

TEV_EXPORT void tev_OutputRecord(tev_Call call, tev_Error* err) {
  if (tev_Protocol p = protocol_of(call, err)) p->pr_output_record(call, err);
}

TEV_EXPORT void tev_InputRecord(tev_Call call, tev_Error* err) {
  tev_Protocol p = protocol_of(call, err);
  // A record has no length or limit, yet it still counts as a level, since records nested in one
  // another deepen the recursion just as sequences do.
  if (p && enter_constructed(call, err)) p->pr_input_record(call, err);
}

TEV_EXPORT tev_cardinal tev_SizeOfRecord(tev_Call call, tev_Error* err) {
  tev_Protocol p = protocol_of(call, err);
  if (!p) return 0;
  clear(err);
  if (!p->pr_sizing_required) return 0;
  const tev_cardinal size = p->pr_size_of_record(call, err);
  return TEV_ERRNOK(*err) ? 0 : size;
}

TEV_EXPORT void tev_OutputUnion(tev_Call call, tev_cardinal discriminant, tev_cardinal size,
                                tev_Error* err) {
  if (tev_Protocol p = protocol_of(call, err)) p->pr_output_union(call, discriminant, size, err);
}

TEV_EXPORT void tev_InputUnion(tev_Call call, tev_cardinal* discriminant, tev_cardinal size,
                               tev_Error* err) {
  tev_Protocol p = protocol_of(call, err);
  // The discriminant is a result that the caller needs to choose the arm to read; size is passed
  // through as given. One level stays open until tev_EndUnion.
  if (p && enter_constructed(call, err)) p->pr_input_union(call, discriminant, size, err);
}

TEV_EXPORT tev_cardinal tev_SizeOfUnion(tev_Call call, tev_cardinal discriminant, tev_cardinal size,
                                        tev_Error* err) {
  tev_Protocol p = protocol_of(call, err);
  if (!p) return 0;
  clear(err);
  if (!p->pr_sizing_required) return 0;
  // Named result because size is already a parameter of this function.
  const tev_cardinal result = p->pr_size_of_union(call, discriminant, size, err);
  return TEV_ERRNOK(*err) ? 0 : result;
}

// Ends a value in either direction. The count is lowered even when the end slot fails, which keeps
// it in step with the values opened. Without a protocol it returns false before leave_constructed,
// which would otherwise go through a null call or connection.
#define TEVK_END_FUNCTION_(Kind, slot)                                  \
  TEV_EXPORT tev_boolean tev_End##Kind(tev_Call call, tev_Error* err) { \
    tev_Protocol p = protocol_of(call, err);                            \
    if (!p) return false;                                               \
    p->pr_end_##slot(call, err);                                        \
    return leave_constructed(call, err);                                \
  }

// One end function for each of the four kinds whose input function calls enter_constructed. A new
// constructed kind needs both halves, or the count would drift with every value read.
TEVK_END_FUNCTION_(Sequence, sequence)
TEVK_END_FUNCTION_(Array, array)
TEVK_END_FUNCTION_(Record, record)
TEVK_END_FUNCTION_(Union, union)
#undef TEVK_END_FUNCTION_

}  // extern "C"
