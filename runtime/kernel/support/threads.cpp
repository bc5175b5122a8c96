// The operating-system thread package: a lock technology, a wait technology that blocks the
// calling thread, an alarm-only main loop whose every alarm has a thread of its own, and the
// start of threads. Built on the standard library's threads, mutexes and condition variables.

#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "assert_format.hh"
#include "memory.hh"
#include "platform_poll.h"
#include "platform_process.h"
#include "platform_thread.h"
#include "raise.hh"
#include "tevkern.h"
#include "trace.hh"

namespace {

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
  ~ThreadName() { tev_full_free(owned_, __FILE__, __LINE__); }
  ThreadName(const ThreadName&) = delete;
  ThreadName& operator=(const ThreadName&) = delete;
  const char* text() const { return text_; }

 private:
  char* owned_ = nullptr;
  const char* text_;
};

bool tracing_locks() {
  return tevk::tracing(tevk::debug_bit::LOCK);
}
bool tracing_threads() {
  return tevk::tracing(tevk::debug_bit::THREAD);
}
const char* shown(const char* name) {
  return name != nullptr ? name : "";
}

using Clock = std::chrono::steady_clock;

// ---- Mutexes

struct ThreadMutex {
  std::mutex os;
  std::atomic<std::uint32_t> owner{0};  // the thread that took it last
  char* name1 = nullptr;
  char* name2 = nullptr;
  std::atomic<bool> held{false};

  bool held_by_me() const {
    return held.load(std::memory_order_acquire) &&
           owner.load(std::memory_order_relaxed) == plat::current_thread_id();
  }
  void mark_taken() {
    owner.store(plat::current_thread_id(), std::memory_order_relaxed);
    held.store(true, std::memory_order_release);
  }
};

ThreadMutex* as_mutex(tev_Mutex m) {
  return reinterpret_cast<ThreadMutex*>(m);
}

template <class Record>
void destroy(Record* r) {
  tev_full_free(r->name1, __FILE__, __LINE__);
  tev_full_free(r->name2, __FILE__, __LINE__);
  r->~Record();
  tev_full_free(r, __FILE__, __LINE__);
}

// Makes a record with copies of both names; NULL when memory is short.
template <class Record>
Record* make_named(const char* name1, const char* name2) {
  void* block = tev_full_malloc(sizeof(Record), __FILE__, __LINE__);
  if (block == nullptr) return nullptr;
  auto* r = new (block) Record;
  r->name1 = _tev_full_Strdup(name1, __FILE__, __LINE__);
  r->name2 = _tev_full_Strdup(name2, __FILE__, __LINE__);
  if ((name1 != nullptr && r->name1 == nullptr) || (name2 != nullptr && r->name2 == nullptr)) {
    destroy(r);
    return nullptr;
  }
  return r;
}

tev_Mutex tevkt_LT_mcreate(const char* name1, const char* name2) {
  TEV_TRACE(LOCK, "tevkt_LT_mcreate('%s','%s')\n", shown(name1), shown(name2));
  auto* m = make_named<ThreadMutex>(name1, name2);
  if (m == nullptr) return nullptr;
  TEV_TRACE(LOCK, "tevkt_LT_mcreate succeeded: %p\n", static_cast<void*>(m));
  return reinterpret_cast<tev_Mutex>(m);
}

void tevkt_LT_muncons(tev_Mutex m, char** name1, char** name2, tev_Error* err) {
  if (m == nullptr || name1 == nullptr || name2 == nullptr)
    return (void)tevk::raise(err, tevk::bad_param::bad_thread_argument);
  *name1 = as_mutex(m)->name1;
  *name2 = as_mutex(m)->name2;
  tevk::clear(err);
}

void tevkt_LT_acquire(tev_Mutex mutex, tev_Error* err) {
  const ThreadName me(tracing_locks());
  ThreadMutex* const m = as_mutex(mutex);
  if (m == nullptr) return (void)tevk::raise(err, tevk::bad_param::bad_thread_argument);
  TEV_TRACE(LOCK, "(thread %s) waiting for (mutex [%s%s])\n", me.text(), shown(m->name1),
            shown(m->name2));
  // The standard mutex would deadlock; the kernel's rule is an error.
  if (m->held_by_me()) return (void)tevk::raise(err, tev_ErrorType_bad_locks);
  m->os.lock();
  TEV_TRACE(LOCK, "(thread %s) acquired (mutex [%s%s])\n", me.text(), shown(m->name1),
            shown(m->name2));
  m->mark_taken();
  tevk::clear(err);
}

