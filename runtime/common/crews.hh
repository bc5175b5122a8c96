#pragma once

// Threads that take turns at waiting for work from one source: a port's connection requests, or
// the requests of one connection. One member waits at a time. The member whose wait brings work
// hands the waiting on before it does work that may last (to an idle member, or to a new thread
// when none is idle), then does the work itself. So a request is served on the thread that read
// it, and a second one that arrives while it runs is read and served by another member. Past the
// one idle member that a crew keeps, members that find nothing to do end. Both runtimes serve
// with crews; each library has its own copy of this code, which it keeps to itself.

#include <condition_variable>
#include <mutex>

namespace tevcrews {

class __attribute__((visibility("hidden"))) Crew {
 public:
  // One turn: waits for the source and does what arrived. False when the source has ended.
  using Turn = bool (*)(Crew& crew, void* source);
  // Called by the last member to leave once the source has ended; frees the source.
  using Ended = void (*)(void* source);
  // Runs proc(argument) on a new thread: the runtime's way of starting one. False when no
  // thread could be started.
  using Fork = bool (*)(void (*proc)(void*), void* argument);

  // A crew of no member; serve() makes the calling thread its first, and fork starts the
  // others. The crew frees itself when its last member leaves.
  static Crew* create(void* source, Turn turn, Ended ended, Fork fork);

  // The calling thread's turns, until the source ends. Returns after this thread left the crew;
  // the crew may be gone by then.
  void serve();

  // Gives the waiting to another member, if the calling thread holds it in a turn of this crew.
  // False when it still holds it: no member was idle and no thread could be started.
  bool hand_on();
  // The same for the innermost crew whose turn the calling thread is taking; nothing outside one.
  static void hand_on_current();

 private:
  Crew(void* source, Turn turn, Ended ended, Fork fork)
      : source_(source), turn_(turn), ended_(ended), fork_(fork) {}
  static void new_member(void* crew);
  void take_turns();
  bool take_waiting();
  void leave();

  void* const source_;
  const Turn turn_;
  const Ended ended_;
  const Fork fork_;
  std::mutex lock_;
  std::condition_variable waiting_free_;
  int members_ = 0;
  int idle_ = 0;
  bool someone_waits_ = false;
  bool source_ended_ = false;
};

}  // namespace tevcrews
