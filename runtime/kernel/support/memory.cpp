// The kernel's heap: allocation with freers, the raising and the must-not-fail forms, copies.

#include <cstring>
#include <initializer_list>

#include "failure.hh"
#include "memory.hh"
#include "platform_alloc.h"
#include "raise.hh"
#include "trace.hh"

namespace {

// Nodes are allocated from this same heap and are never unlinked or freed, so a walk of the list
// needs no care for removal.
struct FreerNode {
  tev_Freer freer;
  FreerNode* next;
};

// Newest first; only grows, and is set up before threads start.
FreerNode* freers = nullptr;

// The %lu and %lx in the traces need exactly unsigned long, which size_t is not on every platform.
unsigned long as_ulong(size_t n) {
  return static_cast<unsigned long>(n);
}

void* as_pointer(tev_Freer freer) {
  return reinterpret_cast<void*>(freer);
}

// A first attempt that failed, or one to be traced: traced, then the freers tried in turn.
void* allocate_again(void* block, size_t size, const char* file, int line) {
  TEV_TRACE(MALLOC, "tev_malloc(%lu=0x%lx)@%s:%d => %p\n", as_ulong(size), as_ulong(size), file,
            line, block);
  // A block that came in only to be traced skips this loop. Otherwise each freer is told the
  // requested size and the allocation is tried again at once, so the walk stops at the first freer
  // that made enough room, and older ones are not called.
  for (FreerNode* node = freers; !block && node; node = node->next) {
    TEV_TRACE(MALLOC, "tev_malloc: trying freer %p\n", as_pointer(node->freer));
    node->freer(size);
    block = plat::allocate(size);
    TEV_TRACE(MALLOC, "tev_malloc(%lu=0x%lx)@%s:%d finally => %p\n", as_ulong(size), as_ulong(size),
              file, line, block);
  }
  if (!block) {
    TEV_TRACE(MALLOC, "tev_malloc(%lu=0x%lx)@%s:%d fails.\n", as_ulong(size), as_ulong(size), file,
              line);
  }
  return block;
}

// Every entry point allocates through this or tevk::allocate rather than through another exported
// one (a call to which would go by way of the dynamic linker's table): the strings and sequences
// of a message are allocated one by one, and nearly every allocation succeeds untraced at the
// first attempt.
inline void* heap_allocate(size_t size, const char* file, int line) {
  void* block = plat::allocate(size);
  if (block && !tevk::tracing(tevk::debug_bit::MALLOC)) [[likely]]
    return block;
  return allocate_again(block, size, file, line);
}

// Each retry passes old again, so this relies on a failed plat::reallocate leaving that block
// intact. When NULL comes back, old has not been released here and is still the caller's to free.
void* heap_reallocate(void* old, size_t size, const char* file, int line) {
  void* block = plat::reallocate(old, size);
  TEV_TRACE(MALLOC, "tev_realloc(%p, %lu=0x%lx)@%s:%d => %p\n", old, as_ulong(size), as_ulong(size),
            file, line, block);
  for (FreerNode* node = freers; !block && node; node = node->next) {
    TEV_TRACE(MALLOC, "tev_realloc: trying freer %p\n", as_pointer(node->freer));
    node->freer(size);
    block = plat::reallocate(old, size);
    TEV_TRACE(MALLOC, "tev_realloc(%p, %lu=0x%lx)@%s:%d finally => %p\n", old, as_ulong(size),
              as_ulong(size), file, line, block);
  }
  if (!block) {
    TEV_TRACE(MALLOC, "tev_realloc(%p, %lu=0x%lx)@%s:%d fails.\n", old, as_ulong(size),
              as_ulong(size), file, line);
  }
  return block;
}

inline void heap_release(void* p, const char* file, int line) {
  // Traced before the release: once the block is back in the heap, another thread may be given the
  // same address, and its allocation could be traced ahead of this free.
  TEV_TRACE(MALLOC, "tev_free(%p)@%s:%d\n", p, file, line);
  plat::release(p);
}

// A NULL answer has two meanings that only err tells apart: cleared for a NULL s, no_memory when
// the allocation failed.
char* copy_string(const char* s, tev_Error* err, const char* file, int line) {
  if (!s) {
    tevk::clear(err);
    return nullptr;
  }
  const size_t size = std::strlen(s) + 1;
  auto* copy = static_cast<char*>(tevk::allocate(size, err, file, line));
  if (copy) std::memcpy(copy, s, size);
  return copy;
}

// One parts list joined into a fresh block; NULL parts count as empty.
char* join(std::initializer_list<const char*> parts, const char* file, int line) {
  // The parts are measured first and then copied. For "ab", NULL, "c" the length is 3, the block
  // has 4 bytes, end moves from offset 0 to 2 to 3, and the terminator goes to offset 3. NULL
  // parts alone still give an empty string of one byte, so a NULL answer means that memory was
  // short.
  size_t length = 0;
  for (const char* part : parts) length += part ? std::strlen(part) : 0;
  auto* joined = static_cast<char*>(heap_allocate(length + 1, file, line));
  if (!joined) return nullptr;
  char* end = joined;
  for (const char* part : parts) {
    if (!part) continue;
    const size_t n = std::strlen(part);
    std::memcpy(end, part, n);
    end += n;
  }
  *end = '\0';
  return joined;
}

}  // namespace

