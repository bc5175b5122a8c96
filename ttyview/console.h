#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <thread>

#include "platform_window.h"
#include "ttyview.h"

// The one console of the process: its text, type-ahead ring, view and window. All of it belongs
// to the thread that opened the window.
namespace ttv {

constexpr int max_column = 127;  // characters on a line
constexpr int ring_slots = 256;

// Entries of the scroll-step tables: take the thumb position, or ignore the request.
constexpr int step_thumb = 10000;
constexpr int step_ignore = 10001;

struct Console {
  // Text: storage[0] is a NUL, so that walking back from any line stops at the first one.
  size_t size = TTYVIEW_BUFFER_DEFAULT;
  std::unique_ptr<char[]> storage;
  long insert = 1;  // offset in storage of the next byte
  int column = 0;
  long line_count = 0;
  long input_start = -1;  // backspace and escape stop here; -1: nowhere to go back to

  // View.
  long first_line = 0;
  long first_pos = 1;  // offset in storage of the first visible line
  int h_offset = 0;
  long last_line = 0;
  int last_column = 0;
  bool caret_shown = false;

  // Type-ahead ring.
  std::unique_ptr<unsigned char[]> ring;
  unsigned write_index = 0, read_index = 0;

  // Window.
  plat::Window* window = nullptr;
  std::atomic<bool> active{false};
  std::atomic<std::thread::id> owner{};
  bool exit_on_destroy = true;
  bool paint = true;
  bool waiting_in_end = false;
  std::string title = "Console I/O";
  int font = TTYVIEW_FONT_SYSTEM_FIXED;
  ttyview_close_function on_close = nullptr;
  ttyview_handler handlers[TTYVIEW_HANDLERS] = {};

  // Metrics, in cells.
  int char_width = 1, line_height = 1;
  int client_width = 0, client_height = 0;
  int columns_visible = 0, rows_visible = 0;
  int hsteps[9] = {-1, 1, -1, 1, step_thumb, step_thumb, -127, 127, step_ignore};
  int vsteps[9] = {-1, 1, -1, 1, step_thumb, step_thumb, -1, 1, step_ignore};

  char* text() { return storage.get(); }
};

Console& console();

// The writer that every output goes through: interprets bytes into the text and repaints.
void write(const char* bytes, size_t length);
// Empties the text; with a window, also the view and the vertical scroll bar.
void clear_text();
// A character from the window's keyboard into the ring.
void type_ahead(unsigned char c);
// The next character from the ring, waiting while it is empty; -1 at the end of input, 0 when
// the window went away.
int next_char();

// Reads an edited line of at most capacity - 1 characters into buffer; NULL at the end of input.
// refused tells whether characters were turned away for want of room.
char* read_line(char* buffer, size_t capacity, bool* refused);

// Handlers of the window messages.
intptr_t on_paint(plat::Window* window);
intptr_t on_size(plat::Window* window, intptr_t lparam);
intptr_t on_scroll(plat::Window* window, plat::Bar bar, uintptr_t wparam);
intptr_t on_keydown(plat::Window* window, uintptr_t key);
intptr_t on_setfocus(plat::Window* window);
intptr_t on_killfocus(plat::Window* window);
// After output while painting: follow the insertion point and invalidate what changed.
void keep_insertion_visible();
void update_caret();
void compute_metrics();
// Moves first_line/first_pos to line, walking from where they are (or the start).
void seek_first_line(long line);

// Off-screen, output also goes to the process's own stream.
bool mirrored();

}  // namespace ttv
