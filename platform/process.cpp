#include "platform_process.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace plat {

void write_standard_error(const char* text, size_t length) {
  while (length > 0) {
    const ssize_t written = ::write(STDERR_FILENO, text, length);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    text += written;
    length -= static_cast<size_t>(written);
  }
}

const char* environment(const char* name) {
  return std::getenv(name);
}

int process_id() {
  return static_cast<int>(::getpid());
}

void exit_process(int status) {
  std::fflush(nullptr);
  // No exit handlers: the process may be ending from inside a failing kernel operation, on any
  // thread, and static destructors must not run under other threads' feet.
  std::_Exit(status);
}

void abort_process() {
  std::raise(SIGABRT);
  // Only a handler that returned from the signal gets here.
  std::_Exit(0x7fff);
}

void sleep_milliseconds(unsigned milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void seed_random(unsigned seed) {
  std::srand(seed);
}

int next_random() {
  return std::rand();
}  // NOLINT(cert-msc30-c,cert-msc50-cpp)

int last_error() {
  return errno;
}

const char* error_text(int code) {
  return std::strerror(code);
}

}  // namespace plat