namespace tevk {

void* allocate_again_or_raise(void* block, size_t size, tev_Error* err, const char* file,
                              int line) {
  // The block passed in is either NULL or already obtained and awaiting its trace; in the second
  // case the same block comes back.
  block = allocate_again(block, size, file, line);
  if (!block) return raise_no_memory(err, size, file, line);
  clear(err);
  return block;
}

void release(void* block, const char* file, int line) {
  heap_release(block, file, line);
}

}  // namespace tevk

extern "C" {

void* tev_full_malloc(size_t size, const char* file, int line) {
  return heap_allocate(size, file, line);
}

void* tev_full_realloc(void* old, size_t size, const char* file, int line) {
  return heap_reallocate(old, size, file, line);
}

void tev_full_free(void* p, const char* file, int line) {
  heap_release(p, file, line);
}

void* tev_full_must_malloc(size_t size, const char* file, int line) {
  if (void* block = heap_allocate(size, file, line)) return block;
  TEV_TRACE(MALLOC, "tev_must_malloc(%lu=0x%lx) failed!\n", as_ulong(size), as_ulong(size));
  // No return follows, so fail_allocation must not come back.
  tevk::fail_allocation(size, file, line);
}

void* tev_full_MallocE(size_t size, tev_Error* err, const char* file, int line) {
  return tevk::allocate(size, err, file, line);
}

void* tev_full_ReallocE(void* old, size_t size, tev_Error* err, const char* file, int line) {
  void* block = heap_reallocate(old, size, file, line);
  // A caller that assigns the answer over its only pointer to old loses that block when this
  // fails.
  if (!block) return tevk::raise_no_memory(err, size, file, line);
  tevk::clear(err);
  return block;
}

char* tev_full_StrdupE(const char* s, tev_Error* err, const char* file, int line) {
  return copy_string(s, err, file, line);
}

char* tev_Strcat3E(const char* a, const char* b, const char* c, tev_Error* err) {
  char* joined = join({a, b, c}, __FILE__, __LINE__);
  if (!joined) {
    // join does not hand out the length it computed, so the size is worked out again, on the
    // failing path only: "ab", NULL, "c" reports 2 + 0 + 1 + 1 = 4.
    const size_t size =
        (a ? std::strlen(a) : 0) + (b ? std::strlen(b) : 0) + (c ? std::strlen(c) : 0) + 1;
    return tevk::raise_no_memory(err, size);
  }
  tevk::clear(err);
  return joined;
}

tev_boolean tev_AddFreer(tev_Freer freer) {
  TEV_TRACE(MALLOC, "tev_AddFreer(%p)\n", as_pointer(freer));
  // Freers already registered may run for this allocation. If it still fails, the list stays as it
  // was. A freer added twice gets two nodes and can be called twice in one walk.
  auto* node = static_cast<FreerNode*>(heap_allocate(sizeof(FreerNode), __FILE__, __LINE__));
  if (!node) return tev_FALSE;
  *node = {freer, freers};
  freers = node;
  return tev_TRUE;
}

void* tev_malloc(size_t size) {
  return heap_allocate(size, __FILE__, __LINE__);
}

void* tev_realloc(void* p, size_t size) {
  return heap_reallocate(p, size, __FILE__, __LINE__);
}

void tev_free(void* p) {
  heap_release(p, __FILE__, __LINE__);
}

char* tev_StrdupE(const char* s, tev_Error* err) {
  return copy_string(s, err, __FILE__, __LINE__);
}

}  // extern "C"

char* _tev_full_Strdup(const char* s, const char* file, int line) {
  // Checked here because join takes a NULL part as empty and would answer "" instead of NULL.
  if (!s) return nullptr;
  return join({s}, file, line);
}

char* _tev_Strdup(const char* s) {
  return _tev_full_Strdup(s, __FILE__, __LINE__);
}

char* _tev_Strcat3(const char* a, const char* b, const char* c) {
  return join({a, b, c}, __FILE__, __LINE__);
}

char* _tev_Strcat5(const char* a, const char* b, const char* c, const char* d, const char* e) {
  return join({a, b, c, d, e}, __FILE__, __LINE__);
}
