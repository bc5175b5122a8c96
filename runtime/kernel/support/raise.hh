#pragma once

// Raising an error at the caller's source position:
//
//   if (!server->sr_objs) return raise(err, inv_objref::closed_server);
//
// The file and line come from default arguments, so they name the line that calls raise.

#include "minor_codes.hh"
#include "tevkern_errors.h"

namespace tevk {

// What a raise answers: nullptr for a function that answers a pointer, false for one that
// answers a truth value.
struct Raised {
  template <class T>
  constexpr operator T*() const {  // NOLINT(google-explicit-constructor)
    return nullptr;
  }
  constexpr operator bool() const { return false; }  // NOLINT(google-explicit-constructor)
};

// Raises code's type with its minor code. A NULL err fails an assertion.
Raised raise(tev_Error* err, MinorCode code, const char* file = __builtin_FILE(),
             int line = __builtin_LINE());

// Raises a type whose members the raise does not set (bad_locks, broken_locks, CantCondition).
Raised raise(tev_Error* err, tev_ErrorType type, const char* file = __builtin_FILE(),
             int line = __builtin_LINE());

// Raises a type with all its members, for example
//   raise(err, tev_ErrorType_KernelBroken, {.KernelBroken = {"no protocol"}})
Raised raise(tev_Error* err, tev_ErrorType type, const tev_ErrorMembers& members,
             const char* file = __builtin_FILE(), int line = __builtin_LINE());

// no_memory with the size asked for as its minor code.
Raised raise_no_memory(tev_Error* err, size_t size, const char* file = __builtin_FILE(),
                       int line = __builtin_LINE());

inline void clear(tev_Error* err) {
  TEV_CLER(*err);
}

}  // namespace tevk
