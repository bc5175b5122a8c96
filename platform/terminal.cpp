/*
 * Shows a Window on a text terminal and turns the terminal's input into events. open saves the
 * terminal modes, installs signal handlers and switches to raw input; close, which also runs at
 * exit, or a caught fatal signal gives the terminal back. Input flows from read_some, which
 * appends bytes to pending and notes resizes, through decode into the events of read_events.
 * Output flows from compose through present, which sends only rows that differ from shown_rows;
 * draw_box writes over the window and clears shown_rows, so the next present repaints everything.
 * This state is shared without a lock, so the calls belong on one thread.
 */
#include "terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace plat::terminal {
namespace {

// Enters the alternate screen, turns off line wrapping, hides the cursor and clears; give_back
// undoes the lasting parts, so the user's earlier screen returns.
constexpr char take_over[] = "\x1b[?1049h\x1b[?7l\x1b[?25l\x1b[2J";
constexpr char give_back[] = "\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l";
constexpr char hint[] = "arrows PgUp PgDn Home End scroll, Ctrl-C closes ";

// The signals that end a process while the terminal is raw. Only those the program leaves at
// their default are caught: the terminal is restored, and the signal passed on.
constexpr int fatal_signals[] = {SIGHUP,  SIGINT, SIGQUIT, SIGTERM, SIGABRT,
                                 SIGSEGV, SIGBUS, SIGFPE,  SIGILL};
constexpr size_t fatal_count = std::size(fatal_signals);

struct Saved {
  // Read and cleared by the signal handler, hence volatile sig_atomic_t. It is set only while
  // modes holds the settings to restore.
  volatile sig_atomic_t open = 0;
  termios modes{};
  bool caught[fatal_count] = {};
  struct sigaction winch {};
};
Saved saved;
// The SIGWINCH handler writes to this pipe so that a resize shows up in the same poll as the keys.
int resize_pipe[2] = {-1, -1};
std::string pending;  // bytes read that do not yet make a whole key
std::vector<std::string> shown_rows;
bool resize_seen = false;
bool hung_up = false;  // the terminal's input has ended: nobody is left to close the window

void write_all(const char* bytes, size_t length) {
  while (length > 0) {
    ssize_t n = ::write(STDOUT_FILENO, bytes, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes += n;
    length -= static_cast<size_t>(n);
  }
}

void write_all(const std::string& text) {
  write_all(text.data(), text.size());
}

// Only async-signal-safe calls: this also runs inside signal handlers.
void restore_modes() {
  write_all(give_back, sizeof give_back - 1);
  tcsetattr(STDIN_FILENO, TCSANOW, &saved.modes);
}

void on_fatal_signal(int signal) {
  if (saved.open) restore_modes();
  saved.open = 0;
  std::signal(signal, SIG_DFL);
  // The signal is blocked while its own handler runs, so the raised one takes effect on return and
  // ends the process with the status its parent expects.
  raise(signal);
}

void on_resize(int) {
  // The interrupted code may be about to read errno, so the write must not change it.
  const int saved_errno = errno;
  if (resize_pipe[1] >= 0) {
    const ssize_t ignored = ::write(resize_pipe[1], "r", 1);
    (void)ignored;  // a full pipe already holds a resize
  }
  errno = saved_errno;
}

void install_handlers() {
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = on_fatal_signal;
  for (size_t i = 0; i < fatal_count; ++i) {
    struct sigaction old {};
    saved.caught[i] = sigaction(fatal_signals[i], nullptr, &old) == 0 &&
                      old.sa_handler == SIG_DFL && !(old.sa_flags & SA_SIGINFO) &&
                      sigaction(fatal_signals[i], &action, nullptr) == 0;
  }
  action.sa_handler = on_resize;
  action.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &action, &saved.winch);
}

void remove_handlers() {
  for (size_t i = 0; i < fatal_count; ++i)
    if (saved.caught[i]) std::signal(fatal_signals[i], SIG_DFL);
  sigaction(SIGWINCH, &saved.winch, nullptr);
}

bool make_resize_pipe() {
  if (resize_pipe[0] >= 0) return true;
  // Both ends are non-blocking: the handler must not hang on a full pipe, and the drain loop in
  // read_some ends when the pipe is empty.
  if (pipe2(resize_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  return true;
}

// The keys that arrive as escape sequences: ESC [ or ESC O, a parameter, a final byte.
struct Sequence {
  char final;
  int parameter;  // 0: any
  unsigned key;
};
constexpr Sequence sequences[] = {
    {'A', 0, key::up},   {'B', 0, key::down}, {'C', 0, key::right},   {'D', 0, key::left},
    {'H', 0, key::home}, {'F', 0, key::end},  {'~', 1, key::home},    {'~', 7, key::home},
    {'~', 4, key::end},  {'~', 8, key::end},  {'~', 5, key::page_up}, {'~', 6, key::page_down},
};

// Returns 0 for an unknown sequence, which decode then drops.
unsigned key_of_sequence(char final, int parameter) {
  for (const Sequence& s : sequences)
    if (s.final == final && (s.parameter == 0 || s.parameter == parameter)) return s.key;
  return 0;
}

// Turns pending bytes into events. An escape sequence cut short stays pending while more may
// come; otherwise a lone escape is the Escape key.
void decode(std::vector<Event>& events, bool more_may_come) {
  size_t i = 0;
  while (i < pending.size()) {
    auto c = static_cast<unsigned char>(pending[i]);
    if (c == 0x03) {
      events.push_back({Event::close_asked});
      ++i;
      continue;
    }
    if (c != 0x1b) {
      // Backspace often arrives as DEL (0x7f) and is reported as 8.
      events.push_back({Event::typed, c == 0x7f ? 8u : c});
      ++i;
      continue;
    }
    if (i + 1 >= pending.size()) {
      if (more_may_come) break;
      events.push_back({Event::typed, 27});
      ++i;
      continue;
    }
    char introducer = pending[i + 1];
    // Any other byte after the escape makes it an Escape key on its own; that byte is decoded in
    // the next pass.
    if (introducer != '[' && introducer != 'O') {
      events.push_back({Event::typed, 27});
      ++i;
      continue;
    }
    // Parameter bytes lie below 0x40, so the scan stops at the final byte. For ESC [ 5 ~ it stops
    // at '~', atoi reads 5, and the table gives key::page_up; ESC [ A has no number, which reads
    // as 0, and gives key::up.
    size_t end = i + 2;
    while (end < pending.size() && (pending[end] < 0x40 || pending[end] > 0x7e)) ++end;
    if (end >= pending.size()) {
      if (more_may_come) break;
      i = end;  // an unfinished sequence is no key
      continue;
    }
    int parameter = std::atoi(pending.c_str() + i + 2);
    if (unsigned k = key_of_sequence(pending[end], parameter)) events.push_back({Event::key, k});
    i = end + 1;
  }
  pending.erase(0, i);
}

bool read_some(int timeout_ms) {
  pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {resize_pipe[0], POLLIN, 0}};
  int ready = poll(fds, 2, timeout_ms);
  // A signal handler also ends poll with -1. A resize that does so is not lost: its byte stays in
  // the pipe for the next call.
  if (ready <= 0) return false;
  bool got = false;
  if (fds[1].revents & POLLIN) {
    char drain[64];
    while (::read(resize_pipe[0], drain, sizeof drain) > 0) {
    }
    resize_seen = true;
    got = true;
  }
  if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
    char bytes[256];
    ssize_t n = ::read(STDIN_FILENO, bytes, sizeof bytes);
    if (n > 0) pending.append(bytes, static_cast<size_t>(n));
    if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) hung_up = true;
    got = true;
  }
  return got;
}

