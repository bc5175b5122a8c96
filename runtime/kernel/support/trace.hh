#pragma once

// Tracing: one line per trace, gated by one bit of the debug mask,
//
//   TEV_TRACE(CALL, "tev_FinishCall(%p):  state %d\n", call, state);
//
// The format is checked against its arguments, and the arguments are evaluated only when the
// flag's bit is set. The text goes to the current debug message handler.

#include "tevkern_debug.h"

// Every debug flag, in the order in which names are matched.
#define TEVK_DEBUG_FLAGS(X) \
  X(PACKET, 0x4)            \
  X(CONNECTION, 0x10)       \
  X(INCOMING, 0x20)         \
  X(EXPORT, 0x40)           \
  X(AUTHENTICATION, 0x80)   \
  X(OBJECT, 0x100)          \
  X(SUNRPC, 0x200)          \
  X(CALL, 0x400)            \
  X(TCP, 0x800)             \
  X(UDP, 0x800)             \
  X(PELTAR, 0x800)          \
  X(BRANTLE, 0x1000)        \
  X(GC, 0x2000)             \
  X(SERVER, 0x4000)         \
  X(LOCK, 0x2)              \
  X(DCERPC, 0x8000)         \
  X(MALLOC, 0x1)            \
  X(MAINLOOP, 0x10000)      \
  X(IIOP, 0x20000)          \
  X(SECURITY, 0x40000)      \
  X(ERROR, 0x8)             \
  X(SUNRPCRM, 0x80000)      \
  X(INMEM, 0x100000)        \
  X(BINDING, 0x200000)      \
  X(W3MUX, 0x400000)        \
  X(W3NG, 0x800000)         \
  X(THREAD, 0x10000)        \
  X(LSR, 0x1000000)         \
  X(MOST, 0xfffffffc)       \
  X(ALL, 0xffffffff)

namespace tevk {

namespace debug_bit {
#define TEVK_DEBUG_BIT_(name, mask) inline constexpr tev_cardinal name = mask;
TEVK_DEBUG_FLAGS(TEVK_DEBUG_BIT_)
#undef TEVK_DEBUG_BIT_
}  // namespace debug_bit

// The debug mask, read so that threads may trace while another sets it.
inline tev_cardinal debug_mask() {
  return __atomic_load_n(&_tev_DebugLevel, __ATOMIC_RELAXED);
}

inline bool tracing(tev_cardinal bits) {
  return (debug_mask() & bits) != 0;
}

// Hands one formatted piece of text to the current handler.
void trace(const char* format, ...) TEV_PRINTF_FORMAT(1, 2);

}  // namespace tevk

#define TEV_TRACE(FLAG_, ...)                                                  \
  do {                                                                         \
    if (::tevk::tracing(::tevk::debug_bit::FLAG_)) ::tevk::trace(__VA_ARGS__); \
  } while (0)
