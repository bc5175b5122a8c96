#pragma once

// The kernel's own entries to its heap, and its string helpers.

#include "platform_alloc.h"
#include "raise.hh"
#include "tevkern_memory.h"
#include "trace.hh"

namespace tevk {

// A first attempt at allocate that failed, or one to be traced: traced, the freers tried in
// turn, then no_memory raised if none of them made room.
void* allocate_again_or_raise(void* block, size_t size, tev_Error* err, const char* file, int line);

// tev_full_MallocE for the kernel's own callers: the same blocks, tracing and freers, without the
// call through the exported name (which from inside the library goes by way of the dynamic
// linker's table), and with the first attempt in line, as value decoding allocates every string
// of a message here.
inline void* allocate(size_t size, tev_Error* err, const char* file = __builtin_FILE(),
                      int line = __builtin_LINE()) {
  void* block = plat::allocate(size);
  if (!block || tracing(debug_bit::MALLOC)) [[unlikely]] {
    return allocate_again_or_raise(block, size, err, file, line);
  }
  clear(err);
  return block;
}

// tev_full_free for the kernel's own callers.
void release(void* block, const char* file = __builtin_FILE(), int line = __builtin_LINE());

}  // namespace tevk

// The blocks these answer are freed with tev_free. Each answers NULL when memory is short (and
// for a NULL string to copy).

char* _tev_full_Strdup(const char* s, const char* file, int line);
char* _tev_Strdup(const char* s);

// The parts joined, a NULL part counting as empty.
char* _tev_Strcat3(const char* a, const char* b, const char* c);
char* _tev_Strcat5(const char* a, const char* b, const char* c, const char* d, const char* e);
