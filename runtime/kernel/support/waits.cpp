// Blocking waits on one descriptor. With a wait technology (threads) the thread blocks; without
// one the wait runs the main loop nested until the descriptor is ready, so that the kernel's
// one thread keeps serving everything else meanwhile.

#include <algorithm>
#include <atomic>
#include <climits>

#include "mainloop.hh"
#include "raise.hh"
#include "tevkern.h"
#include "thread_support.hh"
#include "trace.hh"

namespace {

// One nested wait, in the waiting function's frame. Waits on the same descriptor and direction
// form a stack, newest on top; the list of stacks links their newest waiters.
struct Waiter {
  tev_MXAEntry deadline;  // first, so that the multiplexer's entry is its waiter
  Waiter* next;           // the next stack (kept by the newest waiter of a stack)
  Waiter* hotter;         // the newer waiter of this stack
  Waiter* cooler;         // the older waiter of this stack
  int fd;
  int input;
  int stop;
  int sure;
  bool registered;  // the main-loop registration made for this stack is still outstanding
  bool alone;       // polls its descriptor itself, with no registration
};

tev_WaitTech wait_tech = nullptr;
std::atomic<bool> wait_used = false;
Waiter* stacks = nullptr;

void deadline_passed(tev_MXAEntry* entry);
void set_io_timer(tev_FineTime due);
void cancel_io_timer();

tev_MXA iowait_mxa = TEV_MXA_INIT(iowait_mxa, deadline_passed, set_io_timer, cancel_io_timer);

void io_alarm_fired(void*) {
  tev_MXAProc(tev_FineTime_Now(), &iowait_mxa);
}
void set_io_timer(tev_FineTime due) {
  tev_SetAlarm(_tev_ioAlarm, due, io_alarm_fired, nullptr);
}
void cancel_io_timer() {
  tev_UnsetAlarm(_tev_ioAlarm);
}

Waiter* oldest_of(Waiter* w) {
  while (w->cooler != nullptr) w = w->cooler;
  return w;
}

Waiter* newest_of(Waiter* w) {
  while (w->hotter != nullptr) w = w->hotter;
  return w;
}

void descriptor_ready(int, void* rock);

void unregister_fd(int fd, int input) {
  // An idle connection's watcher may have the same descriptor registered too.
  if (tevk::default_loop_in_use()) {
    (void)tevk::default_loop_unregister_own(fd, input, descriptor_ready, nullptr);
  } else if (input) {
    (void)tev_UnregisterInputSource(fd);
  } else {
    (void)tev_UnregisterOutputSource(fd);
  }
}

// Ends the nested loop of every waiter on w's stack; only the newest, whose loop runs
// innermost, may learn that the descriptor is ready. Unregisters the descriptor when the
// stack's registration was still outstanding.
void end_stack(Waiter* w, bool ready) {
  Waiter* const newest = newest_of(w);
  const bool outstanding = newest->registered;
  for (Waiter* v = oldest_of(w); v != nullptr; v = v->hotter) {
    v->sure = (ready && v == newest && v->stop == 0) ? 1 : 0;
    v->registered = false;
    tev_ExitMainLoop(&v->stop);
  }
  if (outstanding) unregister_fd(w->fd, w->input);
}

void descriptor_ready(int, void* rock) {
  end_stack(static_cast<Waiter*>(rock), true);
}

void deadline_passed(tev_MXAEntry* entry) {
  end_stack(reinterpret_cast<Waiter*>(entry), false);
}

void register_fd(Waiter* w) {
  if (w->input) {
    (void)tev_RegisterInputSource(w->fd, descriptor_ready, w);
  } else {
    (void)tev_RegisterOutputSource(w->fd, descriptor_ready, w);
  }
}

void trace_stacks() {
  if (!tevk::tracing(tevk::debug_bit::MAINLOOP)) return;
  for (Waiter* q = stacks; q != nullptr; q = q->next) {
    _tev_Assert(q->hotter == nullptr, "mainloop:IOWait q->hotter != NIL");
    tevk::trace("wait(%d,%d):", q->fd, q->input);
    for (Waiter* v = q; v != nullptr; v = v->cooler)
      tevk::trace(" *%p=%d, %d", static_cast<void*>(&v->stop), v->stop, v->sure);
    tevk::trace("\n");
  }
}

void push(Waiter* w) {
  Waiter** slot = &stacks;
  while (*slot != nullptr && !((*slot)->fd == w->fd && (*slot)->input == w->input))
    slot = &(*slot)->next;
  Waiter* const top = *slot;
  if (top == nullptr) {
    w->next = stacks;
    stacks = w;
    register_fd(w);
    return;
  }
  _tev_Assert(top->hotter == nullptr, "mainloop:IOWait (*pp)->hotter != NIL");
  w->cooler = top;
  top->hotter = w;
  w->next = top->next;
  *slot = w;
  // An outstanding registration of the stack serves the new waiter too.
  if (!top->registered) register_fd(w);
}

void pop(Waiter* w) {
  Waiter** slot = &stacks;
  while (*slot != nullptr && *slot != w) slot = &(*slot)->next;
  if (w->cooler == nullptr) {
    // A waiter that started its stack is still the stack's newest: inner waits left first.
    _tev_Assert(*slot == w, "IOWait: pop new");
    *slot = w->next;
    return;
  }
  _tev_Assert(w->cooler->next == w->next, "IOWait: pop old");
  _tev_Assert(*slot == w, "IOWait: pop old");
  *slot = w->cooler;
  w->cooler->hotter = nullptr;
}

// The milliseconds left until due, at least 0; false once it has passed.
bool time_left(const tev_FineTime& due, int* ms) {
  const tev_FineTime now = tev_FineTime_Now();
  if (tev_FineTime_Cmp(due, now) <= 0) return false;
  const tev_FineTime left = tev_FineTime_Sub(due, now);
  const long long total = static_cast<long long>(left.seconds) * 1000 +
                          static_cast<long long>(tev_rescale(left.ticks, tev_FineTimeRate, 1000));
  *ms = static_cast<int>(std::min<long long>(total, INT_MAX));
  return true;
}

// A wait that the loop would serve by polling its table polls the table itself, saving the
// registration and the passes of a nested run, for as long as no other descriptor of the table
// is ready; once one is, the wait goes on as a nested run, which serves it. An interruption ends
// it as it ends a nested run, through its stop flag. True when the wait is over.
bool wait_alone(int fd, int input, int* sure, const tev_FineTime* timeout) {
  Waiter w{};
  w.fd = fd;
  w.input = input;
  w.alone = true;
  w.next = stacks;
  stacks = &w;
  bool over = true;
  while (w.stop == 0) {
    int ms = -1;
    if (timeout != nullptr && !time_left(*timeout, &ms)) break;
    const tevk::PollFound found = tevk::default_loop_poll_with_table(fd, input, ms);
    if (found == tevk::PollFound::waited_alone) {
      w.sure = w.stop == 0 ? 1 : 0;
      break;
    }
    if (found == tevk::PollFound::others) {
      over = false;
      break;
    }
  }
  *sure = w.sure;
  pop(&w);
  return over;
}

void io_wait(int fd, int input, int* sure, tev_FineTime* timeout) {
  if (stacks == nullptr && tevk::default_loop_polls_plainly() &&
      wait_alone(fd, input, sure, timeout)) {
    return;
  }
  Waiter w{};
  w.fd = fd;
  w.input = input;
  w.registered = true;
  push(&w);
  trace_stacks();
  if (timeout != nullptr) tev_MXASet(&iowait_mxa, &w.deadline, *timeout);
  tev_RunMainLoop(&w.stop);
  *sure = w.sure;
  if (timeout != nullptr) tev_MXAClear(&iowait_mxa, &w.deadline);
  pop(&w);
}

void mark_used() {
  // Read first: threads waiting at once would otherwise all write the flag's cache line.
  if (!wait_used.load(std::memory_order_relaxed)) wait_used.store(true, std::memory_order_relaxed);
}

}  // namespace

