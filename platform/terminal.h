#pragma once

#include <string>
#include <vector>

#include "window_state.h"

// The terminal that shows the window: raw input, drawing with ANSI sequences, and giving the
// terminal back as it was on every way out of the process.
namespace plat::terminal {

// Standard input and output are both a terminal, and the process is in its foreground.
bool attached();

// Takes the terminal over: raw input, its own screen, no cursor. False when it cannot.
bool open();
// Gives the terminal back; safe to call when it is not open.
void close();
bool is_open();
Size size();

struct Event {
  enum Kind { typed, key, close_asked, resized } kind;
  unsigned code = 0;
};
// Waits up to timeout_ms (-1: without end) for input and appends what it decodes.
void read_events(int timeout_ms, std::vector<Event>& events);
// For a prompt that read a resize it cannot act on: the next read_events reports it again.
void report_resize_later();

// Draws the window: its title row, client cells, scroll bars and caret. Only rows that
// changed since the last call are written, unless redraw_all().
void present(const Window& window);
void redraw_all();
// Draws a box of lines centred over what was presented last; the cursor goes to the end of
// line cursor_line when it is not negative.
void draw_box(const std::vector<std::string>& lines, int cursor_line);
void bell();

}  // namespace plat::terminal
