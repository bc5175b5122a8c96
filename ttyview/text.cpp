// The text buffer the window shows, and the type-ahead ring that the keyboard fills.
#include <algorithm>
#include <cstring>

#include "console.h"

namespace ttv {
namespace {

constexpr size_t drop_unit = 256;
// A write needs this much beyond its bytes: the final NUL and a little slack.
constexpr size_t slack = 8;

// Counts the lines before the insertion point and the column it stands in.
void recount(Console& c) {
  char* text = c.text();
  c.line_count = std::count(text + 1, text + c.insert, '\0');
  long line_start = c.insert;
  while (line_start > 1 && text[line_start - 1] != '\0') --line_start;
  c.column = static_cast<int>(c.insert - line_start);
}

// Drops the oldest lines so that n more bytes fit.
void make_room(Console& c, size_t n) {
  if (n + static_cast<size_t>(c.insert) + slack < c.size) return;
  size_t d = n + 1 > drop_unit ? (n + drop_unit) / drop_unit * drop_unit : drop_unit;
  char* text = c.text();
  // Everything up to the end of the line that holds byte d goes. When that is the line being
  // written, only the finished lines go: lines are short, so that always frees enough.
  long end = std::min(static_cast<long>(d) + 1, c.insert);
  while (end < c.insert && text[end] != '\0') ++end;
  if (end >= c.insert) {
    end = c.insert - 1;
    while (end > 0 && text[end] != '\0') --end;
    if (end == 0) return;
  }
  const long dropped = end;  // bytes 1 .. end
  std::memmove(text + 1, text + end + 1, static_cast<size_t>(c.insert - end));
  c.insert -= dropped;
  if (c.input_start >= 0) c.input_start = std::max(1L, c.input_start - dropped);
  std::memset(text + c.insert + 1, 0, c.size - static_cast<size_t>(c.insert) - 1);
  recount(c);
  c.first_line = -9999;
  c.first_pos = 1;
  c.h_offset = -9999;
  if (c.window) plat::invalidate(c.window, nullptr);
}

void end_line(Console& c) {
  c.text()[c.insert++] = '\0';
  ++c.line_count;
  c.column = 0;
}

// Moves the insertion point back to pos on the text already written, crossing the ends of
// wrapped lines when it must.
void retreat_to(Console& c, long pos) {
  char* text = c.text();
  for (long p = pos; p < c.insert; ++p)
    if (text[p] == '\0') --c.line_count;
  c.insert = pos;
  long line_start = pos;
  while (line_start > 1 && text[line_start - 1] != '\0') --line_start;
  c.column = static_cast<int>(pos - line_start);
}

void store(Console& c, unsigned char byte) {
  // Room was made for the whole write, but tabs grow it: keep every byte inside the storage.
  if (static_cast<size_t>(c.insert) + slack >= c.size) make_room(c, drop_unit);
  if (byte == '\n') {
    end_line(c);
    c.input_start = c.insert;
    return;
  }
  if (c.column >= max_column) end_line(c);
  c.text()[c.insert++] = static_cast<char>(byte);
  ++c.column;
}

void interpret(Console& c, unsigned char byte) {
  switch (byte) {
    case 7:
      plat::beep();
      return;
    case 8:
      if (c.input_start >= 0 && c.input_start < c.insert) retreat_to(c, c.insert - 1);
      return;
    case 9:
      do store(c, ' ');
      while (c.column % 8 != 0);
      return;
    case 10:
      store(c, '\n');
      return;
    case 27:
      if (c.input_start >= 0 && c.input_start < c.insert) retreat_to(c, c.input_start);
      return;
    default:
      if (byte > 27 && byte < 128) store(c, byte);
      return;
  }
}

}  // namespace

void write(const char* bytes, size_t length) {
  Console& c = console();
  if (!c.active) return;
  const long lines_before = c.line_count;
  const long first_before = c.first_line;
  const int offset_before = c.h_offset;

  make_room(c, length);
  for (size_t i = 0; i < length; ++i) interpret(c, static_cast<unsigned char>(bytes[i]));
  c.text()[c.insert] = '\0';

  if (c.line_count != lines_before)
    plat::set_scroll_range(c.window, plat::Bar::vertical, 1, static_cast<int>(c.line_count + 1));
  if (!c.paint) return;
  keep_insertion_visible();
  c.vsteps[6] = static_cast<int>(-c.line_count);
  c.vsteps[7] = static_cast<int>(c.line_count);
  if (c.first_line != first_before)
    plat::set_scroll_pos(c.window, plat::Bar::vertical, static_cast<int>(c.first_line + 1));
  if (c.h_offset != offset_before)
    plat::set_scroll_pos(c.window, plat::Bar::horizontal, c.h_offset + 1);
  ttyview_yield();
}

void clear_text() {
  Console& c = console();
  if (c.storage) std::memset(c.text(), 0, c.size);
  c.insert = 1;
  c.column = 0;
  c.line_count = 0;
  c.first_line = 0;
  c.first_pos = 1;
  c.h_offset = 0;
  c.last_line = 0;
  c.last_column = 0;
  if (!c.window) return;
  plat::set_scroll_range(c.window, plat::Bar::vertical, 1, 1);
  plat::set_scroll_pos(c.window, plat::Bar::vertical, 1);
  plat::invalidate(c.window, nullptr);
}

void type_ahead(unsigned char ch) {
  Console& c = console();
  if (!c.ring) return;
  unsigned next = (c.write_index + 1) % ring_slots;
  if (next == c.read_index) {
    plat::beep();
    return;
  }
  c.ring[c.write_index] = ch;
  c.write_index = next;
}

int next_char() {
  Console& c = console();
  while (c.active && c.read_index == c.write_index) {
    plat::Message m;
    plat::wait_message(&m);
    plat::dispatch_message(m);
  }
  if (!c.active) return 0;
  int ch = c.ring[c.read_index];
  c.read_index = (c.read_index + 1) % ring_slots;
  if (ch == 26) return -1;
  if (ch == 13) return '\n';
  return ch;
}

}  // namespace ttv
