#pragma once

// Scoped forms of the kernel's locking operations, for code inside the kernel.

#include <atomic>

#include "tevkern.h"
#include "trace.hh"

// The kernel's own names for the exported operations; the two are one function.
#define _tev_CreateMutex tev_CreateMutex
#define _tev_AcquireMutex tev_AcquireMutex
#define _tev_HoldMutex tev_HoldMutex
#define _tev_ReleaseMutex tev_ReleaseMutex
#define _tev_CreateCondition tev_CreateCondition
#define _tev_NotifyCondition tev_NotifyCondition
#define _tev_DestroyCondition tev_DestroyCondition
#define _tev_WaitCondition tev_WaitCondition

namespace tevk {

namespace lock_detail {

// A mutex of the default technology, which serves the kernel's one thread: a held flag.
struct DefaultMutex {
  char* name1;
  char* name2;
  bool held;
};

// True while the default technology serves and the first acquisition has traced the global
// mutexes: then, with no lock tracing, a flag set or cleared in place is all that a lock does.
extern std::atomic<bool> flags_in_place;

// The mutex as a flag to set in place, or NULL when the operation takes the full path.
inline DefaultMutex* in_place(tev_Mutex m) {
  if (!flags_in_place.load(std::memory_order_relaxed) || m == nullptr || tracing(debug_bit::LOCK))
    return nullptr;
  return reinterpret_cast<DefaultMutex*>(m);
}

void full_acquire(tev_Mutex m);
void full_release(tev_Mutex m);

}  // namespace lock_detail

// tev_AcquireMutex and tev_ReleaseMutex. They are inline because without threads every call
// takes and gives back a dozen mutexes, each of which is a flag; misuse, tracing and other
// technologies take the full path.
inline void acquire_mutex(tev_Mutex m) {
  if (lock_detail::DefaultMutex* d = lock_detail::in_place(m); d != nullptr && !d->held) {
    d->held = true;
    return;
  }
  lock_detail::full_acquire(m);
}

inline void release_mutex(tev_Mutex m) {
  if (lock_detail::DefaultMutex* d = lock_detail::in_place(m); d != nullptr && d->held) {
    d->held = false;
    return;
  }
  lock_detail::full_release(m);
}

// Holds a mutex for the scope. Any lock failure is a failed assertion.
class Locked {
 public:
  explicit Locked(tev_Mutex m) : m_(m) { acquire_mutex(m_); }
  ~Locked() {
    if (m_ != nullptr) release_mutex(m_);
  }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;

  // Returns with the mutex still held; the caller releases it.
  void pass_to_caller() { m_ = nullptr; }

 private:
  tev_Mutex m_;
};

// Gives up a mutex the caller holds for the scope, and takes it back at its end.
class Unlocked {
 public:
  explicit Unlocked(tev_Mutex m) : m_(m) { release_mutex(m_); }
  ~Unlocked() { acquire_mutex(m_); }
  Unlocked(const Unlocked&) = delete;
  Unlocked& operator=(const Unlocked&) = delete;

 private:
  tev_Mutex m_;
};

enum class Hardness : bool { soft = false, hard = true };

// Enters a mutex for the scope with failures reported on err (tev_EnterMutexWork), at the
// site of the code that declares it. Test it before relying on the mutex; exiting at the end
// of the scope reports on the same err.
class Entered {
 public:
  Entered(tev_Mutex m, Hardness hardness, tev_Error* err, const char* file = __builtin_FILE(),
          int line = __builtin_LINE())
      : m_(m), hard_(hardness == Hardness::hard), err_(err), file_(file), line_(line) {
    held_ = tev_EnterMutexWork(m_, hard_, err_, file_, line_);
  }
  ~Entered() { (void)exit(); }
  Entered(const Entered&) = delete;
  Entered& operator=(const Entered&) = delete;

  explicit operator bool() const { return held_; }

  // Exits before the end of the scope; false when the exit failed.
  bool exit() {
    if (!held_) return true;
    held_ = false;
    return tev_ExitMutexWork(m_, hard_, err_, file_, line_);
  }

  // Returns with the mutex still entered; the caller exits it.
  void pass_to_caller() { held_ = false; }

 private:
  tev_Mutex m_;
  tev_boolean hard_;
  tev_Error* err_;
  const char* file_;
  int line_;
  bool held_ = false;
};

}  // namespace tevk
