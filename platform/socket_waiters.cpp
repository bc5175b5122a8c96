#include "socket_waiters.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <unordered_map>

namespace plat::waiters {
namespace {

struct Slot {
  int waiters = 0;
  bool closing = false;
};

struct Registry {
  std::mutex mutex;
  std::condition_variable left;
  std::unordered_map<int, Slot> slots;
};

Registry& registry() {
  static Registry* instance = new Registry;  // outlives every thread, even detached ones
  return *instance;
}

}  // namespace

Entry enter(int fd) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  try {
    Slot& slot = r.slots[fd];
    if (slot.closing) return Entry::closing;
    ++slot.waiters;
    return Entry::counted;
  } catch (const std::bad_alloc&) {
    return Entry::uncounted;
  }
}

bool leave(int fd) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  auto it = r.slots.find(fd);
  if (it == r.slots.end()) return true;
  const bool closed = it->second.closing;
  if (--it->second.waiters == 0) {
    if (!closed) r.slots.erase(it);
    r.left.notify_all();
  }
  return closed;
}

void close_out(int fd, void (*wake)(int fd)) {
  Registry& r = registry();
  std::unique_lock lock(r.mutex);
  auto it = r.slots.find(fd);
  const bool waited_on = it != r.slots.end() && it->second.waiters > 0;
  if (waited_on) it->second.closing = true;
  lock.unlock();
  // Each of our shared libraries links a copy of this layer, so a waiter may be counted in
  // another copy's registry: every close wakes, whether this registry knows of waiters or not.
  wake(fd);
  if (!waited_on) return;
  lock.lock();
  // A woken waiter leaves at once; the bound only keeps a host that failed to wake it from
  // holding the closer for ever.
  r.left.wait_for(lock, std::chrono::seconds(2), [&] {
    auto slot = r.slots.find(fd);
    return slot == r.slots.end() || slot->second.waiters == 0;
  });
}

void forget(int fd) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  r.slots.erase(fd);
}

}  // namespace plat::waiters
