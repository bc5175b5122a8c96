#pragma once

// Diagnostic text captured from the kernel's message handler.

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

#include "tevkern.h"

namespace tevtest {

inline std::string& captured_output() {
  static std::string text;
  return text;
}

TEV_PRINTF_FORMAT(1, 0) inline void capture_message(const char* format, va_list args) {
  static std::mutex appending;
  char buffer[4096];
  std::vsnprintf(buffer, sizeof buffer, format, args);
  const std::lock_guard lock(appending);
  captured_output() += buffer;
}

// Sends every diagnostic of the process to captured_output() from now on.
inline void capture_diagnostics() {
  captured_output().clear();
  tev_SetDebugMessageHandler(capture_message);
}

}  // namespace tevtest
