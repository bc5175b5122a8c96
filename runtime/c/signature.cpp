// The arguments of each signature letter, read by their promoted C types.

#include "signature.hh"

namespace tevc {

namespace {

template <class T>
T take(VarArgs& args) {
  return va_arg(args.list, T);
}

template <class T>
T through(const void* pointer) {
  return *static_cast<const T*>(pointer);
}

// A value of the letter's scalar kind, read through a pointer when the letter is InOut.
// Narrow kinds arrive promoted to int, a shortreal to double.
bool read_scalar(char letter, bool by_pointer, VarArgs& args, InValue& value) {
  const void* p = by_pointer ? take<const void*>(args) : nullptr;
  switch (letter) {
    case 'a':
      value.integer = by_pointer ? through<tev_shortinteger>(p)
                                 : static_cast<tev_shortinteger>(take<int>(args));
      return true;
    case 'b':
      value.integer = by_pointer ? through<tev_integer>(p) : take<tev_integer>(args);
      return true;
    case 'c':
      value.integer = by_pointer ? through<tev_longinteger>(p) : take<tev_longinteger>(args);
      return true;
    case 'd':
      value.cardinal = by_pointer ? through<tev_shortcardinal>(p)
                                  : static_cast<tev_shortcardinal>(take<int>(args));
      return true;
    case 'e':
      value.cardinal = by_pointer ? through<tev_cardinal>(p) : take<tev_cardinal>(args);
      return true;
    case 'f':
      value.cardinal = by_pointer ? through<tev_longcardinal>(p) : take<tev_longcardinal>(args);
      return true;
    case 'g':
      value.shortreal =
          by_pointer ? through<tev_shortreal>(p) : static_cast<tev_shortreal>(take<double>(args));
      return true;
    case 'h':
      value.real = by_pointer ? through<tev_real>(p) : take<tev_real>(args);
      return true;
    case 'i':
      value.longreal = by_pointer ? through<tev_longreal>(p) : take<tev_longreal>(args);
      return true;
    case 'j':
    case 'm':
    case 'n':
      value.cardinal = by_pointer ? through<tev_byte>(p) : static_cast<tev_byte>(take<int>(args));
      return true;
    case 'k':
      value.cardinal =
          by_pointer ? through<tev_character>(p) : static_cast<tev_character>(take<int>(args));
      return true;
    case 'o':
      // An enumeration variable is 32 bits; its code goes out in 16.
      value.cardinal = by_pointer ? through<tev_cardinal>(p) : take<tev_cardinal>(args);
      return true;
    default:
      return false;
  }
}

// Signature letters are ASCII, and an InOut letter is a capital: no need for the C library's
// classification, which consults the locale for every letter.
bool is_capital(char letter) {
  return letter >= 'A' && letter <= 'Z';
}

char small_letter(char letter) {
  return is_capital(letter) ? static_cast<char>(letter - 'A' + 'a') : letter;
}

bool is_scalar_letter(char letter) {
  return letter >= 'a' && letter <= 'o' && letter != 'l';
}

}  // namespace

bool read_in_value(char letter, VarArgs& args, InValue& value) {
  const bool by_pointer = is_capital(letter);
  value.letter = small_letter(letter);
  if (is_scalar_letter(value.letter)) return read_scalar(value.letter, by_pointer, args, value);
  switch (value.letter) {
    case 'p': {
      const void* p = take<const void*>(args);
      value.pointer = by_pointer ? through<TEV_C_OBJECT>(p) : p;
      value.type = take<tev_Class>(args);
      return true;
    }
    case 'q':
    case 'r': {
      const void* p = take<const void*>(args);
      value.pointer = by_pointer ? through<const void*>(p) : p;
      value.limit = take<tev_cardinal>(args);
      return true;
    }
    case 'z':
      // The value word is what the type's functions take, in both forms.
      value.pointer = take<const void*>(args);
      value.function = take<ValueFunction>(args);
      return true;
    default:
      return false;
  }
}

bool read_out_target(char letter, VarArgs& args, OutTarget& target) {
  target.in_out = is_capital(letter);
  target.letter = small_letter(letter);
  if (target.letter == '*') return !target.in_out;
  if (!is_scalar_letter(target.letter) && target.letter != 'p' && target.letter != 'q' &&
      target.letter != 'r' && target.letter != 'y' && target.letter != 'z')
    return false;
  if (target.letter == 'y' && target.in_out) return false;
  target.target = take<void*>(args);
  switch (target.letter) {
    case 'p':
      target.type = take<tev_Class>(args);
      break;
    case 'q':
    case 'r':
      target.limit = take<tev_cardinal>(args);
      break;
    case 'y':
    case 'z':
      target.function = take<ValueFunction>(args);
      break;
    default:
      break;
  }
  return true;
}

}  // namespace tevc
