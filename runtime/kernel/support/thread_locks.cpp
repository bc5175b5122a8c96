// The thread package's lock technology: mutexes that refuse misuse instead of deadlocking, and
// condition variables on which a notify wakes every thread waiting at that moment.

#include <atomic>
#include <cstdint>
#include <new>

#include "memory.hh"
#include "raise.hh"
#include "thread_support.hh"

namespace tevk::threads {
namespace {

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

ThreadCondition* as_condition(tev_Condition c) {
  return reinterpret_cast<ThreadCondition*>(c);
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

}  // namespace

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

tev_LockTech_s lock_tech = {tevkt_LT_mcreate,  tevkt_LT_muncons, tevkt_LT_acquire, tevkt_LT_hold,
                            tevkt_LT_release,  tevkt_LT_ccreate, tevkt_LT_cuncons, tevkt_LT_notify,
                            tevkt_LT_cdestroy, tevkt_LT_wait};

}  // namespace tevk::threads