// Rows and columns count from 0.
std::string move_to(int row, int column) {
  std::string out = "\x1b[";
  out += std::to_string(row + 1);
  out += ';';
  out += std::to_string(column + 1);
  out += 'H';
  return out;
}

// Control bytes would act on the terminal instead of showing.
char shown(char c) {
  auto u = static_cast<unsigned char>(c);
  // Bytes from 127 up are replaced too, so each byte takes exactly one column.
  return u < 32 || u >= 127 ? '?' : c;
}

std::string title_row(const Window& w, int width) {
  std::string row(1, ' ');
  row += w.title;
  std::string right = hint;
  if (static_cast<int>(row.size() + right.size()) < width)
    row += std::string(width - row.size() - right.size(), ' ') + right;
  row.resize(width, ' ');
  for (char& c : row) c = shown(c);
  std::string out = "\x1b[7m";
  out += row;
  out += "\x1b[0m";
  return out;
}

int thumb_at(const ScrollBar& bar, int track) {
  if (track <= 1 || bar.max <= bar.min) return 0;
  // Scales the position to 0..track-1: with min 0, max 100, pos 50 and track 23 the thumb is at 50
  // * 22 / 100 = 11, and pos 100 gives 22, the last place.
  return static_cast<int>(static_cast<long>(bar.pos - bar.min) * (track - 1) / (bar.max - bar.min));
}

// Builds height + 1 rows: the title, then the client area, whose last column and last row hold the
// scroll bars instead of cells.
std::vector<std::string> compose(const Window& w) {
  const int width = w.client.width, height = w.client.height;
  std::vector<std::string> rows;
  rows.push_back(title_row(w, width));
  const int vthumb = thumb_at(w.bar(Bar::vertical), height - 1);
  const int hthumb = thumb_at(w.bar(Bar::horizontal), width - 1);
  for (int y = 0; y < height; ++y) {
    std::string row;
    for (int x = 0; x < width - 1 && y < height - 1; ++x)
      row += shown(w.cells[static_cast<size_t>(y) * width + x]);
    if (y < height - 1) {
      row += y == vthumb ? "\x1b[7m \x1b[0m" : "|";
    } else {
      for (int x = 0; x < width - 1; ++x) row += x == hthumb ? "\x1b[7m \x1b[0m" : "-";
      row += "+";
    }
    rows.push_back(row);
  }
  return rows;
}

}  // namespace

