/*
 * Keeps at most one window as a grid of characters and drives it by messages to its class
 * procedure. The message loop hands out queued messages first, then a paint if part of the grid is
 * invalid, then whatever the terminal decodes into new messages. Painting, text and scrolling
 * change only the grid, which is written to the terminal once nothing is left to handle. Without a
 * terminal the same loop takes its characters from standard input. The window, queue and input
 * buffer are shared without locks, so the calls belong on one thread.
 */
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>

#include "terminal.h"
#include "window_state.h"

namespace plat {
namespace {

// The grid stands in for a screen of this size when nothing is shown.
constexpr Size offscreen_screen{160, 64};

std::map<std::string, WindowProc> classes;
std::unique_ptr<Window> the_window;
std::deque<Message> queue;
std::vector<terminal::Event> events;

// The unread bytes are those from next up to end; ended stays set, so a finished input is not read
// again.
struct StandardInput {
  char bytes[4096];
  size_t next = 0, end = 0;
  bool ended = false;
};
StandardInput input;

// The smallest rectangle around both. An empty one is skipped, or its coordinates would stretch
// the result.
Rect unite(const Rect& a, const Rect& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
          std::max(a.bottom, b.bottom)};
}

Rect intersect(const Rect& a, const Rect& b) {
  Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
         std::min(a.bottom, b.bottom)};
  return r.empty() ? Rect{} : r;
}

Rect whole(const Window& w) {
  return {0, 0, w.client.width, w.client.height};
}

// Cells lie row by row: in a client 80 wide, column 3 of row 2 is cell 2 * 80 + 3 = 163.
long cell(const Window& w, long x, long y) {
  return y * w.client.width + x;
}

// Width in the low 16 bits, height above them: 160 by 63 gives 63 * 65536 + 160 = 4128928.
intptr_t size_lparam(const Window& w) {
  return static_cast<intptr_t>(w.client.width) | (static_cast<intptr_t>(w.client.height) << 16);
}

bool started_without_arguments() {
  int fd = ::open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char bytes[4096];
  ssize_t n = ::read(fd, bytes, sizeof bytes);
  ::close(fd);
  if (n <= 0) return false;
  // One NUL-terminated word is the program alone.
  return std::count(bytes, bytes + n, '\0') <= 1;
}

// Off-screen, a byte of standard input is a typed character; its end reads as Ctrl-Z.
unsigned next_input_byte() {
  if (input.next == input.end && !input.ended) {
    ssize_t n;
    do n = ::read(STDIN_FILENO, input.bytes, sizeof input.bytes);
    while (n < 0 && errno == EINTR);
    // A read error ends the input just as end of file does.
    if (n <= 0) input.ended = true;
    input.next = 0;
    input.end = n > 0 ? static_cast<size_t>(n) : 0;
  }
  if (input.next == input.end) return 26;
  return static_cast<unsigned char>(input.bytes[input.next++]);
}

void post_event(Window* w, const terminal::Event& e) {
  switch (e.kind) {
    case terminal::Event::typed:
      post_message(w, msg::character, e.code, 0);
      break;
    case terminal::Event::key:
      post_message(w, msg::keydown, e.code, 0);
      break;
    case terminal::Event::close_asked:
      post_message(w, msg::close, 0, 0);
      break;
    // The grid is resized here, before the size message is queued, so the handler already finds
    // the new client size.
    case terminal::Event::resized: {
      Size size = terminal::size();
      w->resize_client({size.width, size.height - 1});
      terminal::redraw_all();
      post_message(w, msg::size, 0, size_lparam(*w));
      break;
    }
  }
}

// Each event posts exactly one message, so true means that the queue has something to take.
bool take_terminal_input(int timeout_ms) {
  Window* w = the_window.get();
  if (!w || !w->on_terminal) return false;
  events.clear();
  terminal::read_events(timeout_ms, events);
  for (const auto& e : events) post_event(w, e);
  return !events.empty();
}

bool take_queued(Message* m) {
  if (queue.empty()) return false;
  *m = queue.front();
  queue.pop_front();
  return true;
}

// Paint messages are made on demand from the invalid area and never queued here. The area stays
// invalid until begin_paint or deliver_paint clears it, so an undelivered paint is offered again.
bool take_paint(Message* m) {
  Window* w = the_window.get();
  if (!w || w->invalid.empty()) return false;
  *m = {w, msg::paint, 0, 0};
  return true;
}

}  // namespace

// The old contents are dropped, not moved: the whole grid turns blank and invalid, and the
// procedure has to paint it again.
void Window::resize_client(Size size) {
  client = {std::max(size.width, 0), std::max(size.height, 0)};
  cells.assign(static_cast<size_t>(client.width) * client.height, ' ');
  invalid = {0, 0, client.width, client.height};
}

