#pragma once

#include <string>

namespace stubs {
class Output;
}

namespace cgen {

// "Error: " and the message on standard error; the run goes on.
void error_report(const char* format, ...) __attribute__((format(printf, 1, 2)));

// "Fatal: " and the message on standard error, the completion line, the wait for the window, and
// the end of the process with status 1. A file being written keeps what was produced so far.
[[noreturn]] void fatal_report(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The file being produced, written out by a fatal report; NULL when none.
void set_current_file(const stubs::Output* output, const std::string& path);

// Prints the completion line and waits for the window as a run's end does.
void finish_run();

}  // namespace cgen
