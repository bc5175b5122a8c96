/*
 * Reads the host's time of day and adds one shared atomic offset to it.
 */
#include "platform_clock.h"

#include <sys/time.h>

#include <atomic>

namespace plat {
namespace {

std::atomic<int64_t> offset_us{0};

}  // namespace

WallTime wall_clock() {
  timeval now{};
  gettimeofday(&now, nullptr);
  const int64_t us = int64_t{now.tv_sec} * 1000000 + now.tv_usec + offset_us.load();
  // A sum of 1500000 us gives 1 second and 500000 microseconds.
  return {us / 1000000, static_cast<int32_t>(us % 1000000)};
}

void advance_clock(int64_t milliseconds) {
  offset_us.fetch_add(milliseconds * 1000);
}

}  // namespace plat
