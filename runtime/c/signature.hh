#pragma once

// Reading the variable arguments of a generic call by its signature. A surrogate stub passes
// every value with its C type, after the default promotions of a variable argument list, so
// each letter reads its value as that promoted type and narrows it afterwards.
//
// Letters before the colon are read twice (sizing, then output) as InValues; letters after it
// once (input) as OutTargets. Lower case is a value, upper case a pointer to one (InOut).

#include <cstdarg>

#include "tevchdrs.h"

namespace tevc {

// A va_list that can be passed by reference, the same on every ABI.
struct VarArgs {
  va_list list;
};

// The function word that follows a z, Z or y letter.
using ValueFunction = void (*)();

// The functions named by signatures and exception descriptions are called through the generic
// types of the contract with tevcgen, whatever parameter types they were declared with; the
// sanitizer's check of function types would refuse every such call.
#if defined(__clang__)
#define TEVC_CALLS_GENERIC_FUNCTIONS __attribute__((no_sanitize("function")))
#else
#define TEVC_CALLS_GENERIC_FUNCTIONS
#endif

// One value going out, read as the kernel's call for its letter takes it.
struct InValue {
  char letter = 0;  // lower case
  tev_longinteger integer = 0;
  tev_longcardinal cardinal = 0;
  tev_real real = 0;
  tev_shortreal shortreal = 0;
  tev_longreal longreal{};
  const void* pointer = nullptr;     // object, string, wide string or the compound value word
  tev_Class type = nullptr;          // p
  tev_cardinal limit = 0;            // q, r
  ValueFunction function = nullptr;  // z: the size function in sizing, the output function after
};

// One place a result or Out value is read into.
struct OutTarget {
  char letter = 0;  // lower case
  bool in_out = false;
  void* target = nullptr;
  tev_Class type = nullptr;
  tev_cardinal limit = 0;
  ValueFunction function = nullptr;  // y, z
};

// Consumes the arguments of one letter before the colon. False (nothing consumed) for a letter
// that has no In form.
bool read_in_value(char letter, VarArgs& args, InValue& value);

// Consumes the arguments of one letter after the colon. False (nothing consumed) for a letter
// that has no Out form.
bool read_out_target(char letter, VarArgs& args, OutTarget& target);

enum class Walk { done, failed, bad_letter };

// Reads the letters from cursor up to the next colon or the end, handing each to visit, which
// answers false to stop the walk as failed. The cursor is left on the colon or the end.
template <class Visit>
Walk walk_in_values(const char*& cursor, VarArgs& args, Visit&& visit) {
  for (; *cursor && *cursor != ':'; ++cursor) {
    InValue value;
    if (!read_in_value(*cursor, args, value)) return Walk::bad_letter;
    if (!visit(value)) return Walk::failed;
  }
  return Walk::done;
}

template <class Visit>
Walk walk_out_targets(const char*& cursor, VarArgs& args, Visit&& visit) {
  for (; *cursor && *cursor != ':'; ++cursor) {
    OutTarget target;
    if (!read_out_target(*cursor, args, target)) return Walk::bad_letter;
    if (!visit(target)) return Walk::failed;
  }
  return Walk::done;
}

}  // namespace tevc
