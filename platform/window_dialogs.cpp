/*
 * Asks the user something in a box over the window, reading terminal events directly and not
 * through the message queue, so the window's procedure does not run meanwhile. Each prompt draws
 * its box, reads a batch of events and repeats until there is an answer. Without an open terminal
 * nothing is asked, and the prompts return true.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "terminal.h"

namespace plat {
namespace {

// Never returns an empty list: "" gives one empty line, and "a\n" gives "a" and an empty line.
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (;;) {
    size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    if (end == std::string::npos) return lines;
    start = end + 1;
  }
}

// none means that the batch held no answer, so the prompt draws again and reads on.
enum class Answer { none, ok, cancel };

// Reads keys for a prompt until it is answered; edit receives the other characters.
template <typename Edit>
Answer read_answer(bool ok_cancel, Edit edit) {
  std::vector<terminal::Event> events;
  terminal::read_events(-1, events);
  for (const auto& e : events) {
    if (e.kind == terminal::Event::resized) terminal::report_resize_later();
    // A box that offers no Cancel has a single answer, so closing and Esc both count as OK.
    if (e.kind == terminal::Event::close_asked) return ok_cancel ? Answer::cancel : Answer::ok;
    if (e.kind != terminal::Event::typed) continue;
    if (e.code == 13 || e.code == 10) return Answer::ok;
    if (e.code == 27) return ok_cancel ? Answer::cancel : Answer::ok;
    edit(e.code);
  }
  return Answer::none;
}

// A file's path selects its directory: "a/b.txt" goes to "a", and "/x" goes to the root. The path
// must exist, as stat decides which case applies.
bool make_current(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return false;
  if (S_ISDIR(info.st_mode)) return chdir(path.c_str()) == 0;
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return true;  // a file in the current directory
  return chdir(slash == 0 ? "/" : path.substr(0, slash).c_str()) == 0;
}

}  // namespace

bool message_box(Window*, const char* text, const char* caption, bool ok_cancel) {
  if (!terminal::is_open()) {
    std::string line = text;
    // Line breaks become spaces, so each message takes one line of standard error.
    for (char& c : line)
      if (c == '\n') c = ' ';
    std::fprintf(stderr, "%s: %s\n", caption, line.c_str());
    return true;
  }
  std::vector<std::string> lines = {caption, ""};
  for (auto& line : split_lines(text)) lines.push_back(line);
  lines.push_back("");
  lines.push_back(ok_cancel ? "Enter: OK    Esc: Cancel" : "Enter: OK");
  Answer answer = Answer::none;
  while (answer == Answer::none) {
    terminal::draw_box(lines, -1);
    answer = read_answer(ok_cancel, [](unsigned) {});
  }
  // The box covered rows that present believes unchanged, so they must all be written again.
  terminal::redraw_all();
  return answer == Answer::ok;
}

bool choose_directory(Window*, const char* title) {
  if (!terminal::is_open()) return true;
  std::string typed, problem;
  for (;;) {
    std::vector<std::string> lines = {title,
                                      "",
                                      "Current directory: " + current_directory(),
                                      "A directory, or a file in it (Enter alone keeps this one):",
                                      "> " + typed,
                                      problem,
                                      "Enter: OK    Esc: Cancel"};
    // Index 4 is the line with the typed text, which puts the cursor behind its last character.
    terminal::draw_box(lines, 4);
    Answer answer = read_answer(true, [&typed](unsigned c) {
      if (c == 8) {
        if (!typed.empty()) typed.pop_back();
      } else if (c >= 32 && c < 127) {
        typed.push_back(static_cast<char>(c));
      }
    });
    if (answer == Answer::none) continue;
    // The directory changes only on OK with some text. After a failure the text stays, so that it
    // can be corrected.
    if (answer == Answer::ok && !typed.empty() && !make_current(typed)) {
      problem = "Not found: " + typed;
      continue;
    }
    terminal::redraw_all();
    return answer == Answer::ok;
  }
}

}  // namespace plat
