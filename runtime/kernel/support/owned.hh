#pragma once

// Memory with an owner: kernel blocks held by unique_ptr, so that every early return frees them.
//
//   OwnedString copy = dup_string(name, err);
//   if (!copy) return raise_no_memory(...);
//   ...
//   record->name = copy.release();

#include <cstring>
#include <memory>
#include <type_traits>

#include "memory.hh"

namespace tevk {

struct KernelFree {
  void operator()(void* block) const { release(block, __FILE__, __LINE__); }
};

template <class T>
using Owned = std::unique_ptr<T, KernelFree>;

using OwnedString = std::unique_ptr<char[], KernelFree>;

// A zero-filled kernel block for a plain record; empty (with no_memory in err) when memory is
// short.
template <class T>
Owned<T> allocate_zeroed(tev_Error* err, const char* file = __builtin_FILE(),
                         int line = __builtin_LINE()) {
  static_assert(std::is_trivially_default_constructible_v<T> && std::is_trivially_destructible_v<T>,
                "kernel blocks hold plain records");
  void* block = allocate(sizeof(T), err, file, line);
  if (block) std::memset(block, 0, sizeof(T));
  return Owned<T>(static_cast<T*>(block));
}

// A kernel copy of text (empty for NULL text, or with no_memory in err).
inline OwnedString dup_string(const char* text, tev_Error* err, const char* file = __builtin_FILE(),
                              int line = __builtin_LINE()) {
  return OwnedString(tev_full_StrdupE(text, err, file, line));
}

}  // namespace tevk
