#pragma once

// What the parts of the thread package share: thread names for traces, the condition record
// that both the lock technology and the alarm threads wait on, and the three tables.

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <mutex>
#include <system_error>

#include "platform_thread.h"
#include "tevkern.h"
#include "trace.hh"

namespace tevk::threads {

using Clock = std::chrono::steady_clock;

// A thread's name in traces: its number as eight hexadecimal digits, formatted only when the
// trace bit was set as the operation began.
class ThreadName {
 public:
  explicit ThreadName(bool tracing) {
    if (!tracing) {
      text_ = "(unformatted thread due to timing splinter)";
      return;
    }
    owned_ = static_cast<char*>(tev_full_malloc(9, __FILE__, __LINE__));
    if (owned_ == nullptr) {
      text_ = "(insufficient memory to format thread)";
      return;
    }
    std::snprintf(owned_, 9, "%08x", static_cast<unsigned>(plat::current_thread_id()));
    text_ = owned_;
  }
  ~ThreadName() {
    if (owned_ != nullptr) tev_full_free(owned_, __FILE__, __LINE__);
  }
  ThreadName(const ThreadName&) = delete;
  ThreadName& operator=(const ThreadName&) = delete;
  const char* text() const { return text_; }

 private:
  char* owned_ = nullptr;
  const char* text_;
};

// The host's code behind a failed thread start (ENOMEM when the library ran out of memory).
inline int host_code_of(const std::exception& e) {
  if (const auto* system = dynamic_cast<const std::system_error*>(&e))
    return system->code().value();
  return ENOMEM;
}

inline bool tracing_locks() {
  return tracing(debug_bit::LOCK);
}
inline bool tracing_threads() {
  return tracing(debug_bit::THREAD);
}
inline const char* shown(const char* name) {
  return name != nullptr ? name : "";
}

// Conditions: a notify wakes every thread waiting at that moment and no later one: each waiter
// notes the notification count as it starts, while it still holds the mutex that protects the
// condition, and waits until the count has moved.
struct ThreadCondition {
  int waiters = 0;
  std::mutex state;  // guards waiters and notifications
  std::condition_variable changed;
  unsigned long notifications = 0;
  char* name1 = nullptr;
  char* name2 = nullptr;
};

// Releases os, waits for a notify of c or until the deadline (none: NULL), and takes os back.
// The caller holds os. True when the time ran out.
bool wait_released(ThreadCondition* c, std::mutex& os, const Clock::time_point* deadline);

// Wakes every thread waiting on c at this moment.
void notify_all(ThreadCondition* c);

// Milliseconds from now until an absolute due time; 0 when it has passed.
int milliseconds_until(const tev_FineTime& due);

extern tev_LockTech_s lock_tech;
extern tev_WaitTech_s wait_tech;
// As its read wait, but only the end of the stream (or a failure, or a close) makes fd ready.
void wait_for_end(int fd, int* sure, tev_FineTime* due, tev_Error* err);
extern tev_MainLoop threaded_loop;

}  // namespace tevk::threads
