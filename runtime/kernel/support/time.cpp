// Kernel time: seconds and milliseconds, and its arithmetic.

#include <cmath>

#include "platform_clock.h"
#include "tevkern_time.h"

extern "C" {

const tev_cardinal tev_FineTimeRate = 1000;

tev_FineTime tev_FineTime_Now(void) {
  const plat::WallTime now = plat::wall_clock();
  return {static_cast<tev_integer>(now.seconds),
          static_cast<tev_cardinal>(now.microseconds / 1000)};
}

tev_CoarseTime tev_CoarseTime_Now(void) {
  return static_cast<tev_CoarseTime>(plat::wall_clock().seconds);
}

tev_FineTime tev_FineTime_Add(tev_FineTime a, tev_FineTime b) {
  tev_FineTime sum{a.seconds + b.seconds, a.ticks + b.ticks};
  if (sum.ticks >= tev_FineTimeRate) {
    sum.ticks -= tev_FineTimeRate;
    sum.seconds += 1;
  }
  return sum;
}

tev_FineTime tev_FineTime_Sub(tev_FineTime a, tev_FineTime b) {
  tev_FineTime difference{a.seconds - b.seconds, a.ticks - b.ticks};
  if (a.ticks < b.ticks) {
    difference.ticks += tev_FineTimeRate;
    difference.seconds -= 1;
  }
  return difference;
}

tev_FineTime tev_FineTime_Mul(tev_FineTime a, float x) {
  const double seconds = static_cast<double>(a.ticks) / tev_FineTimeRate + a.seconds;
  return tev_FineTime_FromDouble(seconds * x);
}

tev_FineTime tev_FineTime_FromDouble(double seconds) {
  const double ticks = seconds * tev_FineTimeRate;
  const double whole = std::floor(ticks / tev_FineTimeRate);
  // Rounding can leave the remainder a hair below 0; it truncates to 0 ticks.
  const double rest = std::trunc(ticks - whole * tev_FineTimeRate);
  return {static_cast<tev_integer>(whole), rest > 0 ? static_cast<tev_cardinal>(rest) : 0u};
}

int tev_FineTime_Cmp(tev_FineTime a, tev_FineTime b) {
  if (a.seconds != b.seconds) return a.seconds < b.seconds ? -1 : 1;
  if (a.ticks != b.ticks) return a.ticks < b.ticks ? -1 : 1;
  return 0;
}

tev_cardinal tev_rescale(tev_cardinal x, tev_cardinal from, tev_cardinal to) {
  if (from == to) return x;
  constexpr double two_to_32 = 4294967296.0;
  const double scaled = std::floor(x * (to ? static_cast<double>(to) : two_to_32) /
                                   (from ? static_cast<double>(from) : two_to_32));
  // A result past 32 bits is clamped rather than wrapped.
  return scaled >= two_to_32 ? 0xFFFFFFFFu : static_cast<tev_cardinal>(scaled);
}

}  // extern "C"
