/*
 * Routes the kernel's debug messages into one string for as long as an object lives. String and
 * handler are shared by the process, so captures must not overlap: the first to end removes the
 * handler for both.
 */
#pragma once

// Collects the kernel's diagnostic text while a test runs.

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

#include "tevkern.h"

namespace tevtest {

class TraceCapture {
 public:
  explicit TraceCapture(tev_cardinal mask) {
    tev_SetDebugMessageHandler(collect);
    tev_SetDebugLevel(mask);
    text().clear();  // the banner of the mask change
  }
  ~TraceCapture() {
    tev_SetDebugLevel(0);
    tev_SetDebugMessageHandler(nullptr);
  }
  TraceCapture(const TraceCapture&) = delete;
  TraceCapture& operator=(const TraceCapture&) = delete;

  // Swapping empties the store, so each call returns only what arrived since the previous one.
  std::string take() {
    std::lock_guard lock(mutex());
    std::string all;
    all.swap(text());
    return all;
  }

 private:
  static std::string& text() {
    static std::string collected;
    return collected;
  }
  static std::mutex& mutex() {
    static std::mutex m;
    return m;
  }
  static void collect(const char* format, va_list args) {
    // Longer messages are cut to 2047 characters.
    char piece[2048];
    std::vsnprintf(piece, sizeof piece, format, args);
    std::lock_guard lock(mutex());
    text() += piece;
  }
};

}  // namespace tevtest
