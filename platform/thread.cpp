#include "platform_thread.h"

#include <pthread.h>
#include <unistd.h>

namespace plat {
namespace {

// The number is asked for on every lock and unlock, so each thread asks the host once. A child
// process starts with the forking thread's number, and asks again.
thread_local std::uint32_t cached_id = 0;

void forget_in_child() {
  cached_id = 0;
}

}  // namespace

std::uint32_t current_thread_id() {
  if (cached_id == 0) {
    static const int forgetting = ::pthread_atfork(nullptr, nullptr, forget_in_child);
    (void)forgetting;
    cached_id = static_cast<std::uint32_t>(::gettid());
  }
  return cached_id;
}

}  // namespace plat