void tevkt_LT_hold(tev_Mutex mutex, tev_Error* err) {
  ThreadMutex* const m = as_mutex(mutex);
  if (m == nullptr) return (void)tevk::raise(err, tevk::bad_param::bad_thread_argument);
  if (!m->held_by_me()) return (void)tevk::raise(err, tev_ErrorType_bad_locks);
  tevk::clear(err);
}

void tevkt_LT_release(tev_Mutex mutex, tev_Error* err) {
  const ThreadName me(tracing_locks());
  ThreadMutex* const m = as_mutex(mutex);
  if (m == nullptr) return (void)tevk::raise(err, tevk::bad_param::bad_thread_argument);
  TEV_TRACE(LOCK, "(thread %s) releasing (mutex [%s%s])\n", me.text(), shown(m->name1),
            shown(m->name2));
  if (!m->held_by_me()) return (void)tevk::raise(err, tev_ErrorType_bad_locks);
  m->held.store(false, std::memory_order_release);
  m->os.unlock();
  tevk::clear(err);
}

// ---- Conditions
//
// A notify wakes every thread waiting at that moment and no later one: each waiter notes the
// notification count as it starts, while it still holds the mutex that protects the condition,
// and waits until the count has moved.

struct ThreadCondition {
  int waiters = 0;
  std::mutex state;  // guards waiters and notifications
  std::condition_variable changed;
  unsigned long notifications = 0;
  char* name1 = nullptr;
  char* name2 = nullptr;
};

ThreadCondition* as_condition(tev_Condition c) {
  return reinterpret_cast<ThreadCondition*>(c);
}

// Releases os, waits for a notify of c or until the deadline, and takes os back. The caller
// holds os. True when the time ran out.
bool wait_released(ThreadCondition* c, std::mutex& os, const Clock::time_point* deadline) {
  std::unique_lock state(c->state);
  const unsigned long seen = c->notifications;
  ++c->waiters;
  os.unlock();
  const auto notified = [&] { return c->notifications != seen; };
  bool timed_out = false;
  if (deadline == nullptr) {
    c->changed.wait(state, notified);
  } else {
    timed_out = !c->changed.wait_until(state, *deadline, notified);
  }
  --c->waiters;
  state.unlock();
  os.lock();
  return timed_out;
}

void notify_all(ThreadCondition* c) {
  {
    std::lock_guard state(c->state);
    if (c->waiters == 0) return;
    ++c->notifications;
  }
  c->changed.notify_all();
}

tev_Condition tevkt_LT_ccreate(const char* name1, const char* name2) {
  TEV_TRACE(LOCK, "tevkt_LT_ccreate called\n");
  auto* c = make_named<ThreadCondition>(name1, name2);
  if (c == nullptr) return nullptr;
  TEV_TRACE(LOCK, "tevkt_LT_ccreate succeeded: %p\n", static_cast<void*>(c));
  return reinterpret_cast<tev_Condition>(c);
}

void tevkt_LT_cuncons(tev_Condition c, char** name1, char** name2, tev_Error* err) {
  if (c == nullptr || name1 == nullptr || name2 == nullptr)
    return (void)tevk::raise(err, tevk::bad_param::bad_thread_argument);
  *name1 = as_condition(c)->name1;
  *name2 = as_condition(c)->name2;
  tevk::clear(err);
}

void tevkt_LT_notify(tev_Condition condition, tev_Error* err) {
  const ThreadName me(tracing_locks());
  ThreadCondition* const c = as_condition(condition);
  TEV_TRACE(LOCK, "(thread %s) notifying (condition [%s%s])\n", me.text(),
            c != nullptr ? shown(c->name1) : "", c != nullptr ? shown(c->name2) : "");
  if (c == nullptr) return (void)tevk::raise(err, tevk::bad_param::bad_thread_argument);
  notify_all(c);
  tevk::clear(err);
}

void tevkt_LT_cdestroy(tev_Condition condition, tev_Error* err) {
  TEV_TRACE(LOCK, "tevkt_LT_cdestroy called: (condition = %p)\n", static_cast<void*>(condition));
  if (condition == nullptr) return (void)tevk::raise(err, tevk::bad_param::bad_thread_argument);
  destroy(as_condition(condition));
  tevk::clear(err);
}

