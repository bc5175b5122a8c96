// The standard-I/O functions of window programs: formatted output into the window (and, off
// the terminal, to the process's own stream as well), and typed input from the ring.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "console.h"

namespace ttv {
namespace {

// One call shows at most 4095 bytes, as the last byte holds the NUL: a text of 5000 bytes reaches
// the window as its first 4095, and 4095 is returned.
constexpr size_t format_size = 4096;
constexpr size_t warn_size = 256;

// One buffer for printf and vprintf, one for fprintf and vfprintf_ttyview, as a handler that
// prints from inside an output call must not overwrite the text being written.
char print_buffer[format_size];
char fprint_buffer[format_size];

bool is_console_stream(FILE* stream) {
  return stream == stdout || stream == stderr;
}

// When output is mirrored the arguments are formatted twice. vfprintf uses up the list it is
// given, so it gets a copy and args stays fresh for vsnprintf. The stream receives the whole text,
// not the cut one.
TTYVIEW_PRINTF(3, 0)
int format_to_window(char (&buffer)[format_size], FILE* stream, const char* format, va_list args) {
  if (mirrored()) {
    va_list copy;
    va_copy(copy, args);
    std::vfprintf(stream, format, copy);
    va_end(copy);
  }
  int n = std::vsnprintf(buffer, format_size, format, args);
  if (n < 0) return 0;
  const size_t length = std::min(static_cast<size_t>(n), format_size - 1);
  write(buffer, length);
  return static_cast<int>(length);
}

void put_text(FILE* stream, const char* text, size_t length) {
  if (mirrored()) std::fwrite(text, 1, length, stream);
  write(text, length);
}

bool on_window_thread() {
  const Console& c = console();
  return c.active && c.owner.load() == std::this_thread::get_id();
}

}  // namespace

// Marks the insertion point as input_start, so that backspace and escape, echoed through write,
// take back only what was typed here. Returns null when next_char gives -1 for a typed end of
// input or when the window closes during the wait; next_char then gives 0, hence the separate test
// of active.
char* read_line(char* buffer, size_t capacity, bool* refused) {
  Console& c = console();
  *refused = false;
  if (!c.active || capacity == 0) return nullptr;
  c.input_start = c.insert;
  size_t length = 0;
  for (;;) {
    const int ch = next_char();
    if (ch == -1 || !c.active) {
      c.input_start = -1;
      return nullptr;
    }
    if (ch == '\n') break;
    if (ch == 8) {
      if (length > 0) --length;
    } else if (ch == 27) {
      length = 0;
    } else if (length + 1 < capacity) {
      buffer[length++] = static_cast<char>(ch);
    } else {
      // One byte is kept for the NUL: with capacity 4, a fourth character beeps and is neither
      // stored nor echoed. refused then stays true even if characters are erased afterwards.
      plat::beep();
      *refused = true;
      continue;
    }
    const char echo = static_cast<char>(ch);
    write(&echo, 1);
  }
  // Writing the newline sets input_start again, so the reset to -1 has to come after it.
  write("\n", 1);
  buffer[length] = '\0';
  c.input_start = -1;
  return buffer;
}

}  // namespace ttv

using ttv::console;

int ttyview_printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = ttyview_vprintf(format, args);
  va_end(args);
  return n;
}

int ttyview_vprintf(const char* format, va_list args) {
  if (!console().active) return 0;
  return ttv::format_to_window(ttv::print_buffer, stdout, format, args);
}

int ttyview_fprintf(FILE* stream, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = vfprintf_ttyview(stream, format, args);
  va_end(args);
  return n;
}

// Streams other than stdout and stderr bypass the window and work without one.
int vfprintf_ttyview(FILE* stream, const char* format, va_list args) {
  if (!ttv::is_console_stream(stream)) return std::vfprintf(stream, format, args);
  if (!console().active) return 0;
  return ttv::format_to_window(ttv::fprint_buffer, stream, format, args);
}

int ttyview_puts(const char* text) {
  if (!console().active) return 0;
  ttv::put_text(stdout, text, std::strlen(text));
  ttv::put_text(stdout, "\n", 1);
  return 0;
}

int ttyview_fputchar(int c) {
  if (!console().active) return 0;
  const char byte = static_cast<char>(c);
  ttv::put_text(stdout, &byte, 1);
  return c;
}

int ttyview_fgetchar(void) {
  if (!console().active) return 0;
  const int c = ttv::next_char();
  // Neither -1 (end of input) nor 0 (window closed) is echoed.
  if (c > 0) {
    const char echo = static_cast<char>(c);
    ttv::write(&echo, 1);
  }
  return c;
}

char* ttyview_gets(char buffer[TTYVIEW_LINE_MAX]) {
  bool refused;
  return ttv::read_line(buffer, TTYVIEW_LINE_MAX, &refused);
}

int ttyview_kbhit(void) {
  const ttv::Console& c = console();
  if (!c.active) return 0;
  // Keys reach the ring through messages, so the waiting ones run first. One of them may close the
  // window, so active is read again below.
  ttyview_yield();
  return c.active && c.read_index != c.write_index;
}

// The text is cut to 255 bytes to fit the local buffer.
int ttyview_warn(int ok_cancel, const char* format, ...) {
  char text[ttv::warn_size];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  const ttv::Console& c = console();
  return plat::message_box(c.window, text, c.title.c_str(), ok_cancel != 0) ? 1 : 0;
}

int ttyview_message(FILE* stream, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = ttyview_vmessage(stream, format, args);
  va_end(args);
  return n;
}

// Only the thread that opened the window writes into it; text from other threads goes to the
// stream alone.
int ttyview_vmessage(FILE* stream, const char* format, va_list args) {
  if (ttv::is_console_stream(stream) && ttv::on_window_thread())
    return vfprintf_ttyview(stream, format, args);
  return std::vfprintf(stream, format, args);
}
