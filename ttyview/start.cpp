// Program start: the window, the working directory and the argument vector of a window program.
#include <cstdlib>
#include <cstring>
#include <string>

#include "console.h"

namespace ttv {
namespace {

constexpr char dialog_title[] = "Set or Select Any File to Set Default Drive & Directory";

// How a start ended before the vector was ready: the window goes, and the program ends.
int give_up() {
  ttyview_close();
  return -1;
}

int refuse(const std::string& text) {
  ttyview_warn(0, "%s", text.c_str());
  return give_up();
}

int refuse_long_line() {
  return refuse("A command line longer than " + std::to_string(TTYVIEW_LINE_MAX - 1) +
                " characters is refused.");
}

// Opens the window, sets the working directory when no arguments came with the program, and
// tells where the program works. False when the program should end.
bool open_and_settle(const char* title, bool has_arguments, int* result) {
  ttyview_settitle(title);
  if (!ttyview_init(nullptr, nullptr, 0, 0)) {
    *result = -1;
    return false;
  }
  if (!has_arguments && !plat::choose_directory(console().window, dialog_title)) {
    *result = give_up();
    return false;
  }
  // The host has no drive letters; C is the working drive.
  ttyview_printf("Working Drive = %c\n", 'C');
  ttyview_printf("Working Directory = %s\n", plat::current_directory().c_str());
  return true;
}

// The argument line typed at the prompt; false when input ended or the line was too long.
bool prompt_for_arguments(char* buffer, int* result) {
  ttyview_printf("Enter args:\n");
  bool refused = false;
  if (!read_line(buffer, TTYVIEW_LINE_MAX, &refused)) {
    *result = give_up();
    return false;
  }
  if (refused) {
    *result = refuse_long_line();
    return false;
  }
  return true;
}

bool is_blank(char c) {
  return c == ' ' || c == '\t';
}

// Splits buffer in place at runs of blanks and tabs. False when more pieces come than argv
// holds beside argv0 and the final NULL.
bool split(char* buffer, int* argc, char** argv, int maxargs) {
  char* p = buffer;
  for (;;) {
    while (is_blank(*p)) *p++ = '\0';
    if (*p == '\0') return true;
    if (*argc >= maxargs - 1) return false;
    argv[(*argc)++] = p;
    while (*p && !is_blank(*p)) ++p;
  }
}

int finish(int* argc, char** argv) {
  argv[*argc] = nullptr;
  for (int i = 0; i < *argc; ++i) ttyview_printf("argv[%i] = %s\n", i, argv[i]);
  return 1;
}

int refuse_too_many(int maxargs) {
  return refuse("Too many arguments: at most " + std::to_string(maxargs - 2) + " are taken.");
}

}  // namespace
}  // namespace ttv

int ttyview_setmain(void*, void*, const char* command_line, int, int* argc, char** argv,
                    int maxargs, const char* title, const char* argv0,
                    char buffer[TTYVIEW_LINE_MAX]) {
  const bool has_command_line = command_line && *command_line;
  int result = -1;
  if (!ttv::open_and_settle(title, has_command_line, &result)) return result;
  if (maxargs < 2) return ttv::refuse_too_many(maxargs);
  if (has_command_line) {
    if (std::strlen(command_line) >= TTYVIEW_LINE_MAX) return ttv::refuse_long_line();
    std::strcpy(buffer, command_line);
  } else if (!ttv::prompt_for_arguments(buffer, &result)) {
    return result;
  }
  ttyview_printf("Arguments = %s\n", buffer);
  argv[0] = const_cast<char*>(argv0);
  *argc = 1;
  if (!ttv::split(buffer, argc, argv, maxargs)) return ttv::refuse_too_many(maxargs);
  return ttv::finish(argc, argv);
}

int ttyview_setmain_argv(int host_argc, char* const* host_argv, int* argc, char** argv, int maxargs,
                         const char* title, const char* argv0, char buffer[TTYVIEW_LINE_MAX]) {
  const bool has_arguments = host_argc > 1;
  int result = -1;
  if (!ttv::open_and_settle(title, has_arguments, &result)) return result;
  if (maxargs < 2) return ttv::refuse_too_many(maxargs);
  argv[0] = const_cast<char*>(argv0);
  *argc = 1;
  if (!has_arguments) {
    if (!ttv::prompt_for_arguments(buffer, &result)) return result;
    ttyview_printf("Arguments = %s\n", buffer);
    if (!ttv::split(buffer, argc, argv, maxargs)) return ttv::refuse_too_many(maxargs);
    return ttv::finish(argc, argv);
  }

  // Each host argument is kept whole, one after another in buffer.
  if (host_argc - 1 > maxargs - 2) return ttv::refuse_too_many(maxargs);
  std::string text;
  size_t used = 0;
  for (int i = 1; i < host_argc; ++i) {
    const size_t length = std::strlen(host_argv[i]);
    if (used + length + 1 > TTYVIEW_LINE_MAX) return ttv::refuse_long_line();
    std::memcpy(buffer + used, host_argv[i], length + 1);
    argv[(*argc)++] = buffer + used;
    used += length + 1;
    if (i > 1) text += ' ';
    text += host_argv[i];
  }
  ttyview_printf("Arguments = %s\n", text.c_str());
  return ttv::finish(argc, argv);
}

namespace {
void close_at_exit() {
  ttv::console().active = false;
  ttyview_close();
}
}  // namespace

int ttyview_console(void*, void*, int show, int, const char* title) {
  ttyview_settitle(title);
  const int opened = ttyview_init(nullptr, nullptr, show, 0);
  if (opened) {
    static const bool closes_at_exit = std::atexit(close_at_exit) == 0;
    (void)closes_at_exit;
  }
  return opened;
}
