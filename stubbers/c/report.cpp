/*
 * Formats messages into a temporary buffer before printing them, and ends the run. A fatal report
 * also writes out the current output, if one is set, before it waits for the window and exits.
 */
#include "report.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "output.h"
#include "ttyview.h"

namespace cgen {
namespace {

const stubs::Output* current_output = nullptr;
std::string current_path;

__attribute__((format(printf, 2, 0))) void report(const char* prefix, const char* format,
                                                  va_list args) {
  stubs::Output text;
  text.put("%s", prefix);
  text.vput(format, args);
  ttyview_message(stderr, "%s", text.contents().c_str());
}

}  // namespace

void error_report(const char* format, ...) {
  va_list args;
  va_start(args, format);
  report("Error: ", format, args);
  va_end(args);
}

void fatal_report(const char* format, ...) {
  va_list args;
  va_start(args, format);
  report("Fatal: ", format, args);
  va_end(args);
  if (current_output != nullptr) (void)current_output->write_to(current_path);
  finish_run();
  std::exit(1);
}

// Only the pointer is kept, and a fatal report reads through it, so set it back to NULL before the
// Output is destroyed.
void set_current_file(const stubs::Output* output, const std::string& path) {
  current_output = output;
  current_path = path;
}

void finish_run() {
  ttyview_message(stdout, "\ntevcgen complete\n");
  ttyview_end();
}

}  // namespace cgen
