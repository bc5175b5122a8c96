// What the window shows of the text: painting, following the insertion point, scrolling by
// bars and keys, and the caret.
#include <algorithm>
#include <cstring>

#include "console.h"

namespace ttv {
namespace {

// The scroll requests that each cursor key sends, horizontal then vertical.
struct KeyScroll {
  unsigned key;
  int horizontal, vertical;  // a scroll code, or none
};
constexpr int none = -1;
// End and Home both return to the first column, so they send a horizontal request as well as a
// vertical one.
constexpr KeyScroll key_scrolls[] = {
    {TTYVIEW_KEY_PAGEUP, none, TTYVIEW_SCROLL_PAGEUP},
    {TTYVIEW_KEY_PAGEDOWN, none, TTYVIEW_SCROLL_PAGEDOWN},
    {TTYVIEW_KEY_END, TTYVIEW_SCROLL_TOP, TTYVIEW_SCROLL_BOTTOM},
    {TTYVIEW_KEY_HOME, TTYVIEW_SCROLL_TOP, TTYVIEW_SCROLL_TOP},
    {TTYVIEW_KEY_LEFT, TTYVIEW_SCROLL_LINEUP, none},
    {TTYVIEW_KEY_UP, none, TTYVIEW_SCROLL_LINEUP},
    {TTYVIEW_KEY_RIGHT, TTYVIEW_SCROLL_LINEDOWN, none},
    {TTYVIEW_KEY_DOWN, none, TTYVIEW_SCROLL_LINEDOWN},
};

// Lines are separated by NULs, so strlen finds the end of the line at pos. The last line ends too,
// because write puts a NUL at the insertion point.
long line_end(const Console& c, long pos) {
  return pos + static_cast<long>(std::strlen(c.storage.get() + pos));
}

bool caret_inside(const Console& c) {
  return c.first_line + c.rows_visible >= c.line_count &&
         c.h_offset + c.columns_visible >= c.column && c.column >= c.h_offset;
}

}  // namespace

void seek_first_line(long line) {
  Console& c = console();
  // From the start of the text when that is the shorter walk, or the view is not on a line.
  if (c.first_line < 0 || line < c.first_line / 2) {
    c.first_line = 0;
    c.first_pos = 1;
  }
  while (c.first_line < line && c.first_pos < c.insert) {
    c.first_pos = line_end(c, c.first_pos) + 1;
    ++c.first_line;
  }
  while (c.first_line > line && c.first_pos > 1) {
    // Steps back over the line before until the byte in front of p is a NUL, or p is 1, where the
    // text begins.
    long p = c.first_pos - 1;  // the NUL that ends the line before
    while (p > 1 && c.text()[p - 1] != '\0') --p;
    c.first_pos = p;
    --c.first_line;
  }
}

void compute_metrics() {
  Console& c = console();
  // Every fixed font is one cell on a character grid; they differ in nothing else here.
  c.char_width = 1;
  // on_paint and on_size divide by both measures, so neither may be zero.
  c.line_height = 1;
}

intptr_t on_paint(plat::Window* window) {
  Console& c = console();
  plat::Rect area = plat::begin_paint(window);
  const int first_column = area.left / c.char_width + c.h_offset;
  const int last_column = area.right / c.char_width + c.h_offset;
  const int first_row = area.top / c.line_height;
  const int last_row = area.bottom / c.line_height;

  // A negative first_line means the view is on no line, as after old text was dropped; painting
  // then starts at the first byte of the text.
  long pos = c.first_line < 0 ? 1 : c.first_pos;
  bool text_left = true;
  // Walks past the rows above the damaged area without drawing them; a line that ends at the
  // insertion point is the last one.
  for (int row = 0; row < first_row && text_left; ++row) {
    long end = line_end(c, pos);
    if (end >= c.insert) text_left = false;
    pos = end + 1;
  }
  for (int row = first_row; text_left && row <= last_row; ++row) {
    const char* line = c.text() + pos;
    const long length = line_end(c, pos) - pos;
    // With h_offset 10 and an area from column 5 to 20, first_column is 15 and last_column 30. A
    // line of 40 characters skips 15 and draws 17 of them at column 5. A line shorter than
    // first_column is skipped whole and draws nothing.
    const long skipped = std::min<long>(std::max(first_column, 0), length);
    const long count = std::min<long>(length - skipped, last_column - first_column + 2);
    if (count > 0)
      plat::text_out(window, static_cast<int>((skipped - c.h_offset) * c.char_width),
                     row * c.line_height, line + skipped, static_cast<size_t>(count));
    if (pos + length >= c.insert) break;
    pos += length + 1;
  }
  plat::end_paint(window);
  update_caret();
  return 0;
}

// Places the caret at the insertion point, relative to the view, and hides it when that point is
// scrolled out of sight. Without the focus there is no caret to move.
void update_caret() {
  Console& c = console();
  if (!c.caret_shown || !c.window) return;
  plat::set_caret_pos(c.window, (c.column - c.h_offset) * c.char_width,
                      static_cast<int>(c.line_count - c.first_line) * c.line_height);
  if (caret_inside(c))
    plat::show_caret(c.window);
  else
    plat::hide_caret(c.window);
}

intptr_t on_setfocus(plat::Window* window) {
  Console& c = console();
  plat::create_caret(window);
  c.caret_shown = true;
  update_caret();
  return 0;
}

intptr_t on_killfocus(plat::Window* window) {
  Console& c = console();
  if (c.caret_shown) {
    plat::hide_caret(window);
    plat::destroy_caret(window);
    c.caret_shown = false;
  }
  return 0;
}

// lparam carries the width in its low 16 bits and the height in the next 16.
intptr_t on_size(plat::Window* window, intptr_t lparam) {
  Console& c = console();
  c.client_width = static_cast<int>(lparam & 0xffff);
  c.client_height = static_cast<int>((lparam >> 16) & 0xffff);
  c.columns_visible = (c.client_width - plat::scroll_bar_size) / c.char_width;
  c.rows_visible = (c.client_height - plat::scroll_bar_size) / c.line_height;
  // on_scroll uses the scroll code as the index into these steps, and entries 2 and 3 depend on
  // the window size. With 20 rows the vertical steps are -19 and 19, so one line stays in sight;
  // with 80 columns the horizontal ones are -40 and 40.
  c.hsteps[2] = -(c.columns_visible / 2);
  c.hsteps[3] = c.columns_visible / 2;
  c.vsteps[2] = -(c.rows_visible - 1);
  c.vsteps[3] = c.rows_visible - 1;
  plat::set_scroll_range(window, plat::Bar::horizontal, 1, max_column);
  // Scroll bars count from 1, h_offset and first_line from 0, hence the added 1 here and wherever
  // a position is set.
  plat::set_scroll_pos(window, plat::Bar::horizontal, c.h_offset + 1);
  plat::set_scroll_range(window, plat::Bar::vertical, 1, static_cast<int>(c.line_count + 1));
  plat::set_scroll_pos(window, plat::Bar::vertical, static_cast<int>(c.first_line + 1));
  return 0;
}

intptr_t on_scroll(plat::Window* window, plat::Bar bar, uintptr_t wparam) {
  Console& c = console();
  const unsigned code = wparam & 0xffff;
  // The code indexes the step tables, so larger values must stop here.
  if (code > TTYVIEW_SCROLL_ENDSCROLL) return 0;
  const bool vertical = bar == plat::Bar::vertical;
  const int step = vertical ? c.vsteps[code] : c.hsteps[code];
  if (step == step_ignore) return 0;
  const long old = vertical ? c.first_line : c.h_offset;
  // A thumb request carries its one-based position in the high word; other steps are relative to
  // the old position. The clamp keeps the result on a line or column that exists.
  long target = step == step_thumb ? static_cast<long>((wparam >> 16) & 0xffff) - 1 : old + step;
  target = std::clamp(target, 0L, vertical ? c.line_count : static_cast<long>(max_column - 1));
  if (target == old) return 0;
  if (vertical) {
    seek_first_line(target);
    plat::scroll_window(window, 0, static_cast<int>((old - target) * c.line_height));
  } else {
    c.h_offset = static_cast<int>(target);
    plat::scroll_window(window, static_cast<int>((old - target) * c.char_width), 0);
  }
  plat::set_scroll_pos(window, bar, static_cast<int>(target + 1));
  plat::update_window(window);
  return 0;
}

// Turns a cursor key into scroll messages sent to the window, rather than calling on_scroll
// itself.
intptr_t on_keydown(plat::Window* window, uintptr_t key) {
  for (const KeyScroll& k : key_scrolls) {
    if (k.key != key) continue;
    if (k.horizontal != none)
      plat::send_message(window, TTYVIEW_MSG_HSCROLL, static_cast<uintptr_t>(k.horizontal), 0);
    if (k.vertical != none)
      plat::send_message(window, TTYVIEW_MSG_VSCROLL, static_cast<uintptr_t>(k.vertical), 0);
  }
  return 0;
}

// Called after each painted write. When the insertion point leaves the view, the view jumps so
// that the point lands near the middle, which leaves room for further lines: with 20 rows and
// line_count 100, first_line becomes 90. The large negative positions left by dropping old text
// fail both tests, so the view is placed anew.
void keep_insertion_visible() {
  Console& c = console();
  bool moved = false;
  if (c.first_line + c.rows_visible < c.line_count) {
    seek_first_line(std::max(0L, c.line_count - (c.rows_visible + 1) / 2));
    moved = true;
  }
  if (c.column < c.h_offset || c.column > c.h_offset + c.columns_visible) {
    c.h_offset = std::max(0, c.column - (c.columns_visible + 1) / 2);
    moved = true;
  }
  if (moved) {
    plat::invalidate(c.window, nullptr);
  } else {
    // On an unchanged line, repainting starts at the smaller of the old and new columns, which
    // also covers cells that a backspace emptied. When the line changed, whole rows are repainted,
    // from the old line to the new one.
    const int left =
        c.line_count == c.last_line ? std::min(c.column, c.last_column) - c.h_offset : 0;
    plat::Rect changed{std::max(left, 0) * c.char_width,
                       static_cast<int>(c.last_line - c.first_line) * c.line_height,
                       (c.columns_visible + 1) * c.char_width,
                       static_cast<int>(c.line_count - c.first_line + 1) * c.line_height};
    changed.top = std::max(changed.top, 0);
    plat::invalidate(c.window, &changed);
  }
  c.last_line = c.line_count;
  c.last_column = c.column;
}

}  // namespace ttv