bool attached() {
  // A background job that took the terminal over would only be stopped for it.
  return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO) && tcgetpgrp(STDIN_FILENO) == getpgrp();
}

bool open() {
  if (saved.open) return true;
  if (!make_resize_pipe() || tcgetattr(STDIN_FILENO, &saved.modes) != 0) return false;
  termios raw = saved.modes;
  raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INPCK | ISTRIP | IXON);
  // Without ISIG, Ctrl-C arrives as the byte 0x03, which decode turns into close_asked, instead of
  // raising SIGINT.
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN | ISIG);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  // The handlers go in after the modes are saved, since on_fatal_signal restores from them.
  install_handlers();
  if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) {
    remove_handlers();
    return false;
  }
  saved.open = 1;
  // The static makes the exit handler register once, however often the terminal is reopened.
  static const bool registered = std::atexit(close) == 0;
  (void)registered;
  write_all(take_over, sizeof take_over - 1);
  shown_rows.clear();
  return true;
}

void close() {
  if (!saved.open) return;
  saved.open = 0;
  restore_modes();
  remove_handlers();
  pending.clear();
}

bool is_open() {
  return saved.open != 0;
}

Size size() {
  winsize ws{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 1)
    return {ws.ws_col, ws.ws_row};
  return {80, 24};
}

void read_events(int timeout_ms, std::vector<Event>& events) {
  // Once input has ended, each call asks for closing at once, without waiting.
  if (hung_up) {
    events.push_back({Event::close_asked});
    return;
  }
  if (!resize_seen && !read_some(timeout_ms) && pending.empty()) return;
  decode(events, true);
  while (!pending.empty() && read_some(30)) decode(events, true);
  decode(events, false);
  if (resize_seen) events.push_back({Event::resized});
  resize_seen = false;
}

// Unless input has ended, the next read_events skips its first wait and adds a resized event.
void report_resize_later() {
  resize_seen = true;
}

void present(const Window& w) {
  if (!saved.open) return;
  std::vector<std::string> rows = compose(w);
  std::string out;
  // An empty shown_rows, or a new height, forces a clear and a full repaint.
  if (shown_rows.size() != rows.size()) {
    shown_rows.assign(rows.size(), std::string());
    out += "\x1b[2J";
  }
  for (size_t y = 0; y < rows.size(); ++y) {
    if (rows[y] == shown_rows[y]) continue;
    out += move_to(static_cast<int>(y), 0);
    out += rows[y];
    shown_rows[y] = rows[y];
  }
  bool shown = w.caret.exists && w.caret.visible && w.caret.x >= 0 && w.caret.y >= 0 &&
               w.caret.x < w.client.width - 1 && w.caret.y < w.client.height - 1;
  if (shown) {
    // The title takes the first row, so client row 0 is terminal row 1, counted from 0.
    out += move_to(w.caret.y + 1, w.caret.x);
    out += "\x1b[?25h";
  } else {
    out += "\x1b[?25l";
  }
  write_all(out);
}

void redraw_all() {
  shown_rows.clear();
}

void draw_box(const std::vector<std::string>& lines, int cursor_line) {
  if (!saved.open) return;
  Size screen = size();
  size_t inner = 0;
  for (const auto& line : lines) inner = std::max(inner, line.size());
  // Four columns go to the side borders and their spaces. On an 80 by 24 screen, three lines of up
  // to 20 characters give a box of 24 by 5 at column 28, row 9.
  inner = std::min<size_t>(inner, screen.width > 4 ? screen.width - 4 : 1);
  const int box_width = static_cast<int>(inner) + 4;
  const int box_height = static_cast<int>(lines.size()) + 2;
  const int left = std::max(0, (screen.width - box_width) / 2);
  const int top = std::max(0, (screen.height - box_height) / 2);
  std::string border(inner + 4, '-');
  border.front() = border.back() = '+';
  std::string out = move_to(top, left);
  out += border;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string text = lines[i].substr(0, inner);
    for (char& c : text) c = shown(c);
    text.resize(inner, ' ');
    out += move_to(top + 1 + static_cast<int>(i), left);
    out += "| ";
    out += text;
    out += " |";
  }
  out += move_to(top + box_height - 1, left);
  out += border;
  if (cursor_line >= 0 && cursor_line < static_cast<int>(lines.size())) {
    int column = left + 2 + static_cast<int>(std::min(lines[cursor_line].size(), inner));
    out += move_to(top + 1 + cursor_line, column);
    out += "\x1b[?25h";
  } else {
    out += "\x1b[?25l";
  }
  write_all(out);
  shown_rows.clear();
}

void bell() {
  write_all("\a", 1);
}

}  // namespace plat::terminal
