// Crews of serving threads: the waiting for a source's work passes from member to member, and
// threads are started only when every member is busy.

#include "crews.hh"

#include <new>
#include <utility>

namespace tevcrews {
namespace {

// The crew whose turn this thread takes and whether it still holds that crew's waiting. A turn
// of a port's crew can take turns of a connection's crew inside it.
struct CurrentTurn {
  Crew* crew = nullptr;
  bool holds_waiting = false;
};
thread_local CurrentTurn current;

constexpr int kept_idle = 1;

}  // namespace

Crew* Crew::create(void* source, Turn turn, Ended ended, Fork fork) {
  return new (std::nothrow) Crew(source, turn, ended, fork);
}

// Counted in by the member that started it, so that the crew outlives its start.
void Crew::new_member(void* crew) {
  static_cast<Crew*>(crew)->take_turns();
}

// Waits until no other member holds the waiting and takes it. False once the source has ended,
// or when enough members are idle already: the threads that a burst of work needed end after
// it, and one idle member is kept for the next hand-on.
bool Crew::take_waiting() {
  std::unique_lock<std::mutex> held(lock_);
  if (someone_waits_ && idle_ >= kept_idle) return false;
  ++idle_;
  waiting_free_.wait(held, [this] { return !someone_waits_ || source_ended_; });
  --idle_;
  if (source_ended_) return false;
  someone_waits_ = true;
  return true;
}

void Crew::serve() {
  {
    const std::lock_guard<std::mutex> held(lock_);
    ++members_;
  }
  take_turns();
}

void Crew::take_turns() {
  const CurrentTurn outer = std::exchange(current, {this, false});
  for (;;) {
    // A turn whose work never let the waiting go goes straight on waiting.
    if (!current.holds_waiting && !take_waiting()) break;
    current.holds_waiting = true;
    if (turn_(*this, source_)) continue;
    const std::lock_guard<std::mutex> held(lock_);
    source_ended_ = true;
    someone_waits_ = false;
    waiting_free_.notify_all();
    break;
  }
  current = outer;
  leave();
}

bool Crew::hand_on() {
  if (current.crew != this || !current.holds_waiting) return true;
  bool start_member = false;
  {
    const std::lock_guard<std::mutex> held(lock_);
    start_member = idle_ == 0;
    // The waiting stays held until the new member has started: should it not start, this
    // thread keeps it, and nobody else has taken it meanwhile.
    if (start_member)
      ++members_;
    else
      someone_waits_ = false;
  }
  // Notified after the unlock, so that the member woken does not block at once on the lock. This
  // thread is still a member, so the crew stays.
  if (!start_member) {
    current.holds_waiting = false;
    waiting_free_.notify_one();
    return true;
  }
  if (!fork_(new_member, this)) {
    const std::lock_guard<std::mutex> held(lock_);
    --members_;
    return false;
  }
  current.holds_waiting = false;
  const std::lock_guard<std::mutex> held(lock_);
  someone_waits_ = false;
  waiting_free_.notify_one();
  return true;
}

void Crew::hand_on_current() {
  if (current.crew) current.crew->hand_on();
}

void Crew::leave() {
  bool last = false;
  {
    const std::lock_guard<std::mutex> held(lock_);
    last = --members_ == 0 && source_ended_;
  }
  if (!last) return;
  ended_(source_);
  delete this;
}

}  // namespace tevcrews
