#pragma once

#include <cstdint>

namespace plat {

// Wall-clock time since 1970-01-01 00:00 UTC.
struct WallTime {
  int64_t seconds;
  int32_t microseconds;  // 0 to 999999
};

// The host's time of day, moved on by everything given to advance_clock.
WallTime wall_clock();

// Moves the clock that wall_clock reads forward by `milliseconds` (a test's way to let time
// pass without waiting). Safe from any thread.
void advance_clock(int64_t milliseconds);

}  // namespace plat