bool shown_on_terminal() {
  // Decided on the first call and kept, so later changes to the environment have no effect.
  static const bool shown = [] {
    if (!terminal::attached()) return false;
    const char* show = std::getenv("TTYVIEW_SHOW");
    return (show && std::strcmp(show, "1") == 0) || started_without_arguments();
  }();
  return shown;
}

Size screen_size() {
  return shown_on_terminal() ? terminal::size() : offscreen_screen;
}

bool register_window_class(const char* name, WindowProc proc) {
  return classes.emplace(name, proc).second;
}

// Null for an unregistered class, or while another window exists. No message is sent; the
// procedure first hears of its window through later calls such as show_window.
Window* create_window(const char* class_name, const char* title, Rect frame) {
  auto found = classes.find(class_name);
  if (found == classes.end() || the_window) return nullptr;
  the_window = std::make_unique<Window>();
  Window* w = the_window.get();
  w->proc = found->second;
  w->title = title;
  w->frame = frame;
  // The title row is the only part of the frame outside the client area.
  w->resize_client({frame.right - frame.left, frame.bottom - frame.top - 1});
  return w;
}

void destroy_window(Window* w) {
  if (!w || w != the_window.get()) return;
  // The handler runs while the window is still whole. The queue is purged afterwards, so messages
  // posted by the handler go too, and the storage is released last.
  send_message(w, msg::destroy, 0, 0);
  std::erase_if(queue, [w](const Message& m) { return m.window == w; });
  if (w->on_terminal) terminal::close();
  the_window.reset();
}

// On a terminal the frame asked for gives way to the terminal's size, less the title row.
// Off-screen, or when the terminal cannot be opened, the created size stays.
void show_window(Window* w) {
  if (shown_on_terminal() && !w->on_terminal && terminal::open()) {
    w->on_terminal = true;
    Size size = terminal::size();
    w->resize_client({size.width, size.height - 1});
  }
  send_message(w, msg::size, 0, size_lparam(*w));
  send_message(w, msg::setfocus, 0, 0);
}

// A paint handler that never begins painting leaves nothing to paint, or the window would ask
// for paint after paint and no queue would ever run dry.
intptr_t deliver_paint(Window* w) {
  w->painted = false;
  intptr_t result = send_message(w, msg::paint, 0, 0);
  // The handler may have destroyed the window, so w is compared with the_window before it is
  // followed.
  if (w == the_window.get() && !w->painted) w->invalid = {};
  return result;
}

void update_window(Window* w) {
  if (w && !w->invalid.empty()) deliver_paint(w);
}

void set_window_title(Window* w, const char* title) {
  w->title = title;
}

std::string window_title(const Window* w) {
  return w->title;
}

Size client_size(const Window* w) {
  return w->client;
}

bool on_terminal(const Window* w) {
  return w->on_terminal;
}

// An unhandled paint still has to pass through begin_paint, which validates the area and leaves it
// blank.
intptr_t default_window_proc(Window* w, unsigned message, uintptr_t, intptr_t) {
  if (message == msg::close) destroy_window(w);
  if (message == msg::paint) {
    begin_paint(w);
    end_paint(w);
  }
  return 0;
}

intptr_t send_message(Window* w, unsigned message, uintptr_t wparam, intptr_t lparam) {
  if (!w || !w->proc) return 0;
  return w->proc(w, message, wparam, lparam);
}

void post_message(Window* w, unsigned message, uintptr_t wparam, intptr_t lparam) {
  queue.push_back({w, message, wparam, lparam});
}

// The terminal is drawn only when there is nothing to return, so a burst of messages costs one
// redraw. A caller that stops before getting false leaves the screen as it was.
bool peek_message(Message* m) {
  if (take_queued(m) || take_paint(m)) return true;
  if (take_terminal_input(0) && take_queued(m)) return true;
  if (the_window && the_window->on_terminal) terminal::present(*the_window);
  return false;
}

void wait_message(Message* m) {
  for (;;) {
    if (peek_message(m)) return;
    Window* w = the_window.get();
    if (w && w->on_terminal) {
      // Blocks until the terminal has input; the next round of the loop takes the message that
      // this queued.
      take_terminal_input(-1);
      continue;
    }
    *m = {w, msg::character, next_input_byte(), 0};
    return;
  }
}

// The pointer is only compared, not followed, so a message that outlived its window is dropped.
intptr_t dispatch_message(const Message& m) {
  if (!m.window || m.window != the_window.get()) return 0;
  if (m.message == msg::paint) return deliver_paint(m.window);
  return send_message(m.window, m.message, m.wparam, m.lparam);
}

void invalidate(Window* w, const Rect* area) {
  Rect r = area ? intersect(*area, whole(*w)) : whole(*w);
  // One rectangle holds everything invalid: marking two opposite corners invalidates all that lies
  // between them.
  w->invalid = unite(w->invalid, r);
}

