#pragma once

#include <cstddef>

namespace plat {

// Writes all of `text` to the process's standard error in one write where the host allows.
void write_standard_error(const char* text, size_t length);

// The value of an environment variable, or nullptr when it is not set.
const char* environment(const char* name);

int process_id();

// Ends the process at once with `status`, after flushing the standard streams.
[[noreturn]] void exit_process(int status);

// Ends the process abnormally, in a way that a debugger or a core dump catches; should a
// handler of the abort signal return, the process ends with status 0x7fff.
[[noreturn]] void abort_process();

void sleep_milliseconds(unsigned milliseconds);

// The C library's pseudo-random generator: its seed and its next value.
void seed_random(unsigned seed);
int next_random();

// The host's code and text for the last failed call of the calling thread.
int last_error();
const char* error_text(int code);

}  // namespace plat
