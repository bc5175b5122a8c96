#pragma once

#include "tevkern.h"

namespace tevtest {

// The kernel's time `milliseconds` from now (before now when negative).
inline tev_FineTime later_by(int milliseconds) {
  const tev_FineTime now = tev_FineTime_Now();
  if (milliseconds < 0) {
    const int back = -milliseconds;
    return tev_FineTime_Sub(now, {back / 1000, static_cast<tev_cardinal>(back % 1000)});
  }
  return tev_FineTime_Add(now,
                          {milliseconds / 1000, static_cast<tev_cardinal>(milliseconds % 1000)});
}

}  // namespace tevtest
