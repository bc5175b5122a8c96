// The lock technology and the kernel's locking operations on top of it. The default
// technology is for the kernel's one thread: it keeps a held flag per mutex, so that misuse
// shows as an error instead of passing unseen.

#include <atomic>
#include <cstring>

#include "locks.hh"
#include "memory.hh"
#include "raise.hh"
#include "tevkern.h"
#include "trace.hh"

namespace {

using tevk::lock_detail::DefaultMutex;

DefaultMutex* as_default(tev_Mutex m) {
  return reinterpret_cast<DefaultMutex*>(m);
}

tev_Mutex default_mcreate(const char* name1, const char* name2) {
  auto* m = static_cast<DefaultMutex*>(tev_full_malloc(sizeof(DefaultMutex), __FILE__, __LINE__));
  if (m == nullptr) return nullptr;
  m->name1 = _tev_full_Strdup(name1, __FILE__, __LINE__);
  m->name2 = _tev_full_Strdup(name2, __FILE__, __LINE__);
  if ((name1 != nullptr && m->name1 == nullptr) || (name2 != nullptr && m->name2 == nullptr)) {
    tev_full_free(m->name1, __FILE__, __LINE__);
    tev_full_free(m->name2, __FILE__, __LINE__);
    tev_full_free(m, __FILE__, __LINE__);
    return nullptr;
  }
  m->held = false;
  return reinterpret_cast<tev_Mutex>(m);
}

void default_muncons(tev_Mutex m, char** name1, char** name2, tev_Error* err) {
  if (m == nullptr) return (void)tevk::raise(err, tevk::bad_param::nil_lock);
  *name1 = as_default(m)->name1;
  *name2 = as_default(m)->name2;
  TEV_CLER(*err);
}

void default_acquire(tev_Mutex m, tev_Error* err) {
  if (m == nullptr) return (void)tevk::raise(err, tevk::bad_param::nil_lock);
  if (as_default(m)->held) return (void)tevk::raise(err, tev_ErrorType_bad_locks);
  as_default(m)->held = true;
  TEV_CLER(*err);
}

void default_hold(tev_Mutex m, tev_Error* err) {
  if (m == nullptr) return (void)tevk::raise(err, tevk::bad_param::nil_lock);
  if (!as_default(m)->held) return (void)tevk::raise(err, tev_ErrorType_bad_locks);
  TEV_CLER(*err);
}

void default_release(tev_Mutex m, tev_Error* err) {
  if (m == nullptr) return (void)tevk::raise(err, tevk::bad_param::nil_lock);
  if (!as_default(m)->held) return (void)tevk::raise(err, tev_ErrorType_bad_locks);
  as_default(m)->held = false;
  TEV_CLER(*err);
}

tev_LockTech_s default_tech = {default_mcreate, default_muncons, default_acquire, default_hold,
                               default_release, nullptr,         nullptr,         nullptr,
                               nullptr,         nullptr};

char global_name[] = "global ";
char smu_name[] = "smu", otmu_name[] = "otmu", cmu_name[] = "cmu", prmu_name[] = "prmu",
     trmu_name[] = "trmu", gcmu_name[] = "gcmu", daimu_name[] = "daimu";

// The global mutexes before a technology is installed: the single-threaded kernel needs no
// set-up.
DefaultMutex static_globals[] = {
    {global_name, smu_name, false},   {global_name, otmu_name, false},
    {global_name, cmu_name, false},   {global_name, prmu_name, false},
    {global_name, trmu_name, false},  {global_name, gcmu_name, false},
    {global_name, daimu_name, false},
};

tev_Mutex static_global(int i) {
  return reinterpret_cast<tev_Mutex>(&static_globals[i]);
}

tev_LockTech tech = &default_tech;

// Bookkeeping that only matters before threads start.
std::atomic<bool> lt_phase = false;
std::atomic<bool> cells_traced = false;

// How many of the global mutexes are held. Before any other mutex is made (lt_phase) they are
// the only ones, so this says whether a technology may still be installed.
int globals_held() {
  int held = 0;
  for (const DefaultMutex& m : static_globals) held += m.held ? 1 : 0;
  return held;
}

struct Names {
  const char* first;
  const char* second;
};

Names mutex_names(tev_Mutex m) {
  char* first = nullptr;
  char* second = nullptr;
  tev_Error e = TEV_INIT_NO_ERR;
  tech->lt_muncons(m, &first, &second, &e);
  if (TEV_ERRNOK(e)) {
    tev_FreeErrp(&e);
    return {"?", "?"};
  }
  return {first != nullptr ? first : "", second != nullptr ? second : ""};
}

// The first acquisition traces where the global mutexes are; from then on the default
// technology's flags may be set in place.
void trace_cells_once() {
  // Read first: an exchange on every acquisition would make the threads contend for the flag.
  if (cells_traced.load(std::memory_order_relaxed) ||
      cells_traced.exchange(true, std::memory_order_relaxed))
    return;
  if (tech == &default_tech)
    tevk::lock_detail::flags_in_place.store(true, std::memory_order_relaxed);
  TEV_TRACE(LOCK, "tev_smu = %p\n", static_cast<void*>(tev_smu));
  TEV_TRACE(LOCK, "tev_otmu = %p\n", static_cast<void*>(tev_otmu));
  TEV_TRACE(LOCK, "tev_cmu = %p\n", static_cast<void*>(tev_cmu));
  TEV_TRACE(LOCK, "tev_prmu = %p\n", static_cast<void*>(tev_prmu));
  TEV_TRACE(LOCK, "tev_trmu = %p\n", static_cast<void*>(tev_trmu));
  TEV_TRACE(LOCK, "tev_gcmu = %p\n", static_cast<void*>(tev_gcmu));
  TEV_TRACE(LOCK, "tev_daimu = %p\n", static_cast<void*>(tev_daimu));
}

void trace_mutex(const char* operation, tev_Mutex m) {
  if (!tevk::tracing(tevk::debug_bit::LOCK)) return;
  const Names n = mutex_names(m);
  tevk::trace("%s:  %p (%s%s)\n", operation, static_cast<void*>(m), n.first, n.second);
}

// The kernel's report of a failed enter or exit: hard failures are broken locks; soft ones
// keep misuse as bad_locks and turn the rest into internal errors.
void report_lock_failure(const tev_Error& failure, bool hard, tev_Error* err, const char* file,
                         int line) {
  if (hard) {
    tevk::raise(err, tev_ErrorType_broken_locks, file, line);
  } else if (failure.type == tev_ErrorType_bad_locks) {
    tevk::raise(err, tev_ErrorType_bad_locks, file, line);
  } else if (failure.type == tev_ErrorType_bad_param) {
    tevk::raise(err, tevk::internal::lock_misused, file, line);
  } else {
    tevk::raise(err, tevk::internal::lock_failed, file, line);
  }
}

// A name part may be NULL, which printf need not accept.
const char* or_null(const char* name) {
  return name != nullptr ? name : "(null)";
}

void note_condition_use() {
  lt_phase.store(true, std::memory_order_relaxed);
}

}  // namespace