Rect begin_paint(Window* w) {
  Rect r = w->invalid;
  // Cleared before the handler draws, so an invalidate call made during painting leads to another
  // paint.
  w->invalid = {};
  w->painting = w->painted = true;
  w->clip = r;
  // The area is blanked here, so the handler needs to write only its text.
  for (int y = r.top; y < r.bottom; ++y)
    std::fill_n(w->cells.begin() + cell(*w, r.left, y), r.right - r.left, ' ');
  return r;
}

void end_paint(Window* w) {
  w->painting = false;
}

// Text is cut at the edges, not wrapped: five characters at x = -2 show the last three in columns
// 0 to 2. While painting the limit is the clip, otherwise the whole client area.
void text_out(Window* w, int x, int y, const char* text, size_t length) {
  Rect limit = w->painting ? w->clip : whole(*w);
  if (y < limit.top || y >= limit.bottom) return;
  for (size_t i = 0; i < length; ++i) {
    long cx = x + static_cast<long>(i);
    if (cx >= limit.right) break;
    if (cx >= limit.left) w->cells[cell(*w, cx, y)] = text[i];
  }
}

void scroll_window(Window* w, int dx, int dy) {
  const int width = w->client.width, height = w->client.height;
  // Each cell is fetched from its source into a second grid, so overlapping areas cannot overwrite
  // what is still to be read. With dy = -1, row 4 receives row 5.
  std::vector<char> moved(w->cells.size(), ' ');
  for (int y = 0; y < height; ++y) {
    int from_y = y - dy;
    if (from_y < 0 || from_y >= height) continue;
    for (int x = 0; x < width; ++x) {
      int from_x = x - dx;
      if (from_x >= 0 && from_x < width) moved[cell(*w, x, y)] = w->cells[cell(*w, from_x, from_y)];
    }
  }
  w->cells.swap(moved);
  // What was invalid moved with the contents; what the move uncovered is invalid too.
  if (!w->invalid.empty()) {
    Rect r = w->invalid;
    w->invalid =
        unite(r, intersect({r.left + dx, r.top + dy, r.right + dx, r.bottom + dy}, whole(*w)));
  }
  // The strips left without contents. In a height of 63, dy = -1 gives row 62 alone; a zero shift
  // gives an empty rectangle, which invalidates nothing.
  Rect uncovered[] = {
      dx > 0 ? Rect{0, 0, dx, height} : Rect{width + dx, 0, width, height},
      dy > 0 ? Rect{0, 0, width, dy} : Rect{0, height + dy, width, height},
  };
  for (const Rect& r : uncovered) invalidate(w, &r);
}

void set_scroll_range(Window* w, Bar bar, int min, int max) {
  ScrollBar& b = w->bar(bar);
  b.min = min;
  // A maximum below the minimum is raised to it, since std::clamp needs ordered bounds.
  b.max = std::max(min, max);
  b.pos = std::clamp(b.pos, b.min, b.max);
}

int set_scroll_pos(Window* w, Bar bar, int pos) {
  ScrollBar& b = w->bar(bar);
  int previous = b.pos;
  b.pos = std::clamp(pos, b.min, b.max);
  return previous;
}

int scroll_pos(const Window* w, Bar bar) {
  return w->bar(bar).pos;
}

// The range travels in left and right; top and bottom are unused zeros.
Rect scroll_range(const Window* w, Bar bar) {
  const ScrollBar& b = w->bar(bar);
  return {b.min, 0, b.max, 0};
}

// A new caret starts hidden at the origin, so show_caret has to follow.
void create_caret(Window* w) {
  w->caret = {true, false, 0, 0};
}

void set_caret_pos(Window* w, int x, int y) {
  w->caret.x = x;
  w->caret.y = y;
}

void show_caret(Window* w) {
  w->caret.visible = w->caret.exists;
}
void hide_caret(Window* w) {
  w->caret.visible = false;
}
void destroy_caret(Window* w) {
  w->caret = {};
}

Rect caret_place(const Window* w, bool* shown) {
  *shown = w->caret.exists && w->caret.visible;
  if (!w->caret.exists) return {-1, -1, -1, -1};
  return {w->caret.x, w->caret.y, w->caret.x + 1, w->caret.y + 1};
}

void beep() {
  if (the_window && the_window->on_terminal) terminal::bell();
}

// A row comes back at full client width, trailing blanks included; a row outside the client gives
// an empty string.
std::string client_row(const Window* w, int row) {
  if (row < 0 || row >= w->client.height) return {};
  auto begin = w->cells.begin() + cell(*w, 0, row);
  return {begin, begin + w->client.width};
}

}  // namespace plat
