#include "platform_alloc.h"

#include <atomic>
#include <cstdlib>

namespace plat {
namespace {

// Set for good once a test asks for failures, so that every other allocation makes one load.
std::atomic<bool> failures_asked{false};
std::atomic<unsigned> failures_pending{0};
// Allocations to let through before the one that fails; negative while none is armed.
std::atomic<long> successes_before_failure{-1};

// Takes one pending failure, if there is one.
bool should_fail() {
  if (!failures_asked.load(std::memory_order_relaxed)) [[likely]]
    return false;
  unsigned pending = failures_pending.load(std::memory_order_relaxed);
  while (pending > 0) {
    if (failures_pending.compare_exchange_weak(pending, pending - 1)) return true;
  }
  long before = successes_before_failure.load(std::memory_order_relaxed);
  while (before >= 0) {
    if (successes_before_failure.compare_exchange_weak(before, before - 1)) return before == 0;
  }
  return false;
}

}  // namespace

void* allocate(size_t size) {
  if (should_fail()) return nullptr;
  // A request for zero bytes still gives a distinct block, as callers store the result.
  return std::malloc(size == 0 ? 1 : size);
}

void* reallocate(void* block, size_t size) {
  if (should_fail()) return nullptr;
  return std::realloc(block, size == 0 ? 1 : size);
}

void release(void* block) {
  std::free(block);
}

void fail_next_allocations(unsigned count) {
  failures_pending.store(count);
  failures_asked.store(true);
}

void fail_allocation_after(long successes) {
  successes_before_failure.store(successes < 0 ? -1 : successes);
  failures_asked.store(true);
}

bool allocation_failure_armed() {
  return successes_before_failure.load() >= 0;
}

}  // namespace plat