extern "C" {

TEV_EXPORT tev_Mutex tev_smu = static_global(0);
TEV_EXPORT tev_Mutex tev_otmu = static_global(1);
TEV_EXPORT tev_Mutex tev_cmu = static_global(2);
TEV_EXPORT tev_Mutex tev_prmu = static_global(3);
TEV_EXPORT tev_Mutex tev_trmu = static_global(4);
TEV_EXPORT tev_Mutex tev_gcmu = static_global(5);
TEV_EXPORT tev_Mutex tev_daimu = static_global(6);
TEV_EXPORT tev_Condition _tev_connHandoffChg = nullptr;

TEV_EXPORT tev_Mutex tev_CreateMutex(const char* name1, const char* name2) {
  _tev_AutoSetDebugLevel();
  lt_phase.store(true, std::memory_order_relaxed);
  TEV_TRACE(LOCK, "_tev_CreateMutex:  %s, %s\n", or_null(name1), or_null(name2));
  tev_Mutex m = tech->lt_mcreate(name1, name2);
  TEV_TRACE(LOCK, "_tev_CreateMutex:  => %p\n", static_cast<void*>(m));
  return m;
}

}  // extern "C"

namespace tevk::lock_detail {

std::atomic<bool> flags_in_place = false;

void full_acquire(tev_Mutex m) {
  _tev_AutoSetDebugLevel();
  trace_mutex("_tev_AcquireMutex", m);
  trace_cells_once();
  tev_Error e = TEV_INIT_NO_ERR;
  tech->lt_acquire(m, &e);
  if (TEV_ERRNOK(e)) TEV_MUST_BE_SUCCESS(e);
}

void full_release(tev_Mutex m) {
  trace_mutex("_tev_ReleaseMutex", m);
  tev_Error e = TEV_INIT_NO_ERR;
  tech->lt_release(m, &e);
  if (TEV_ERRNOK(e)) TEV_MUST_BE_SUCCESS(e);
}

}  // namespace tevk::lock_detail

