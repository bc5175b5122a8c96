#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// One window on a grid of character cells: every position and size is in cells. The window is
// kept in memory (off-screen) unless the process runs on a terminal and was started to show it
// (see shown_on_terminal); on the terminal it fills the screen below a title row, with its
// scroll bars over the last column and the last row of the client area.
//
// Everything here runs on the one thread that drives the window.
namespace plat {

struct Window;

using WindowProc = intptr_t (*)(Window* window, unsigned message, uintptr_t wparam,
                                intptr_t lparam);

namespace msg {
constexpr unsigned destroy = 0x0002;  // sent while the window is still whole
constexpr unsigned size = 0x0005;     // lparam: client width | height << 16
constexpr unsigned setfocus = 0x0007;
constexpr unsigned killfocus = 0x0008;
constexpr unsigned paint = 0x000F;      // synthesised while part of the window is invalid
constexpr unsigned close = 0x0010;      // the user asked to close (Ctrl-C on the terminal)
constexpr unsigned keydown = 0x0100;    // wparam: key code below
constexpr unsigned character = 0x0102;  // wparam: the byte typed; 26 once input has ended
constexpr unsigned hscroll = 0x0114;
constexpr unsigned vscroll = 0x0115;
}  // namespace msg

namespace key {
constexpr unsigned page_up = 0x21, page_down = 0x22, end = 0x23, home = 0x24;
constexpr unsigned left = 0x25, up = 0x26, right = 0x27, down = 0x28;
}  // namespace key

enum class Bar { horizontal, vertical };

// Right and bottom are exclusive.
struct Rect {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool empty() const { return right <= left || bottom <= top; }
};

struct Size {
  int width = 0, height = 0;
};

struct Message {
  Window* window = nullptr;
  unsigned message = 0;
  uintptr_t wparam = 0;
  intptr_t lparam = 0;
};

// True when the window is drawn on the terminal: standard input and output are a terminal, the
// process runs in its foreground, and either it was started without arguments or TTYVIEW_SHOW=1.
// Decided once.
bool shown_on_terminal();

Size screen_size();
constexpr int scroll_bar_size = 1;  // width of the vertical bar, height of the horizontal one

// A class name can be registered once per process; false when it already was.
bool register_window_class(const char* name, WindowProc proc);
// NULL when the class is unknown or a window already exists.
Window* create_window(const char* class_name, const char* title, Rect frame);
// Sends msg::destroy, then frees the window and gives the terminal back.
void destroy_window(Window* window);
// Shows the window (taking over the terminal when it is shown there), then sends msg::size and
// msg::setfocus.
void show_window(Window* window);
// Paints now when part of the window is invalid. A paint handler that does not call
// begin_paint validates the window all the same.
void update_window(Window* window);
void set_window_title(Window* window, const char* title);
std::string window_title(const Window* window);
Size client_size(const Window* window);
// True when the window is drawn on the terminal, false while it is kept off-screen.
bool on_terminal(const Window* window);

intptr_t default_window_proc(Window* window, unsigned message, uintptr_t wparam, intptr_t lparam);
intptr_t send_message(Window* window, unsigned message, uintptr_t wparam, intptr_t lparam);
void post_message(Window* window, unsigned message, uintptr_t wparam, intptr_t lparam);
// Takes the next pending message without waiting: posted ones, then a paint, then (on the
// terminal) keys already typed. Off-screen, standard input is read only by wait_message.
bool peek_message(Message* message);
// Waits for the next message. Off-screen, standard input supplies msg::character, one byte at
// a time and 26 for ever once it has ended, so a waiting caller never blocks on nothing.
void wait_message(Message* message);
intptr_t dispatch_message(const Message& message);

// NULL invalidates the whole client area.
void invalidate(Window* window, const Rect* area);
// Returns the invalid area, blanked; drawing is clipped to it until end_paint validates it.
Rect begin_paint(Window* window);
void end_paint(Window* window);
void text_out(Window* window, int x, int y, const char* text, size_t length);
// Moves the client contents and invalidates what was uncovered.
void scroll_window(Window* window, int dx, int dy);

void set_scroll_range(Window* window, Bar bar, int min, int max);
// Clamps pos to the range; returns the previous position.
int set_scroll_pos(Window* window, Bar bar, int pos);
int scroll_pos(const Window* window, Bar bar);
Rect scroll_range(const Window* window, Bar bar);  // left = min, right = max

void create_caret(Window* window);
void set_caret_pos(Window* window, int x, int y);
void show_caret(Window* window);
void hide_caret(Window* window);
void destroy_caret(Window* window);
// Where the caret is and whether it shows; x is -1 when there is no caret.
Rect caret_place(const Window* window, bool* shown);

void beep();

// A box with caption and text (lines split at '\n'), OK or OK and Cancel; true for OK. On the
// terminal it is a prompt over the window; otherwise one line on standard error, answered OK.
bool message_box(Window* owner, const char* text, const char* caption, bool ok_cancel);
// Lets the user make a directory, or the directory of a file, current. On the terminal it is a
// prompt; otherwise it accepts the current directory. False when the user cancelled.
bool choose_directory(Window* owner, const char* title);
// The current directory; empty when the host cannot tell.
std::string current_directory();

// The client row as the grid holds it, one byte a cell.
std::string client_row(const Window* window, int row);

}  // namespace plat
