#pragma once

// Assertions whose clue is formatted from the state that broke them.

#include <cstdarg>
#include <cstdio>

#include "tevkern_assert.h"

namespace tevk {

// Never returns when condition is false; the clue is formatted as printf would.
inline void assert_formatted(bool condition, const char* file, int line, const char* format, ...)
    TEV_PRINTF_FORMAT(4, 5);

inline void assert_formatted(bool condition, const char* file, int line, const char* format, ...) {
  if (condition) return;
  char clue[1000];
  va_list args;
  va_start(args, format);
  std::vsnprintf(clue, sizeof clue, format, args);
  va_end(args);
  _tev_FullAssert(0, clue, file, line);
}

}  // namespace tevk