namespace tevk {

void wait_for_end_of_stream(int fd, int* sure, tev_FineTime* due, tev_Error* err) {
  if (wait_tech != &threads::wait_tech) return _tev_WaitForInputOnFD(fd, sure, due, err);
  mark_used();
  threads::wait_for_end(fd, sure, due, err);
}

bool wait_would_poll_alone(int fd) {
  mark_used();
  return wait_tech == nullptr && stacks == nullptr && default_loop_polls_plainly() &&
         default_loop_watches_only(fd, 1);
}

}  // namespace tevk

extern "C" {

TEV_EXPORT tev_WaitTech tev_SetWaitTech(tev_WaitTech wt) {
  _tev_Assert(wait_tech == nullptr && !wait_used.load(std::memory_order_relaxed), "SetWaitTech");
  wait_tech = wt;
  mark_used();
  return wt;
}

TEV_EXPORT void _tev_WaitForInputOnFD(int fd, int* sure, tev_FineTime* timeout, tev_Error* err) {
  mark_used();
  if (wait_tech != nullptr) {
    wait_tech->wt_read_wait(fd, sure, timeout, err);
    return;
  }
  TEV_CLER(*err);
  io_wait(fd, 1, sure, timeout);
}

TEV_EXPORT void _tev_WaitForOutputOnFD(int fd, int* sure, tev_FineTime* timeout, tev_Error* err) {
  mark_used();
  if (wait_tech != nullptr) {
    wait_tech->wt_write_wait(fd, sure, timeout, err);
    *sure = 1;
    return;
  }
  TEV_CLER(*err);
  io_wait(fd, 0, sure, timeout);
}

TEV_EXPORT tev_boolean _tev_InterruptWaitsOnFD(int fd, tev_Error* err) {
  mark_used();
  if (wait_tech != nullptr) return tevk::raise(err, tevk::bad_param::interrupt_with_threads);
  for (Waiter* q = stacks; q != nullptr; q = q->next) {
    if (q->hotter != nullptr) return tev_FullCheckFailed(err, __FILE__, __LINE__);
    if (q->fd != fd || !(q->registered || q->alone)) continue;
    if (q->registered) unregister_fd(fd, q->input);
    for (Waiter* v = q; v != nullptr; v = v->cooler) {
      v->sure = 0;
      v->registered = false;
      tev_ExitMainLoop(&v->stop);
    }
  }
  TEV_CLER(*err);
  return true;
}

}  // extern "C"