void tevkt_LT_wait(tev_Condition condition, tev_Mutex mutex, tev_Mutex mutex2, tev_Error* err) {
  const ThreadName me(tracing_locks());
  ThreadCondition* const c = as_condition(condition);
  ThreadMutex* const m = as_mutex(mutex);
  ThreadMutex* const m2 = as_mutex(mutex2);
  if (c == nullptr || m == nullptr || m2 == nullptr)
    return (void)tevk::raise(err, tevk::bad_param::bad_thread_argument);
  if (!m->held_by_me()) return (void)tevk::raise(err, tev_ErrorType_bad_locks);
  const bool two = m2 != m;
  if (two) {
    if (!m2->held_by_me()) return (void)tevk::raise(err, tev_ErrorType_bad_locks);
    TEV_TRACE(LOCK, "(thread %s) unlocking 2nd mutex [%s%s] for condition [%s%s]\n", me.text(),
              shown(m2->name1), shown(m2->name2), shown(c->name1), shown(c->name2));
    m2->held.store(false, std::memory_order_release);
    m2->os.unlock();
  }
  TEV_TRACE(LOCK, "(thread %s) waiting on (condition [%s%s]) wrt mutex [%s%s]\n", me.text(),
            shown(c->name1), shown(c->name2), shown(m->name1), shown(m->name2));
  m->held.store(false, std::memory_order_release);
  (void)wait_released(c, m->os, nullptr);
  if (!two) {
    m->mark_taken();
    TEV_TRACE(LOCK, "(thread %s) resumed from wait on cond [%s%s] wrt mutex[%s%s]\n", me.text(),
              shown(c->name1), shown(c->name2), shown(m->name1), shown(m->name2));
    return tevk::clear(err);
  }
  // Both are taken back in the order m2, then m, whatever order the caller took them in.
  m->os.unlock();
  TEV_TRACE(LOCK, "(thread %s) resuming from wait on cond [%s%s], relocking mutex[%s%s]\n",
            me.text(), shown(c->name1), shown(c->name2), shown(m2->name1), shown(m2->name2));
  m2->os.lock();
  TEV_TRACE(LOCK, "(thread %s) resuming from wait on cond [%s%s], relocking mutex[%s%s]\n",
            me.text(), shown(c->name1), shown(c->name2), shown(m->name1), shown(m->name2));
  m->os.lock();
  m2->mark_taken();
  m->mark_taken();
  TEV_TRACE(LOCK, "(thread %s) resumed from wait on cond [%s%s] wrt mutexes [%s%s] and [%s%s]\n",
            me.text(), shown(c->name1), shown(c->name2), shown(m->name1), shown(m->name2),
            shown(m2->name1), shown(m2->name2));
  tevk::clear(err);
}

tev_LockTech_s lock_tech = {tevkt_LT_mcreate,  tevkt_LT_muncons, tevkt_LT_acquire, tevkt_LT_hold,
                            tevkt_LT_release,  tevkt_LT_ccreate, tevkt_LT_cuncons, tevkt_LT_notify,
                            tevkt_LT_cdestroy, tevkt_LT_wait};

// ---- Waits

// Milliseconds from now until an absolute due time; 0 when it has passed.
int milliseconds_until(const tev_FineTime& due) {
  const tev_FineTime now = tev_FineTime_Now();
  if (tev_FineTime_Cmp(due, now) <= 0) return 0;
  const tev_FineTime left = tev_FineTime_Sub(due, now);
  const long long ms =
      static_cast<long long>(left.seconds) * 1000 + tev_rescale(left.ticks, tev_FineTimeRate, 1000);
  return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}

void blocking_wait(bool for_write, int fd, int* sure, tev_FineTime* due, tev_Error* err) {
  const ThreadName me(tracing_locks());
  const char* const op = for_write ? "tevkt_WT_write_wait" : "tevkt_WT_read_wait";
  TEV_TRACE(LOCK, "%s(%d, thr=%s) entered.\n", op, fd, me.text());
  const plat::WaitOutcome got =
      plat::wait_socket(fd, for_write, due != nullptr ? milliseconds_until(*due) : -1);
  switch (got.result) {
    case plat::WaitResult::ready:
      *sure = 1;
      TEV_TRACE(LOCK, "%s(%d, thr=%s) got %s=%s && exn=%s.\n", op, fd, me.text(),
                for_write ? "output" : "input", got.in_direction ? "T" : "F",
                got.exception ? "T" : "F");
      return tevk::clear(err);
    case plat::WaitResult::timed_out:
      *sure = 0;
      TEV_TRACE(LOCK, "%s(%d, thr=%s) timed out.\n", op, fd, me.text());
      return tevk::clear(err);
    case plat::WaitResult::interrupted: {
      *sure = 0;
      TEV_TRACE(LOCK, "%s(%d, thr=%s) interrupted.\n", op, fd, me.text());
      tev_ErrorMembers none{};
      none.interrupted.set = 0;
      return (void)tevk::raise(err, tev_ErrorType_interrupted, none);
    }
    case plat::WaitResult::closed:
      // The reader or writer finds the end of the stream.
      *sure = 1;
      TEV_TRACE(LOCK, "%s(%d, thr=%s) assuming FD closed.\n", op, fd, me.text());
      return tevk::clear(err);
    case plat::WaitResult::failed:
      break;
  }
  if (for_write) {
    tevk::assert_formatted(false, __FILE__, __LINE__,
                           "tevkt_WT_write_wait(%d):select failed, errno=%d=%s", fd, got.code,
                           plat::error_text(got.code));
  } else {
    tevk::assert_formatted(false, __FILE__, __LINE__,
                           "tevkt_WT_read_wait(%d) got select failure, errno=%d=%s", fd, got.code,
                           plat::error_text(got.code));
  }
}

