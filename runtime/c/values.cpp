// The kernel call of each signature letter. A NULL string goes out as an empty one, so that the
// values after it keep their places.

#include "values.hh"

#include <cstring>

namespace tevc {

namespace {

// The scalar letters whose kernel calls are named for their kind, with the field of InValue
// that holds the value.
#define TEVC_NAMED_SCALARS(X)                          \
  X('a', ShortInteger, tev_shortinteger, integer)      \
  X('b', Integer, tev_integer, integer)                \
  X('c', LongInteger, tev_longinteger, integer)        \
  X('d', ShortCardinal, tev_shortcardinal, cardinal)   \
  X('e', Cardinal, tev_cardinal, cardinal)             \
  X('f', LongCardinal, tev_longcardinal, cardinal)     \
  X('g', ShortReal, tev_shortreal, shortreal)          \
  X('h', Real, tev_real, real)                         \
  X('i', LongReal, tev_longreal, longreal)             \
  X('j', ShortCharacter, tev_shortcharacter, cardinal) \
  X('k', Character, tev_character, cardinal)           \
  X('m', Byte, tev_byte, cardinal)

// size_of and output both fetch their text here, so a null pointer is measured and sent alike, as
// length 0.
const char* string_of(const InValue& value) {
  return value.pointer ? static_cast<const char*>(value.pointer) : "";
}

// The empty text is static because its address is handed back and must outlive this call.
const tev_character* wide_string_of(const InValue& value) {
  static const tev_character empty[1] = {0};
  return value.pointer ? static_cast<const tev_character*>(value.pointer) : empty;
}

// Needs a terminated, non-null text, which string_of guarantees even for a null value.
tev_cardinal length_of(const char* text) {
  return static_cast<tev_cardinal>(std::strlen(text));
}

// The target is untyped, so the caller names Char, while Input is deduced from the kernel function
// passed in. One body thus serves both narrow and wide strings.
template <class Char, class Input>
void input_string(tev_Call call, const OutTarget& target, Input input, tev_Error* err) {
  auto* text = static_cast<Char**>(target.target);
  // Only an in-out variable holds an earlier string to release. A pure out variable may be
  // uninitialized, so its old content must not be read or freed.
  if (target.in_out) tev_free(*text);
  *text = nullptr;
  // The kernel call wants a place for the length, but it goes no further: the caller receives only
  // the pointer.
  tev_cardinal length = 0;
  input(call, text, &length, target.limit, err);
  // What was read of a string cut short is the caller's to free, and a failed call gives the
  // caller nothing to free.
  if (TEV_ERRNOK(*err)) {
    tev_free(*text);
    *text = nullptr;
  }
}

}  // namespace

TEVC_CALLS_GENERIC_FUNCTIONS tev_cardinal size_of(tev_Call call, const InValue& value,
                                                  tev_Error* err) {
  // The letter decides which field of the value is read, so the two must have been set to match.
  switch (value.letter) {
#define TEVC_SIZE_CASE_(letter, Kind, type, field) \
  case letter:                                     \
    return tev_SizeOf##Kind(call, static_cast<type>(value.field), err);
    // For example, letter 'e' becomes a case returning tev_SizeOfCardinal(call,
    // static_cast<tev_cardinal>(value.cardinal), err).
    TEVC_NAMED_SCALARS(TEVC_SIZE_CASE_)
#undef TEVC_SIZE_CASE_
    case 'p':
      return _TEV_C_SizeOfObject(call, static_cast<TEV_C_OBJECT>(const_cast<void*>(value.pointer)),
                                 value.type, tev_FALSE, err);
    case 'n':
      return TEV_C_SizeOfBoolean(call, static_cast<CORBA_boolean>(value.cardinal), err);
    case 'o':
      // Enumeration codes must fit the 16-bit wire form; the cast would turn 65537 into 1.
      return tev_SizeOfEnum(call, static_cast<tev_shortcardinal>(value.cardinal), err);
    case 'q': {
      const char* text = string_of(value);
      return tev_SizeOfString(call, text, length_of(text), value.limit, err);
    }
    case 'r': {
      const tev_character* text = wide_string_of(value);
      return tev_SizeOfWString(call, text, _TEV_C_SafeWStrlen(text), value.limit, err);
    }
    case 'z':
      // The pointer is stored under a general function type and cast back before the call, so it
      // must really have the TEV_C_SizeFn signature.
      return reinterpret_cast<TEV_C_SizeFn>(value.function)(call, const_cast<void*>(value.pointer),
                                                            err);
    // An unknown letter counts as no bytes and leaves err as it was.
    default:
      return 0;
  }
}

// Mirrors size_of case by case, with the same casts, lengths and limits, so that the bytes sent
// match the size announced. A change to a letter here belongs there too.
TEVC_CALLS_GENERIC_FUNCTIONS void output(tev_Call call, const InValue& value, tev_Error* err) {
  switch (value.letter) {
// Each case needs its own return, or control would fall into the next scalar's output.
#define TEVC_OUTPUT_CASE_(letter, Kind, type, field)             \
  case letter:                                                   \
    tev_Output##Kind(call, static_cast<type>(value.field), err); \
    return;
    TEVC_NAMED_SCALARS(TEVC_OUTPUT_CASE_)
#undef TEVC_OUTPUT_CASE_
    case 'p':
      _TEV_C_OutputObject(call, static_cast<TEV_C_OBJECT>(const_cast<void*>(value.pointer)),
                          value.type, tev_FALSE, err);
      return;
    case 'n':
      TEV_C_OutputBoolean(call, static_cast<CORBA_boolean>(value.cardinal), err);
      return;
    case 'o':
      tev_OutputEnum(call, static_cast<tev_shortcardinal>(value.cardinal), err);
      return;
    case 'q': {
      // The length is measured again here, so the text must stay unchanged between sizing and
      // output.
      const char* text = string_of(value);
      tev_OutputString(call, text, length_of(text), value.limit, err);
      return;
    }
    case 'r': {
      const tev_character* text = wide_string_of(value);
      tev_OutputWString(call, text, _TEV_C_SafeWStrlen(text), value.limit, err);
      return;
    }
    case 'z':
      reinterpret_cast<TEV_C_OutputFn>(value.function)(call, const_cast<void*>(value.pointer), err);
      return;
    default:
      return;
  }
}

TEVC_CALLS_GENERIC_FUNCTIONS void input(tev_Call call, const OutTarget& target, tev_Error* err) {
  switch (target.letter) {
// The field argument goes unused: the kernel writes straight into the caller's variable, which
// must have exactly the listed type.
#define TEVC_INPUT_CASE_(letter, Kind, type, field)                \
  case letter:                                                     \
    tev_Input##Kind(call, static_cast<type*>(target.target), err); \
    return;
    TEVC_NAMED_SCALARS(TEVC_INPUT_CASE_)
#undef TEVC_INPUT_CASE_
    case 'p':
      *static_cast<TEV_C_OBJECT*>(target.target) =
          _TEV_C_InputObject(call, target.type, tev_FALSE, err);
      return;
    case 'n':
      TEV_C_InputBoolean(call, static_cast<CORBA_boolean*>(target.target), err);
      return;
    case 'o': {
      // The variable is a 32-bit enumeration; the wire holds a 16-bit code.
      tev_shortcardinal code = 0;
      tev_InputEnum(call, &code, err);
      // Storing through the full 32-bit type also clears the upper half, so a code of 3 reads back
      // as 3 whatever was there before. After a failure the variable keeps its old value.
      if (!TEV_ERRNOK(*err)) *static_cast<tev_cardinal*>(target.target) = code;
      return;
    }
    case 'q':
      input_string<char>(call, target, tev_InputString, err);
      return;
    case 'r':
      input_string<tev_character>(call, target, tev_InputWString, err);
      return;
    // Here the function gets a null place and returns the value's address, which is stored in the
    // caller's pointer variable. With 'z' the caller's own storage is filled instead.
    case 'y': {
      using Allocating = void* (*)(tev_Call, void*, tev_Error*);
      *static_cast<void**>(target.target) =
          reinterpret_cast<Allocating>(target.function)(call, nullptr, err);
      return;
    }
    case 'z':
      reinterpret_cast<TEV_C_InputFn>(target.function)(call, target.target, err);
      return;
    // An unknown letter leaves both the variable and err untouched.
    default:
      return;
  }
}

TEVC_CALLS_GENERIC_FUNCTIONS void input_with(TEV_C_InputFn function, tev_Call call, void* value,
                                             tev_Error* err) {
  function(call, value, err);
}

}  // namespace tevc