extern "C" {

TEV_EXPORT void tev_AcquireMutex(tev_Mutex m) {
  tevk::acquire_mutex(m);
}

TEV_EXPORT void tev_HoldMutex(tev_Mutex m) {
  trace_mutex("_tev_HoldMutex", m);
  tev_Error e = TEV_INIT_NO_ERR;
  tech->lt_hold(m, &e);
  TEV_MUST_BE_SUCCESS(e);
}

TEV_EXPORT void tev_ReleaseMutex(tev_Mutex m) {
  tevk::release_mutex(m);
}

TEV_EXPORT tev_boolean tev_EnterMutexWork(tev_Mutex m, tev_boolean hard, tev_Error* err,
                                          const char* file, int line) {
  _tev_AutoSetDebugLevel();
  if (tevk::tracing(tevk::debug_bit::LOCK)) {
    const Names n = mutex_names(m);
    tevk::trace("tev_EnterMutex(%s, %s:%d):  %p (%s%s)\n", hard ? "hard" : "soft", file, line,
                static_cast<void*>(m), n.first, n.second);
  }
  trace_cells_once();
  tev_Error e = TEV_INIT_NO_ERR;
  tech->lt_acquire(m, &e);
  if (!TEV_ERRNOK(e)) {
    if (!hard) TEV_CLER(*err);
    return true;
  }
  report_lock_failure(e, hard, err, file, line);
  tev_FreeErrp(&e);
  return false;
}

TEV_EXPORT tev_boolean tev_ExitMutexWork(tev_Mutex m, tev_boolean hard, tev_Error* err,
                                         const char* file, int line) {
  if (tevk::tracing(tevk::debug_bit::LOCK)) {
    const Names n = mutex_names(m);
    tevk::trace("tev_ExitMutex(%s:%d):  %p (%s%s)\n", file, line, static_cast<void*>(m), n.first,
                n.second);
  }
  tev_Error e = TEV_INIT_NO_ERR;
  tech->lt_release(m, &e);
  if (!TEV_ERRNOK(e)) return true;
  report_lock_failure(e, hard, err, file, line);
  tev_FreeErrp(&e);
  return false;
}

TEV_EXPORT tev_boolean tev_CanCondition(void) {
  return tech->lt_ccreate != nullptr;
}

TEV_EXPORT tev_Condition tev_CreateCondition(const char* name1, const char* name2, tev_Error* err) {
  note_condition_use();
  if (tech->lt_ccreate == nullptr) return tevk::raise(err, tev_ErrorType_CantCondition), nullptr;
  TEV_CLER(*err);
  TEV_TRACE(LOCK, "_tev_CreateCondition:  %s, %s\n", or_null(name1), or_null(name2));
  tev_Condition c = tech->lt_ccreate(name1, name2);
  TEV_TRACE(LOCK, "_tev_CreateCondition:  => %p\n", static_cast<void*>(c));
  return c;
}

TEV_EXPORT tev_boolean tev_CondNotify(tev_Condition c, tev_Error* err) {
  note_condition_use();
  if (tech->lt_notify == nullptr) return tevk::raise(err, tev_ErrorType_broken_locks);
  TEV_TRACE(LOCK, "tev_CondNotify:  %p\n", static_cast<void*>(c));
  tev_Error e = TEV_INIT_NO_ERR;
  tech->lt_notify(c, &e);
  if (!TEV_ERRNOK(e)) return true;
  tev_FreeErrp(&e);
  return tevk::raise(err, tev_ErrorType_broken_locks);
}

TEV_EXPORT tev_boolean tev_CMWait2(tev_Condition c, tev_Mutex m, tev_Mutex m2, tev_Error* err) {
  note_condition_use();
  if (tech->lt_wait == nullptr) return tevk::raise(err, tev_ErrorType_broken_locks);
  TEV_TRACE(LOCK, "tev_CMWait:  c = %p, m = %p\n", static_cast<void*>(c), static_cast<void*>(m));
  tev_Error e = TEV_INIT_NO_ERR;
  tech->lt_wait(c, m, m2, &e);
  if (!TEV_ERRNOK(e)) return true;
  tev_FreeErrp(&e);
  return tevk::raise(err, tev_ErrorType_broken_locks);
}

TEV_EXPORT tev_Error tev_NotifyCondition(tev_Condition c) {
  note_condition_use();
  tev_Error e = TEV_INIT_NO_ERR;
  if (tech->lt_notify == nullptr) return tevk::raise(&e, tev_ErrorType_CantCondition), e;
  TEV_TRACE(LOCK, "_tev_NotifyCondition:  %p\n", static_cast<void*>(c));
  tech->lt_notify(c, &e);
  return e;
}

TEV_EXPORT tev_Error tev_DestroyCondition(tev_Condition c) {
  note_condition_use();
  tev_Error e = TEV_INIT_NO_ERR;
  if (tech->lt_cdestroy == nullptr) return tevk::raise(&e, tev_ErrorType_CantCondition), e;
  TEV_TRACE(LOCK, "_tev_DestroyCondition:  %p\n", static_cast<void*>(c));
  tech->lt_cdestroy(c, &e);
  return e;
}

TEV_EXPORT tev_Error tev_WaitCondition(tev_Condition c, tev_Mutex m) {
  note_condition_use();
  tev_Error e = TEV_INIT_NO_ERR;
  if (tech->lt_wait == nullptr) return tevk::raise(&e, tev_ErrorType_CantCondition), e;
  TEV_TRACE(LOCK, "_tev_WaitCondition:  c = %p, m = %p\n", static_cast<void*>(c),
            static_cast<void*>(m));
  tech->lt_wait(c, m, m, &e);
  return e;
}

TEV_EXPORT void tev_SetLockTech(tev_LockTech lt, tev_Error* err) {
  _tev_AutoSetDebugLevel();
  TEV_TRACE(LOCK, "tev_RegisterLockTech (%p), ltPhase == %d, nIn == %d\n", static_cast<void*>(lt),
            lt_phase.load() ? 1 : 0, globals_held());
  if (lt_phase.load() || globals_held() != 0)
    return (void)tevk::raise(err, tevk::bad_param::late_lock_tech);
  const tev_LockTech previous = tech;
  if (lt != nullptr) tech = lt;
  tevk::lock_detail::flags_in_place.store(tech == &default_tech && cells_traced.load(),
                                          std::memory_order_relaxed);

  const char* const names[] = {"smu", "otmu", "cmu", "prmu", "trmu", "gcmu", "daimu"};
  tev_Mutex made[7] = {};
  bool all_made = true;
  for (int i = 0; i < 7; ++i) {
    made[i] = tev_CreateMutex("global ", names[i]);
    all_made = all_made && made[i] != nullptr;
  }
  if (!all_made) {
    tech = previous;
    tevk::lock_detail::flags_in_place.store(tech == &default_tech && cells_traced.load(),
                                            std::memory_order_relaxed);
    return (void)tevk::raise(err, tevk::no_memory::lock_creation);
  }
  tev_Mutex* const cells[] = {&tev_smu,  &tev_otmu, &tev_cmu,  &tev_prmu,
                              &tev_trmu, &tev_gcmu, &tev_daimu};
  for (int i = 0; i < 7; ++i) *cells[i] = made[i];
  _tev_connHandoffChg = tev_CreateCondition("global ", "conn handoff buff chg", err);
}

TEV_EXPORT tev_Mutex tev_GetOTMutex(void) {
  return tev_otmu;
}

}  // extern "C"
