#pragma once

#include <cstddef>

namespace tevk {

// An allocation that must not fail has failed: tells why, as the memory failure action says, and
// hands the position to the memory failure consumer. Never returns.
[[noreturn]] void fail_allocation(size_t size, const char* file, int line);

}  // namespace tevk
