// The default main loop: a table of watched descriptors, served one handler per pass from the
// top of the table down, with the alarms checked before every handler.

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "assert_format.hh"
#include "locks.hh"
#include "mainloop.hh"
#include "platform_poll.h"
#include "platform_process.h"
#include "platform_socket.h"
#include "raise.hh"
#include "tevkern.h"
#include "trace.hh"

namespace tevk {
namespace {

constexpr int io_table_size = 256;

struct IOEntry {
  int fd;
  int input;  // 1 input, 0 output
  void* rock;
  tev_IOHandler handler;
  bool suspended;  // kept in its place but not watched (default_loop_suspend_own)
};

// The descriptors found ready in one direction, kept sorted. A handler that is served takes
// its descriptor out, so that a second entry of the same descriptor and direction waits for
// the next poll.
class FdSet {
 public:
  bool contains(int fd) const { return std::binary_search(fds_.begin(), fds_.end(), fd); }
  void insert(int fd) {
    auto at = std::lower_bound(fds_.begin(), fds_.end(), fd);
    if (at == fds_.end() || *at != fd) fds_.insert(at, fd);
  }
  void remove(int fd) {
    auto at = std::lower_bound(fds_.begin(), fds_.end(), fd);
    if (at != fds_.end() && *at == fd) fds_.erase(at);
  }
  void clear() { fds_.clear(); }
  const std::vector<int>& fds() const { return fds_; }

