// The console window: opening and closing it, its message handlers and its settings.
#include <algorithm>
#include <cstdlib>
#include <new>

#include "console.h"

namespace ttv {
namespace {

// Message numbers pass between the platform and the public handlers untranslated, so both sets
// must agree.
static_assert(TTYVIEW_MSG_DESTROY == plat::msg::destroy && TTYVIEW_MSG_SIZE == plat::msg::size &&
              TTYVIEW_MSG_SETFOCUS == plat::msg::setfocus &&
              TTYVIEW_MSG_KILLFOCUS == plat::msg::killfocus &&
              TTYVIEW_MSG_PAINT == plat::msg::paint && TTYVIEW_MSG_CLOSE == plat::msg::close &&
              TTYVIEW_MSG_KEYDOWN == plat::msg::keydown &&
              TTYVIEW_MSG_CHAR == plat::msg::character &&
              TTYVIEW_MSG_HSCROLL == plat::msg::hscroll &&
              TTYVIEW_MSG_VSCROLL == plat::msg::vscroll);
static_assert(TTYVIEW_KEY_PAGEUP == plat::key::page_up && TTYVIEW_KEY_DOWN == plat::key::down);

constexpr size_t title_max = 127;
constexpr char class_name[] = "ttyview_class";

plat::Window* platform(ttyview_window w) {
  return reinterpret_cast<plat::Window*>(w);
}
ttyview_window public_handle(plat::Window* w) {
  return reinterpret_cast<ttyview_window>(w);
}

intptr_t default_handler(ttyview_window w, unsigned message, uintptr_t wparam, intptr_t lparam) {
  return plat::default_window_proc(platform(w), message, wparam, lparam);
}

intptr_t platform_proc(plat::Window* w, unsigned message, uintptr_t wparam, intptr_t lparam) {
  return ttyview_WndProc(public_handle(w), message, wparam, lparam);
}

// on_close runs first, while the text and the window handle are still there. Clearing active then
// ends the loops that wait for messages or keys. If the user closes the window while the program
// runs, the program exits here with status 0.
intptr_t on_destroy(plat::Window*) {
  Console& c = console();
  if (c.on_close) c.on_close();
  c.storage.reset();
  c.ring.reset();
  c.window = nullptr;
  c.caret_shown = false;
  c.active = false;
  // A window closed while the program waits in ttyview_end lets it end with its own status.
  if (c.exit_on_destroy && !c.waiting_in_end) std::exit(0);
  return 0;
}

intptr_t on_char(uintptr_t wparam) {
  type_ahead(static_cast<unsigned char>(wparam));
  return 0;
}

// The handlers the console installs; each adapts the public signature to its own.
intptr_t handle(ttyview_window w, unsigned message, uintptr_t wparam, intptr_t lparam) {
  plat::Window* window = platform(w);
  // Until create_window has returned, c.window is null, so a message arriving during creation is
  // answered with 0.
  if (!window || window != console().window) return 0;
  switch (message) {
    case TTYVIEW_MSG_PAINT:
      return on_paint(window);
    case TTYVIEW_MSG_SIZE:
      return on_size(window, lparam);
    case TTYVIEW_MSG_DESTROY:
      return on_destroy(window);
    case TTYVIEW_MSG_CHAR:
      return on_char(wparam);
    case TTYVIEW_MSG_HSCROLL:
      return on_scroll(window, plat::Bar::horizontal, wparam);
    case TTYVIEW_MSG_VSCROLL:
      return on_scroll(window, plat::Bar::vertical, wparam);
    case TTYVIEW_MSG_SETFOCUS:
      return on_setfocus(window);
    case TTYVIEW_MSG_KILLFOCUS:
      return on_killfocus(window);
    case TTYVIEW_MSG_KEYDOWN:
      return on_keydown(window, wparam);
    default:
      return default_handler(w, message, wparam, lparam);
  }
}

// Keep this list in step with the switch in handle: a message missing here goes to default_handler
// and does not reach its case.
constexpr unsigned handled_messages[] = {
    TTYVIEW_MSG_PAINT,    TTYVIEW_MSG_SIZE,      TTYVIEW_MSG_DESTROY,
    TTYVIEW_MSG_CHAR,     TTYVIEW_MSG_HSCROLL,   TTYVIEW_MSG_VSCROLL,
    TTYVIEW_MSG_SETFOCUS, TTYVIEW_MSG_KILLFOCUS, TTYVIEW_MSG_KEYDOWN,
};

void error_box(const char* text) {
  plat::message_box(nullptr, text, "ERROR", false);
}

// Gives the console both buffers or neither. The nothrow form turns a failed allocation into a
// message box and a false result instead of an exception.
bool allocate(Console& c) {
  c.storage.reset(new (std::nothrow) char[c.size]);
  if (!c.storage) {
    error_box("Could not allocate\nconsole I/O buffer");
    return false;
  }
  c.ring.reset(new (std::nothrow) unsigned char[ring_slots]);
  if (!c.ring) {
    c.storage.reset();
    error_box("Could not allocate\ntype ahead buffer");
    return false;
  }
  // Equal indexes mean an empty ring.
  c.write_index = c.read_index = 0;
  c.text()[0] = '\0';
  return true;
}

void end_at_exit() {
  ttyview_end();
}

}  // namespace

// The console is built on the first call. ttyview_init makes that call before it registers
// end_at_exit, so at exit the handler runs while the console still exists.
Console& console() {
  static Console the_console;
  return the_console;
}

// Off the terminal, output in the window does not show on the process's own streams, so the output
// functions send it there as well.
bool mirrored() {
  const Console& c = console();
  return c.window && !plat::on_terminal(c.window);
}

}  // namespace ttv

