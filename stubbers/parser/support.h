// Allocation and diagnostics shared by every module of the parser library.
#pragma once

#include <cstring>
#include <new>

#include "tevparser.h"

namespace tdf {

// A zeroed record of type T from tevparser_Malloc, owned by the model for good.
template <class T>
T* make() {
  void* memory = tevparser_Malloc(sizeof(T));
  std::memset(memory, 0, sizeof(T));
  return static_cast<T*>(memory);
}

// "file:line:  message" on standard error, counted as an error.
void report_error(const char* file, long line, const char* message);

// "file:line:  WARNING -- message" on standard error; warnings are not counted.
void report_warning(const char* file, long line, const char* message);

// Counts an error whose message was printed in a form of its own.
void note_error();

}  // namespace tdf
