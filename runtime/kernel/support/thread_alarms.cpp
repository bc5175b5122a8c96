// The thread package's main loop: alarms only, each served by a thread of its own for the life of
// the process.

#include <new>
#include <system_error>
#include <thread>

#include "thread_support.hh"

namespace tevk::threads {
namespace {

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
  } catch (const std::exception& e) {
    TEV_TRACE(THREAD, "tevkt_ML_create_alarm:  couldn't spawn a new thread (errno %d)\n",
              host_code_of(e));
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

}  // namespace

tev_MainLoop threaded_loop = {nullptr,
                              nullptr,
                              nullptr,
                              nullptr,
                              nullptr,
                              nullptr,
                              tevkt_ML_create_alarm,
                              tevkt_ML_set_alarm,
                              tevkt_ML_unset_alarm};

}  // namespace tevk::threads