using ttv::Console;
using ttv::console;

// Returns 1 when the window opened, and 0 when one is already open or a step failed; a failure
// after allocation gives both buffers back.
int ttyview_init(void*, void*, int, int buffer_size) {
  Console& c = console();
  if (c.active) return 0;
  // Zero keeps the present size; other values below the minimum, negative ones too, are raised to
  // it.
  if (buffer_size != 0) c.size = static_cast<size_t>(std::max(buffer_size, TTYVIEW_BUFFER_MIN));
  if (!ttv::allocate(c)) return 0;

  ttv::clear_text();
  // Each opening clears the close function and refills the handler table, so ttyview_onclose and
  // wmhandler_set have to be called after it.
  c.on_close = nullptr;
  wmhandler_init();
  for (unsigned message : ttv::handled_messages) c.handlers[message] = ttv::handle;

  const plat::Size screen = plat::screen_size();
  if (!plat::register_window_class(ttv::class_name, ttv::platform_proc)) {
    c.storage.reset();
    c.ring.reset();
    ttv::error_box("Could not create class");
    return 0;
  }
  const plat::Rect frame{screen.width / 8, screen.height / 8,
                         screen.width / 8 + 3 * (screen.width / 4),
                         screen.height / 8 + 3 * (screen.height / 4)};
  c.window = plat::create_window(ttv::class_name, c.title.c_str(), frame);
  if (!c.window) {
    c.storage.reset();
    c.ring.reset();
    ttv::error_box("Could not create window");
    return 0;
  }

  ttv::compute_metrics();
  // on_window_thread compares against owner once active is true, so owner is set first.
  c.owner = std::this_thread::get_id();
  c.active = true;
  plat::show_window(c.window);
  plat::update_window(c.window);
  // The static registers the exit handler once, even when the window is closed and opened again.
  static const bool waits_at_exit = std::atexit(ttv::end_at_exit) == 0;
  (void)waits_at_exit;
  ttyview_yield();
  return 1;
}

