#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "later.hh"
#include "tevkern.h"
#include "tevkern_testing.h"

namespace {

using tevtest::later_by;

using testing::ElementsAre;

// A timer that records what the multiplexer asks of it.
struct Timer {
  static inline std::vector<std::string> calls;
  static inline std::vector<tev_MXAEntry*> fired;
  static void set(tev_FineTime due) { calls.push_back("set " + std::to_string(due.seconds)); }
  static void cancel() { calls.push_back("cancel"); }
  static void proc(tev_MXAEntry* e) { fired.push_back(e); }
};

tev_MXA recording_mxa = TEV_MXA_INIT(recording_mxa, Timer::proc, Timer::set, Timer::cancel);

tev_FineTime at(int seconds) {
  return {seconds, 0};
}

TEST(AlarmMultiplexer, KeepsEntriesInDueOrderAndTellsTheTimerOnlyOfChangesOfTheEarliest) {
  tev_MXAEntry a{}, b{}, c{};
  tev_MXASet(&recording_mxa, &a, at(20));
  tev_MXASet(&recording_mxa, &b, at(10));
  tev_MXASet(&recording_mxa, &c, at(30));
  tev_MXASet(&recording_mxa, &c, at(30));  // unchanged: nothing
  tev_MXASet(&recording_mxa, &a, at(40));  // moved behind c; the earliest stays
  EXPECT_THAT(Timer::calls, ElementsAre("set 20", "set 10"));
  EXPECT_EQ(recording_mxa.sentinel.next, &b);
  EXPECT_EQ(b.next, &c);
  EXPECT_EQ(c.next, &a);
  EXPECT_EQ(a.next, &recording_mxa.sentinel);

  Timer::calls.clear();
  tev_MXAClear(&recording_mxa, &c);  // not the earliest
  tev_MXAClear(&recording_mxa, &c);  // not set: nothing
  tev_MXAClear(&recording_mxa, &b);
  tev_MXAClear(&recording_mxa, &a);
  EXPECT_THAT(Timer::calls, ElementsAre("set 40", "cancel"));
  EXPECT_FALSE(a.set);
  EXPECT_EQ(a.next, nullptr);
  EXPECT_EQ(a.prev, nullptr);
}

TEST(AlarmMultiplexer, RunsEveryDueEntryInOneSweepAndSetsTheTimerForTheRest) {
  // The sweep reads the clock again once entries have fired, so the rest lies in the future.
  const tev_FineTime now = tev_FineTime_Now();
  const tev_FineTime future = later_by(100000);
  tev_MXAEntry a{}, b{}, c{};
  tev_MXASet(&recording_mxa, &a, now);
  tev_MXASet(&recording_mxa, &b, now);
  tev_MXASet(&recording_mxa, &c, future);
  Timer::calls.clear();
  tev_MXAProc(now, &recording_mxa);
  // A new entry goes before the entries of its due time that it meets searching forward.
  EXPECT_THAT(Timer::fired, ElementsAre(&b, &a));
  EXPECT_THAT(Timer::calls, ElementsAre("set " + std::to_string(future.seconds)));
  EXPECT_FALSE(a.set);
  EXPECT_TRUE(c.set);
}

// An entry that comes due while the procedures run is served before the timer is set again.
struct Chained {
  static inline tev_MXAEntry first{}, second{};
  static inline std::vector<tev_MXAEntry*> fired;
  static void proc(tev_MXAEntry* e) {
    fired.push_back(e);
    if (e == &first) {
      tev_MXASet(chained_mxa(), &second, later_by(1000));
      _tev_test_AdvanceClock(2000);
    }
  }
  static void set(tev_FineTime) {}
  static inline int cancels = 0;
  static void cancel() { ++cancels; }
  static tev_MXA* chained_mxa();
};
tev_MXA chained = TEV_MXA_INIT(chained, Chained::proc, Chained::set, Chained::cancel);
tev_MXA* Chained::chained_mxa() {
  return &chained;
}

TEST(AlarmMultiplexer, ServesWhatCameDueWhileItsProceduresRan) {
  const tev_FineTime now = tev_FineTime_Now();
  tev_MXASet(&chained, &Chained::first, now);
  tev_MXAProc(now, &chained);
  EXPECT_THAT(Chained::fired, ElementsAre(&Chained::first, &Chained::second));
  EXPECT_GE(Chained::cancels, 1);
}

}  // namespace