void tevkt_WT_read_wait(int fd, int* sure, tev_FineTime* due, tev_Error* err) {
  blocking_wait(false, fd, sure, due, err);
}

void tevkt_WT_write_wait(int fd, int* sure, tev_FineTime* due, tev_Error* err) {
  blocking_wait(true, fd, sure, due, err);
}

tev_WaitTech_s wait_tech = {tevkt_WT_read_wait, tevkt_WT_write_wait};

// ---- Alarms, each served by a thread of its own

struct ThreadAlarm {
  std::mutex os;
  ThreadCondition condition;
  tev_FineTime due{0, 0};  // seconds 0: not set
  tev_AlarmProc proc = nullptr;
  void* rock = nullptr;
};

ThreadAlarm* as_alarm(tev_Alarm a) {
  return reinterpret_cast<ThreadAlarm*>(a);
}

Clock::time_point deadline_in(int milliseconds) {
  return Clock::now() + std::chrono::milliseconds(milliseconds);
}

[[noreturn]] void tevkt_ML_run_alarm(ThreadAlarm* a) {
  {
    const ThreadName me(tracing_threads());
    TEV_TRACE(THREAD, "tevkt_ML_run_alarm(%p): started on thread %s.\n", static_cast<void*>(a),
              me.text());
  }
  a->os.lock();
  TEV_TRACE(THREAD, "tevkt_ML_run_alarm(%p): mutex locked.\n", static_cast<void*>(a));
  for (;;) {
    if (a->due.seconds == 0) {
      TEV_TRACE(THREAD, "tevkt_ML_run_alarm(%p): waiting for alarm to be set.\n",
                static_cast<void*>(a));
      (void)wait_released(&a->condition, a->os, nullptr);
      continue;
    }
    const int left = milliseconds_until(a->due);
    bool fire = left == 0;
    if (!fire) {
      TEV_TRACE(THREAD, "tevkt_ML_run_alarm(%p): waiting for (%ld) milliseconds.\n",
                static_cast<void*>(a), static_cast<long>(left));
      const Clock::time_point deadline = deadline_in(left);
      fire = wait_released(&a->condition, a->os, &deadline);
    }
    if (!fire) {
      TEV_TRACE(THREAD, "tevkt_ML_run_alarm(%p): woken early; rethinking.\n",
                static_cast<void*>(a));
      continue;
    }
    a->due.seconds = 0;
    const tev_AlarmProc proc = a->proc;
    void* const rock = a->rock;
    a->os.unlock();
    {
      const ThreadName me(tracing_threads());
      TEV_TRACE(THREAD, "tevkt_ML_run_alarm(%p): firing! (in thread %s)\n", static_cast<void*>(a),
                me.text());
    }
    if (proc != nullptr) proc(rock);
    a->os.lock();
    const ThreadName me(tracing_threads());
    TEV_TRACE(THREAD, "tevkt_ML_run_alarm(%p): mutex re-locked, by thread %s.\n",
              static_cast<void*>(a), me.text());
  }
}

tev_Alarm tevkt_ML_create_alarm() {
  void* block = tev_full_malloc(sizeof(ThreadAlarm), __FILE__, __LINE__);
  if (block == nullptr) {
    TEV_TRACE(THREAD, "tevkt_ML_create_alarm:  can't allocate space for alarm\n");
    return nullptr;
  }
  auto* a = new (block) ThreadAlarm;
  try {
    std::thread(tevkt_ML_run_alarm, a).detach();
  } catch (const std::system_error& e) {
    TEV_TRACE(THREAD, "tevkt_ML_create_alarm:  couldn't spawn a new thread (errno %d)\n",
              e.code().value());
    a->~ThreadAlarm();
    tev_full_free(a, __FILE__, __LINE__);
    return nullptr;
  }
  TEV_TRACE(THREAD, "tevkt_ML_create_alarm:  new alarm %p\n", static_cast<void*>(a));
  return reinterpret_cast<tev_Alarm>(a);
}