 private:
  std::vector<int> fds_;
};

struct DefaultAlarm {
  tev_MXAEntry entry;  // first, so that an entry is its alarm
  tev_AlarmProc proc;
  void* rock;
};

struct Foreign {
  tev_ForeignRegister reg_input = nullptr;
  tev_ForeignUnregister unreg_input = nullptr;
  tev_ForeignRegister reg_output = nullptr;
  tev_ForeignUnregister unreg_output = nullptr;
  tev_ForeignSetAlarm set_alarm = nullptr;
  tev_ForeignCancelAlarm cancel_alarm = nullptr;
  tev_boolean last_unreg_input = true;
  tev_boolean last_unreg_output = true;
  bool present() const { return reg_input != nullptr; }
};

struct Loop {
  IOEntry table[io_table_size] = {};
  int count = 0;
  int cursor = 0;  // the scan goes down from here; nested runs share it
  FdSet read_set, write_set, exception_set;
  std::vector<plat::PollItem> poll_items;
  Foreign foreign;
  bool timer_armed = false;  // under tev_daimu, as is the multiplexer
  tev_FineTime timer_due = {0, 0};
  bool first_run = true;
  bool test_mode = false;
};

Loop loop;

void run_default_alarm(tev_MXAEntry* entry);
void set_default_timer(tev_FineTime due);
void cancel_default_timer();

tev_MXA default_mxa =
    TEV_MXA_INIT(default_mxa, run_default_alarm, set_default_timer, cancel_default_timer);

void run_default_alarm(tev_MXAEntry* entry) {
  auto* alarm = reinterpret_cast<DefaultAlarm*>(entry);
  // The timer was disarmed for this sweep, but the procedure may run the loop nested (a wait
  // for a reply, say) and that loop must still serve the alarms that remain, its own
  // deadlines among them.
  if (default_mxa.sentinel.next != &default_mxa.sentinel)
    set_default_timer(default_mxa.sentinel.next->due);
  // set_alarm and unset_alarm take tev_daimu, and the procedure may call them.
  Unlocked released(tev_daimu);
  alarm->proc(alarm->rock);
}

void foreign_alarm_fired(tev_FineTime now) {
  Locked daimu(tev_daimu);
  tev_MXAProc(now, &default_mxa);
}

void set_default_timer(tev_FineTime due) {
  loop.timer_due = due;
  loop.timer_armed = true;
  if (loop.foreign.set_alarm != nullptr) loop.foreign.set_alarm(due, foreign_alarm_fired);
}

void cancel_default_timer() {
  loop.timer_armed = false;
  if (loop.foreign.cancel_alarm != nullptr) loop.foreign.cancel_alarm();
}

// The test mode's steps of 1/31 are drawn from a 15-bit range, whatever the range of the host's
// generator.
double test_fraction() {
  constexpr int base = 31;  // the cube root of 32767, rounded down
  const int n = plat::next_random() & 0x7fff;
  _tev_Assert(n >= 0 && n <= 32767, "MyRand");
  return ((n / base) % base) / static_cast<double>(base);
}

void trace_table() {
  if (!tracing(debug_bit::MAINLOOP)) return;
  TEV_TRACE(MAINLOOP, "IOTab size is %d.\n", loop.count);
  for (int i = 0; i < loop.count; ++i) {
    const IOEntry& e = loop.table[i];
    TEV_TRACE(MAINLOOP, "IOTab[%d] = {%d, %d, %p, %p}\n", i, e.fd, e.input,
              reinterpret_cast<void*>(e.handler), e.rock);
  }
}

// Which entry of a descriptor and direction an unregistration removes: the oldest, the one
// just added when the foreign loop refused it (the same descriptor may be registered twice), or
// the one of a given handler and rock.
enum class Which { oldest, newest, own };

struct Owner {
  tev_IOHandler handler = nullptr;
  void* rock = nullptr;  // NULL: any
  bool owns(const IOEntry& e) const {
    return e.handler == handler && (rock == nullptr || e.rock == rock);
  }
};

tev_boolean unregister(int fd, int input, Which which = Which::oldest, Owner owner = {}) {
  const char* const op = input ? "UnregisterInputSource" : "UnregisterOutputSource";
  int found = -1;
  for (int i = 0; i < loop.count; ++i) {
    if (loop.table[i].fd != fd || loop.table[i].input != input) continue;
    // A suspended entry is its owner's to take out: to anyone else it is not there.
    if (which == Which::own ? !owner.owns(loop.table[i]) : loop.table[i].suspended) continue;
    found = i;
    if (which != Which::newest) break;
  }
  tev_boolean answer = true;
  // A foreign loop added while an entry was suspended never heard of it.
  if (loop.foreign.present() && (found < 0 || !loop.table[found].suspended)) {
    answer = input ? loop.foreign.unreg_input(fd) : loop.foreign.unreg_output(fd);
    (input ? loop.foreign.last_unreg_input : loop.foreign.last_unreg_output) = answer;
  }
  if (input) {
    loop.read_set.remove(fd);
    loop.exception_set.remove(fd);
  } else {
    loop.write_set.remove(fd);
  }
  if (found < 0) {
    TEV_TRACE(MAINLOOP, "%s: FD %d not in table!\n", op, fd);
    return false;
  }
  --loop.count;
  if (loop.cursor > loop.count) loop.cursor = loop.count;
  // The last entry fills the hole; when the hole lies below the cursor it is still examined
  // by the scan that is under way.
  loop.table[found] = loop.table[loop.count];
  trace_table();
  return answer;
}

tev_boolean add(int fd, int input, tev_IOHandler handler, void* rock) {
  if (loop.count >= io_table_size) {
    TEV_TRACE(MAINLOOP, "%s: table full!\n",
              input ? "RegisterInputSource" : "RegisterOutputSource");
    return false;
  }
  loop.table[loop.count++] = {fd, input, rock, handler, false};
  trace_table();
  if (loop.foreign.present()) {
    const tev_boolean taken = input ? loop.foreign.reg_input(fd, handler, rock)
                                    : loop.foreign.reg_output(fd, handler, rock);
    if (!taken) {
      (void)unregister(fd, input, Which::newest);
      return false;
    }
  }
  return true;
}

tev_boolean register_input(int fd, tev_IOHandler handler, void* rock) {
  return add(fd, 1, handler, rock);
}
tev_boolean register_output(int fd, tev_IOHandler handler, void* rock) {
  return add(fd, 0, handler, rock);
}
tev_boolean unregister_input(int fd) {
  return unregister(fd, 1);
}
tev_boolean unregister_output(int fd) {
  return unregister(fd, 0);
}

tev_Alarm create_alarm() {
  void* made = tev_full_malloc(sizeof(DefaultAlarm), __FILE__, __LINE__);
  if (made != nullptr) std::memset(made, 0, sizeof(DefaultAlarm));
  return static_cast<tev_Alarm>(made);
}

void set_alarm(tev_Alarm alarm, tev_FineTime due, tev_AlarmProc proc, void* rock) {
  auto* a = reinterpret_cast<DefaultAlarm*>(alarm);
  Locked daimu(tev_daimu);
  a->proc = proc;
  a->rock = rock;
  tev_MXASet(&default_mxa, &a->entry, due);
}

void unset_alarm(tev_Alarm alarm) {
  Locked daimu(tev_daimu);
  tev_MXAClear(&default_mxa, &reinterpret_cast<DefaultAlarm*>(alarm)->entry);
}

// Runs the due alarms and answers true, or answers the time to wait (-1: none) in *timeout_ms.
bool serve_due_alarms(int* timeout_ms) {
  Locked daimu(tev_daimu);
  *timeout_ms = -1;
  if (!loop.timer_armed) return false;
  const tev_FineTime now = tev_FineTime_Now();
  if (tev_FineTime_Cmp(loop.timer_due, now) <= 0) {
    loop.timer_armed = false;
    tev_MXAProc(now, &default_mxa);
    return true;
  }
  const tev_FineTime left = tev_FineTime_Sub(loop.timer_due, now);
  const long long ms = static_cast<long long>(left.seconds) * 1000 +
                       static_cast<long long>(tev_rescale(left.ticks, tev_FineTimeRate, 1000));
  *timeout_ms = static_cast<int>(std::min<long long>(ms, INT_MAX));
  return false;
}

int test_mode_timeout(int timeout_ms) {
  const double r = test_fraction();
  if (timeout_ms < 0) return static_cast<int>((14 * r + 1) * 1000);
  return static_cast<int>((0.8 * r + 0.1) * timeout_ms);
}

// Calls the handler of the next ready entry below the cursor; false when none is left.
bool serve_next_ready() {
  while (loop.cursor >= 1) {
    --loop.cursor;
    const IOEntry e = loop.table[loop.cursor];
    if (e.suspended) continue;
    FdSet& direction = e.input ? loop.read_set : loop.write_set;
    const bool in_exception = loop.exception_set.contains(e.fd);
    const bool in_direction = direction.contains(e.fd);
    if (!in_exception && !in_direction) continue;
    TEV_TRACE(MAINLOOP, "Default MainLoop: calling IOTab[%d](%ld,%ld) = {%d, %d, %p, %p}\n",
              loop.cursor, static_cast<long>(in_exception), static_cast<long>(in_direction), e.fd,
              e.input, reinterpret_cast<void*>(e.handler), e.rock);
    if (in_direction) direction.remove(e.fd);
    e.handler(e.fd, e.rock);
    return true;
  }
  return false;
}

void trace_poll_outcome(const plat::PollOutcome& outcome) {
  if (!tevk::tracing(tevk::debug_bit::MAINLOOP)) return;
  trace("=> %d %d:", outcome.count, outcome.code);
  for (int fd : loop.read_set.fds()) trace(" %dI", fd);
  for (int fd : loop.write_set.fds()) trace(" %dO", fd);
  for (int fd : loop.exception_set.fds()) trace(" %dE", fd);
  trace("\n");
}

// Every entry that is not suspended is watched: the table's size is the only limit.
void poll_table(int timeout_ms) {
  loop.poll_items.clear();
  for (int i = 0; i < loop.count; ++i) {
    const IOEntry& e = loop.table[i];
    if (!e.suspended)
      loop.poll_items.push_back({e.fd, e.input == 1, e.input == 0, plat::ready_none});
  }
  loop.cursor = loop.count;
  if (tracing(debug_bit::MAINLOOP)) {
    trace("Default_RunMainLoop: select ");
    for (const plat::PollItem& item : loop.poll_items)
      trace("%d%s ", item.fd, item.want_read ? "I" : "O");
  }
  const plat::PollOutcome outcome =
      plat::poll_sockets(loop.poll_items.data(), loop.poll_items.size(), timeout_ms);
  if (outcome.count < 0 && !outcome.interrupted) {
    assert_formatted(false, __FILE__, __LINE__, "default mainloop:select failed, errno=%d=%s",
                     outcome.code, plat::socket_error_text(outcome.code));
  }
  loop.read_set.clear();
  loop.write_set.clear();
  loop.exception_set.clear();
  if (outcome.count > 0) {
    for (const plat::PollItem& item : loop.poll_items) {
      if (item.ready & plat::ready_read) loop.read_set.insert(item.fd);
      if (item.ready & plat::ready_write) loop.write_set.insert(item.fd);
      if (item.ready & plat::ready_exception) loop.exception_set.insert(item.fd);
    }
  }
  trace_poll_outcome(outcome);
  if (loop.test_mode && loop.count > 0) {
    const int at = static_cast<int>(test_fraction() * loop.count);
    const IOEntry& e = loop.table[at];
    if (!e.suspended) (e.input ? loop.read_set : loop.write_set).insert(e.fd);
    TEV_TRACE(MAINLOOP, "Hacking IOTab[%d]={fd=%d, input=%d}\n", at, e.fd, e.input);
  }
  if (outcome.count < 0) loop.cursor = 0;
}

void one_pass() {
  int timeout_ms;
  if (serve_due_alarms(&timeout_ms)) return;
  if (loop.test_mode) timeout_ms = test_mode_timeout(timeout_ms);
  if (serve_next_ready()) return;
  poll_table(timeout_ms);
}

void run(int* stop) {
  *stop = 0;
  if (loop.first_run) {
    loop.first_run = false;
    loop.test_mode = plat::environment("HACKTEVMAINLOOP") != nullptr;
  }
  while (*stop == 0) one_pass();
}

void exit_run(int* stop) {
  *stop = 1;
}

}  // namespace

tev_MainLoop default_main_loop = {
    run,          exit_run,  register_input, unregister_input, register_output, unregister_output,
    create_alarm, set_alarm, unset_alarm};

// The kernel's alarms before a loop is installed.
DefaultAlarm static_alarms[kernel_alarm_count] = {};

tev_Alarm static_kernel_alarm(int index) {
  return reinterpret_cast<tev_Alarm>(&static_alarms[index]);
}

bool default_loop_polls_plainly() {
  // The first run reads the test mode, whose hacked readiness a direct poll would not give.
  return default_loop_in_use() && !loop.first_run && !loop.test_mode && !loop.foreign.present() &&
         !loop.timer_armed;
}

bool default_loop_watches_only(int fd, int input) {
  for (int i = 0; i < loop.count; ++i) {
    const IOEntry& e = loop.table[i];
    if (!e.suspended && (e.fd != fd || e.input != input)) return false;
  }
  return true;
}

bool default_loop_keeps_watchers() {
  return default_loop_in_use() && !loop.foreign.present();
}

tev_boolean default_loop_unregister_own(int fd, int input, tev_IOHandler handler, void* rock) {
  TEV_TRACE(MAINLOOP, "%s(%d)\n", input ? "UnregisterInputSource" : "UnregisterOutputSource", fd);
  return unregister(fd, input, Which::own, {handler, rock});
}

bool default_loop_suspend_own(int fd, int input, tev_IOHandler handler, void* rock,
                              bool suspended) {
  TEV_TRACE(MAINLOOP, "%s(%d)\n", suspended ? "SuspendSource" : "ResumeSource", fd);
  // A foreign loop knows its entries by descriptor alone: none is set aside there.
  if (suspended && loop.foreign.present()) return false;
  const Owner owner{handler, rock};
  for (int i = 0; i < loop.count; ++i) {
    IOEntry& e = loop.table[i];
    if (e.fd != fd || e.input != input || !owner.owns(e)) continue;
    // As when an entry is taken out or added again: readiness seen before this waits for the
    // next poll, which sees it again if it lasts.
    if (input) {
      loop.read_set.remove(fd);
      loop.exception_set.remove(fd);
    } else {
      loop.write_set.remove(fd);
    }
    if (suspended || !e.suspended) {
      e.suspended = suspended;
      return true;
    }
    // A foreign loop added while it was suspended has yet to hear of it.
    e.suspended = false;
    if (!loop.foreign.present() || (input ? loop.foreign.reg_input(fd, handler, e.rock)
                                          : loop.foreign.reg_output(fd, handler, e.rock)))
      return true;
    (void)unregister(fd, input, Which::own, owner);
    return false;
  }
  return false;
}

PollFound default_loop_poll_with_table(int fd, int input, int timeout_ms) {
  // The items of a run's last poll are spent by now: its findings are in the ready sets.
  std::vector<plat::PollItem>& items = loop.poll_items;
  items.clear();
  items.push_back({fd, input == 1, input == 0, plat::ready_none});
  for (int i = 0; i < loop.count; ++i) {
    const IOEntry& e = loop.table[i];
    if (!e.suspended && (e.fd != fd || e.input != input))
      items.push_back({e.fd, e.input == 1, e.input == 0, plat::ready_none});
  }
  const plat::PollOutcome outcome = plat::poll_sockets(items.data(), items.size(), timeout_ms);
  if (outcome.count < 0 && !outcome.interrupted) {
    assert_formatted(false, __FILE__, __LINE__, "default mainloop:select failed, errno=%d=%s",
                     outcome.code, plat::socket_error_text(outcome.code));
  }
  if (outcome.count <= 0) return PollFound::nothing;
  for (size_t i = 1; i < items.size(); ++i)
    if (items[i].ready != plat::ready_none) return PollFound::others;
  const unsigned wanted =
      (input == 1 ? plat::ready_read : plat::ready_write) | plat::ready_exception;
  return (items[0].ready & wanted) != 0 ? PollFound::waited_alone : PollFound::nothing;
}

tev_boolean add_foreign_registerers(tev_ForeignRegister reg_input,
                                    tev_ForeignUnregister unreg_input,
                                    tev_ForeignRegister reg_output,
                                    tev_ForeignUnregister unreg_output,
                                    tev_ForeignSetAlarm set_alarm_cb,
                                    tev_ForeignCancelAlarm cancel_alarm_cb) {
  _tev_Assert(
      reg_input && unreg_input && reg_output && unreg_output && set_alarm_cb && cancel_alarm_cb,
      "NIL extra registerer");
  if (loop.foreign.present()) return false;
  loop.foreign = {reg_input, unreg_input, reg_output, unreg_output, set_alarm_cb, cancel_alarm_cb};
  for (int i = 0; i < loop.count; ++i) {
    const IOEntry& e = loop.table[i];
    if (e.suspended) continue;  // registered with it once resumed
    const tev_boolean taken =
        e.input ? reg_input(e.fd, e.handler, e.rock) : reg_output(e.fd, e.handler, e.rock);
    if (!taken) return false;
  }
  return true;
}

}  // namespace tevk
