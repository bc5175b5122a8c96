/*
 * Identifies a thread by the Linux kernel's id, not its pthread handle.
 */
#include "platform_thread.h"

#include <unistd.h>

namespace plat {

std::uint32_t current_thread_id() {
  return static_cast<std::uint32_t>(::gettid());
}

}  // namespace plat