void tevkt_ML_set_alarm(tev_Alarm alarm, tev_FineTime due, tev_AlarmProc proc, void* rock) {
  ThreadAlarm* const a = as_alarm(alarm);
  const ThreadName me(tracing_threads());
  TEV_TRACE(THREAD, "tevkt_ML_set_alarm(%p): called by thread %s.\n", static_cast<void*>(a),
            me.text());
  {
    std::lock_guard lock(a->os);
    TEV_TRACE(THREAD, "tevkt_ML_set_alarm(%p): mutex locked by thread %s\n", static_cast<void*>(a),
              me.text());
    a->due = due;
    a->proc = proc;
    a->rock = rock;
    notify_all(&a->condition);
  }
  TEV_TRACE(THREAD, "tevkt_ML_set_alarm(%p): signalled and unlocked by thread %s.\n",
            static_cast<void*>(a), me.text());
}

void tevkt_ML_unset_alarm(tev_Alarm alarm) {
  ThreadAlarm* const a = as_alarm(alarm);
  const ThreadName me(tracing_threads());
  TEV_TRACE(THREAD, "tevkt_ML_unset_alarm(%p): called by thread %s.\n", static_cast<void*>(a),
            me.text());
  {
    std::lock_guard lock(a->os);
    TEV_TRACE(THREAD, "tevkt_ML_unset_alarm(%p): mutex locked by thread %s.\n",
              static_cast<void*>(a), me.text());
    a->due.seconds = 0;
    notify_all(&a->condition);
  }
  TEV_TRACE(THREAD, "tevkt_ML_unset_alarm(%p): cond. signalled and mutex unlocked by thread %s.\n",
            static_cast<void*>(a), me.text());
}

tev_MainLoop threaded_loop = {nullptr,
                              nullptr,
                              nullptr,
                              nullptr,
                              nullptr,
                              nullptr,
                              tevkt_ML_create_alarm,
                              tevkt_ML_set_alarm,
                              tevkt_ML_unset_alarm};

// ---- Threads

struct Start {
  tev_ThreadProc proc;
  void* arg;
};

void run_function(Start* start) {
  {
    const ThreadName me(tracing_threads());
    TEV_TRACE(THREAD, "run_function(fn = %p, arg = %p, thr = %s) starting.\n",
              reinterpret_cast<void*>(start->proc), start->arg, me.text());
  }
  start->proc(start->arg);
  {
    const ThreadName me(tracing_threads());
    TEV_TRACE(THREAD, "run_function(fn = %p, arg = %p, thr = %s) finishing.\n",
              reinterpret_cast<void*>(start->proc), start->arg, me.text());
  }
  tev_full_free(start, __FILE__, __LINE__);
}

std::atomic<bool> threading_initialized = false;

}  // namespace

TEV_BEGIN_DECLS

TEV_EXPORT tev_boolean tev_InitializeOSThreading(tev_Error* err) {
  if (threading_initialized.load()) {
    tevk::clear(err);
    return true;
  }
  tev_SetWaitTech(&wait_tech);
  tev_SetLockTech(&lock_tech, err);
  if (TEV_ERRNOK(*err)) {
    tev_FreeErrp(err);
    return false;
  }
  tev_SetMainLoop(&threaded_loop);
  threading_initialized.store(true);
  return true;
}

TEV_EXPORT tev_boolean tev_OSForkNewThread(tev_ThreadProc proc, void* arg, tev_Error* err) {
  auto* start = static_cast<Start*>(tev_full_MallocE(sizeof(Start), err, __FILE__, __LINE__));
  if (start == nullptr) return false;
  *start = {proc, arg};
  try {
    std::thread thread(run_function, start);
    TEV_TRACE(THREAD, "tev_OSForkNewThread(%p, %p) = %lx\n", reinterpret_cast<void*>(proc), arg,
              static_cast<unsigned long>(thread.native_handle()));
    thread.detach();
  } catch (const std::system_error& e) {
    TEV_TRACE(THREAD, "OS-fork(%p, %p) returns error code %d\n", reinterpret_cast<void*>(proc), arg,
              e.code().value());
    tev_full_free(start, __FILE__, __LINE__);
    return tevk::raise(err, tevk::internal::thread_start_failed);
  }
  tevk::clear(err);
  return true;
}

TEV_EXPORT int _tev_ReportLastError(const char* file, int line) {
  const int code = plat::last_error();
  TEV_TRACE(THREAD, "GetLastError() = 0x%x in %s, line %d\n", static_cast<unsigned>(code), file,
            line);
  return code;
}

TEV_END_DECLS
