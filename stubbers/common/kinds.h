#pragma once

#include "tevparser.h"

namespace stubs {

// What differs between the primitive kinds, one row each, for both generators.
struct Primitive {
  TypeKind kind;
  char letter;                // the argument-signature letter of the C runtime
  const char* marshalled_as;  // the <Kind> of the kernel's tev_Output<Kind> and its kin
  const char* c_name;         // the C name of the built-in type
  const char* cplusplus_name;
  bool narrower_than_int;    // promoted when passed through "..."
  bool blank_before_output;  // whether its output call is written "tev_Output<Kind> (_call"
};

inline constexpr Primitive primitives[] = {
    // kind              letter  marshalled as     C name                  C++ name          narrow
    // blank
    {kind_byte, 'm', "Byte", "CORBA_octet", "tev_Byte", true, false},
    {kind_boolean, 'n', "Boolean", "CORBA_boolean", "tev_Boolean", true, false},
    {kind_character, 'k', "Character", "tev_character", "tev_Character", true, false},
    {kind_shortcharacter, 'j', "ShortCharacter", "CORBA_char", "tev_ShortCharacter", true, false},
    {kind_shortinteger, 'a', "ShortInteger", "CORBA_short", "tev_ShortInteger", true, true},
    {kind_integer, 'b', "Integer", "CORBA_long", "tev_Integer", false, true},
    {kind_longinteger, 'c', "LongInteger", "tev_longinteger", "tev_LongInteger", false, false},
    {kind_shortcardinal, 'd', "ShortCardinal", "CORBA_unsigned_short", "tev_ShortCardinal", true,
     true},
    {kind_cardinal, 'e', "Cardinal", "CORBA_unsigned_long", "tev_Cardinal", false, true},
    {kind_longcardinal, 'f', "LongCardinal", "tev_longcardinal", "tev_LongCardinal", false, false},
    {kind_real, 'h', "Real", "CORBA_double", "tev_Real", false, false},
    {kind_shortreal, 'g', "ShortReal", "CORBA_float", "tev_ShortReal", false, false},
    {kind_longreal, 'i', "LongReal", "tev_longreal", "tev_LongReal", false, false},
};

// The row of a primitive kind, or NULL for every other kind.
inline const Primitive* primitive_of(TypeKind kind) {
  for (const Primitive& p : primitives)
    if (p.kind == kind) return &p;
  return nullptr;
}

}  // namespace stubs
