#pragma once

#include <cstddef>

namespace plat {

// The host's heap. Every allocation of the kernel comes through here, so that a test can make
// the next ones fail.
void* allocate(size_t size);
void* reallocate(void* block, size_t size);
void release(void* block);

// The next `count` calls of allocate and reallocate answer nullptr (reallocate then leaves the
// block alone). Safe from any thread.
void fail_next_allocations(unsigned count);

// Lets `successes` allocations through and fails the one after them, once (a negative number
// disarms it); armed answers whether that failure is still to come. Safe from any thread.
void fail_allocation_after(long successes);
bool allocation_failure_armed();

}  // namespace plat
