#include "platform_thread.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace plat {

std::uint32_t current_thread_id() {
  return static_cast<std::uint32_t>(::gettid());
}

int last_error() {
  return errno;
}

const char* error_text(int code) {
  return std::strerror(code);
}

}  // namespace plat