intptr_t ttyview_WndProc(ttyview_window window, unsigned message, uintptr_t wparam,
                         intptr_t lparam) {
  // Only the low 16 bits choose the handler; the handler itself gets the message unchanged.
  // Numbers beyond the table go to the default.
  const unsigned number = message & 0xffff;
  if (number >= TTYVIEW_HANDLERS) return ttv::default_handler(window, message, wparam, lparam);
  return wmhandler_get(number)(window, message, wparam, lparam);
}

void wmhandler_init(void) {
  std::fill(std::begin(console().handlers), std::end(console().handlers), ttv::default_handler);
}

ttyview_handler wmhandler_get(unsigned message) {
  if (message >= TTYVIEW_HANDLERS) return nullptr;
  ttyview_handler h = console().handlers[message];
  return h ? h : ttv::default_handler;
}

// Returns the handler that was in place. A null handler installs the platform default, not the
// console's own, so a caller who wants that one back must keep the returned value.
ttyview_handler wmhandler_set(unsigned message, ttyview_handler handler) {
  if (message >= TTYVIEW_HANDLERS) return nullptr;
  ttyview_handler previous = wmhandler_get(message);
  console().handlers[message] = handler ? handler : ttv::default_handler;
  return previous;
}

// Tests active before each message, as a dispatched one may close the window.
int ttyview_yield(void) {
  plat::Message m;
  while (console().active && plat::peek_message(&m)) plat::dispatch_message(m);
  return 0;
}

// Keeps the finished program's text on screen until the user closes the window. It also runs from
// the exit handler, where on_destroy must not call std::exit a second time; waiting_in_end
// prevents that. Off the terminal it returns at once.
void ttyview_end(void) {
  Console& c = console();
  if (!c.active || !plat::on_terminal(c.window)) return;
  c.waiting_in_end = true;
  while (c.active) {
    plat::Message m;
    plat::wait_message(&m);
    plat::dispatch_message(m);
  }
  c.waiting_in_end = false;
}

// Clearing exit_on_destroy for the call lets the program go on after its window is gone. A second
// call finds no window and does nothing.
void ttyview_close(void) {
  Console& c = console();
  if (!c.window) return;
  c.exit_on_destroy = false;
  plat::destroy_window(c.window);
  c.exit_on_destroy = true;
}

// Returns the function just set, not the one it replaces.
ttyview_close_function ttyview_onclose(ttyview_close_function function) {
  console().on_close = function;
  return function;
}

ttyview_window ttyview_hwnd(void) {
  return ttv::public_handle(console().window);
}

// May be called before the window opens: the title is kept and ttyview_init uses it. Null gives an
// empty title, and longer ones are cut to 127 bytes.
void ttyview_settitle(const char* title) {
  Console& c = console();
  c.title.assign(title ? title : "");
  if (c.title.size() > ttv::title_max) c.title.resize(ttv::title_max);
  if (c.window) plat::set_window_title(c.window, c.title.c_str());
}

// While painting is off, write still stores text but neither moves the view nor runs messages.
// Turning it on repaints the whole window to catch up. Without a window the setting stays as it
// was and 0 is returned.
int ttyview_setpaint(int on) {
  Console& c = console();
  if (!c.window) return 0;
  const int previous = c.paint ? 1 : 0;
  c.paint = on != 0;
  if (c.paint) plat::invalidate(c.window, nullptr);
  return previous;
}

// An unknown font returns 0 and changes nothing; a known one is remembered even when no window is
// open.
int ttyview_setfont(int font) {
  if (font != TTYVIEW_FONT_OEM_FIXED && font != TTYVIEW_FONT_ANSI_FIXED &&
      font != TTYVIEW_FONT_SYSTEM_FIXED)
    return 0;
  Console& c = console();
  c.font = font;
  if (c.window) {
    ttv::compute_metrics();
    if (c.paint) plat::invalidate(c.window, nullptr);
  }
  return 1;
}

// Typed-ahead characters stay in the ring; only the text and the view are reset.
void ttyview_clear(void) {
  ttv::clear_text();
}
