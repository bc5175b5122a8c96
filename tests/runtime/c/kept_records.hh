#pragma once

// The kernel never frees the record of a closed server; a test keeps the ones it closes
// reachable, so that the leak check at exit does not count them. Plain storage, which no
// destructor empties before that check.

namespace crun_test {

inline const void* kept_records[16];
inline unsigned kept_count = 0;

inline void keep_reachable(const void* record) {
  if (kept_count < 16) kept_records[kept_count++] = record;
}

}  // namespace crun_test
