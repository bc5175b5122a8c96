/*
 * Runs the default main loop, its replacement and a foreign loop beside it against real socket
 * pairs and short alarms. A test typically registers serve with a Source as rock, makes
 * descriptors ready and runs the loop until Log::stop is set; serve appends names to Log::events,
 * whose order is then checked. Neither that log nor the loop's table is emptied between tests, so
 * the exact expectations need a fresh process for each test. Lambdas used as callbacks capture
 * nothing, because the interface takes plain function pointers, and reach shared values through
 * statics.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "kept.hh"
#include "later.hh"
#include "socket_pairs.hh"
#include "tev_test_main.hh"
#include "tevkern.h"
#include "tevkern_testing.h"

namespace {

using tevtest::later_by;

using testing::ElementsAre;
using tevtest::SocketPair;

struct Log {
  static inline std::vector<std::string> events;
  static inline int stop = 0;
};

// The script for one registration. The loop is given a pointer to it, so the record must stay in
// place and outlive the run, and input must match the direction registered, since serve picks the
// unregister call by it.
struct Source {
  std::string name;
  int fd;
  bool input = true;
  bool unregister_self = true;
  void (*also)(Source*) = nullptr;
  bool exit_after = false;
};

// The byte that made fd readable is not read here, so a source left registered stays ready for the
// next poll. The entry is dropped before also runs, which lets also run a nested loop without this
// source being served again. The rock is dereferenced at once, so sources registered with a null
// rock must not be served.
void serve(int fd, void* rock) {
  auto* s = static_cast<Source*>(rock);
  Log::events.push_back(s->name);
  if (s->unregister_self) {
    if (s->input) {
      tev_UnregisterInputSource(fd);
    } else {
      tev_UnregisterOutputSource(fd);
    }
  }
  if (s->also != nullptr) s->also(s);
  if (s->exit_after) tev_ExitMainLoop(&Log::stop);
}

void log_alarm(void* rock) {
  Log::events.push_back(static_cast<const char*>(rock));
}

TEST(DefaultMainLoop, ServesReadySourcesFromTheTopDownOnePerPassWithAlarmsBetween) {
  SocketPair p0, p1, p2;
  tev_Alarm alarm = tevtest::kept(tev_CreateAlarm());
  Source s0{"h0", p0.near}, s1{"h1", p1.near}, s2{"h2", p2.near};
  s0.exit_after = true;
  static tev_Alarm due_now;
  due_now = alarm;
  // The alarm is already due when this handler returns, while h1 and h0 are ready too; its place
  // right after h2 shows that due alarms run before the next source.
  s2.also = [](Source*) {
    tev_SetAlarm(due_now, tev_FineTime_Now(), log_alarm, const_cast<char*>("alarm"));
  };
  for (Source* s : {&s0, &s1, &s2}) {
    ASSERT_TRUE(tev_RegisterInputSource(s->fd, serve, s));
  }
  for (SocketPair* p : {&p0, &p1, &p2}) p->make_readable();
  tev_RunMainLoop(&Log::stop);
  EXPECT_THAT(Log::events, ElementsAre("h2", "alarm", "h1", "h0"));
}

TEST(DefaultMainLoop, TheTableHolds256SourcesAndRefusesUnknownUnregistrations) {
  SocketPair p;
  // The same descriptor and direction may be entered repeatedly, so one socket fills the table.
  // The 257th registration fails until an unregistration frees a slot.
  for (int i = 0; i < 256; ++i) ASSERT_TRUE(tev_RegisterInputSource(p.near, serve, nullptr)) << i;
  EXPECT_FALSE(tev_RegisterOutputSource(p.near, serve, nullptr));
  EXPECT_FALSE(tev_UnregisterOutputSource(p.near));  // registered for input only
  EXPECT_FALSE(tev_UnregisterInputSource(p.far));
  EXPECT_TRUE(tev_UnregisterInputSource(p.near));
  EXPECT_TRUE(tev_RegisterOutputSource(p.near, serve, nullptr));
}

// More than 64 sources in each direction are all watched.
TEST(DefaultMainLoop, ServesEveryReadySourceOfAFullTable) {
  constexpr int each = 128;
  std::vector<std::unique_ptr<SocketPair>> pairs;
  std::vector<Source> sources;
  sources.reserve(2 * each);
  for (int i = 0; i < each; ++i) {
    pairs.push_back(std::make_unique<SocketPair>());
    pairs.back()->make_readable();
    sources.push_back({"in", pairs.back()->near, true});
    sources.push_back({"out", pairs.back()->near, false});
  }
  static int left;
  left = 2 * each;
  // Pointers into the vector are taken after its last push_back, so growth cannot move the
  // records. Each source unregisters itself and lowers left once, from 256 to 0; a source passed
  // over would keep the loop running.
  for (Source& s : sources) {
    s.also = [](Source*) {
      if (--left == 0) tev_ExitMainLoop(&Log::stop);
    };
    ASSERT_TRUE(s.input ? tev_RegisterInputSource(s.fd, serve, &s)
                        : tev_RegisterOutputSource(s.fd, serve, &s));
  }
  tev_RunMainLoop(&Log::stop);
  EXPECT_EQ(Log::events.size(), 2u * each);
}

TEST(DefaultMainLoop, ServesADescriptorNumberAbove1023) {
  rlimit limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
  limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, 2048);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
  if (limit.rlim_cur < 2048) GTEST_SKIP() << "the host allows too few descriptors";
  SocketPair p;
  // The duplicate refers to the same socket as p.near, so the byte written to p.far makes 2000
  // readable as well. Numbers from 1024 up do not fit in a standard fd_set.
  ASSERT_EQ(::dup2(p.near, 2000), 2000);
  Source high{"high", 2000};
  high.exit_after = true;
  ASSERT_TRUE(tev_RegisterInputSource(2000, serve, &high));
  p.make_readable();
  tev_RunMainLoop(&Log::stop);
  EXPECT_THAT(Log::events, ElementsAre("high"));
  ::close(2000);
}

// Unregistering the entry that the scan reaches next moves the last entry into its place, and
// the scan still looks at it before it polls again.
TEST(DefaultMainLoop, AnEntryMovedIntoTheScansPathIsStillExamined) {
  SocketPair a, b, c;
  static Source sa{"a", a.near}, sb{"b", b.near}, sc{"c", c.near}, sd{"d", a.near};
  // c keeps its entry, so a, b and c sit at 0 to 2 and d is added at 3. d must be registered
  // before b is dropped; otherwise c would be the last entry and move into b's place.
  sc.unregister_self = false;
  sc.also = [](Source*) {
    ASSERT_TRUE(tev_RegisterInputSource(sd.fd, serve, &sd));  // 3: the last entry
    ASSERT_TRUE(tev_UnregisterInputSource(sb.fd));            // 1: d moves here
  };
  sd.exit_after = true;
  for (Source* s : {&sa, &sb, &sc}) ASSERT_TRUE(tev_RegisterInputSource(s->fd, serve, s));
  for (SocketPair* p : {&a, &b, &c}) p->make_readable();
  tev_RunMainLoop(&Log::stop);
  // d is served from a's readiness of the same poll, before a itself.
  EXPECT_THAT(Log::events, ElementsAre("c", "d"));
}

TEST(DefaultMainLoop, AHandlerMayRunANestedLoopThatAnAlarmEnds) {
  SocketPair p;
  Source outer{"outer", p.near};
  outer.also = [](Source*) {
    // The inner loop has its own stop cell, so the first alarm ends that loop alone. The outer one
    // goes on until the second alarm, set after the inner return, sets Log::stop.
    static int inner_stop;
    tev_Alarm alarm = tevtest::kept(tev_CreateAlarm());
    tev_SetAlarm(
        alarm, later_by(10),
        [](void*) {
          Log::events.push_back("inner alarm");
          tev_ExitMainLoop(&inner_stop);
        },
        nullptr);
    tev_RunMainLoop(&inner_stop);
    Log::events.push_back("inner returned");
    tev_Alarm last = tevtest::kept(tev_CreateAlarm());
    tev_SetAlarm(
        last, tev_FineTime_Now(),
        [](void*) {
          Log::events.push_back("outer alarm");
          tev_ExitMainLoop(&Log::stop);
        },
        nullptr);
  };
  ASSERT_TRUE(tev_RegisterInputSource(p.near, serve, &outer));
  p.make_readable();
  tev_RunMainLoop(&Log::stop);
  EXPECT_THAT(Log::events, ElementsAre("outer", "inner alarm", "inner returned", "outer alarm"));
}

TEST(DefaultMainLoop, AnAlarmUnsetBeforeItsTimeDoesNotFire) {
  tev_Alarm never = tevtest::kept(tev_CreateAlarm());
  tev_Alarm ends = tevtest::kept(tev_CreateAlarm());
  tev_SetAlarm(never, later_by(20), log_alarm, const_cast<char*>("never"));
  tev_SetAlarm(
      ends, later_by(40),
      [](void*) {
        Log::events.push_back("ends");
        tev_ExitMainLoop(&Log::stop);
      },
      nullptr);
  tev_UnsetAlarm(never);
  tev_RunMainLoop(&Log::stop);
  EXPECT_THAT(Log::events, ElementsAre("ends"));
}

// In test mode every poll is cut short and one entry is served as if it were ready, so that
// handlers meet spurious readiness.
TEST(DefaultMainLoop, TestModeServesAnEntryThatIsNotReady) {
  ASSERT_EQ(::setenv("HACKTEVMAINLOOP", "", 1), 0);
  SocketPair quiet;
  Source forced{"forced", quiet.near};
  forced.exit_after = true;
  ASSERT_TRUE(tev_RegisterInputSource(quiet.near, serve, &forced));
  // The socket gets no byte, so the source can be served only through pretended readiness. This
  // alarm does not end the loop; it would appear in the log if the source were served more than a
  // second late.
  tev_SetAlarm(tevtest::kept(tev_CreateAlarm()), later_by(1000), log_alarm,
               const_cast<char*>("alarm"));
  tev_RunMainLoop(&Log::stop);
  EXPECT_THAT(Log::events, ElementsAre("forced"));
}

TEST(DefaultMainLoop, CannotBeReplacedOnceUsed) {
  // Each statement runs in a child process, so the registration that puts the default loop to use
  // does not reach the second check, which fails on its null argument.
  EXPECT_EXIT(
      {
        SocketPair p;
        tev_RegisterInputSource(p.near, serve, nullptr);
        static tev_MainLoop other{};
        tev_SetMainLoop(&other);
      },
      testing::ExitedWithCode(tevtest::assertion_failure_status), "MainLoop already set");
  EXPECT_EXIT(tev_SetMainLoop(nullptr), testing::ExitedWithCode(tevtest::assertion_failure_status),
              "setting NIL MainLoop");
}

// A loop of the application's own: installing it makes the kernel's alarms with it.
struct OwnLoop {
  static inline int alarms_made = 0;
  static inline int alarm_cells[5];
  // These handles are compared and not used as alarms, so addresses of plain ints will do. Call n,
  // counted from 0, returns cell n, which lets the test check the order of creation.
  static tev_Alarm create() { return reinterpret_cast<tev_Alarm>(&alarm_cells[alarms_made++]); }
};

TEST(MainLoopTable, InstallingALoopMakesTheFiveKernelAlarmsWithIt) {
  static tev_MainLoop own{};
  own.ml_create_alarm = OwnLoop::create;
  tev_SetMainLoop(&own);
  EXPECT_EQ(OwnLoop::alarms_made, 5);
  const tev_Alarm cells[] = {_tev_gcoAlarm, _tev_gccAlarm, _tev_ioAlarm, _tev_callAlarm,
                             _tev_udpAlarm};
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(cells[i], reinterpret_cast<tev_Alarm>(&OwnLoop::alarm_cells[i]));
}

// A foreign loop beside the default one.
struct Foreign {
  static inline std::vector<std::string> calls;
  // Affects reg_in alone. The callback kept in fired lets the test play the timer and call it by
  // hand.
  static inline bool refuse = false;
  static inline tev_AlarmFired fired = nullptr;
  static tev_boolean reg_in(int, tev_IOHandler, void*) {
    calls.push_back("in");
    return !refuse;
  }
  static tev_boolean unreg_in(int) {
    calls.push_back("unin");
    return 1;
  }
  static tev_boolean reg_out(int, tev_IOHandler, void*) {
    calls.push_back("out");
    return 1;
  }
  static tev_boolean unreg_out(int) {
    calls.push_back("unout");
    return 1;
  }
  static void set_alarm(tev_FineTime, tev_AlarmFired f) {
    calls.push_back("alarm");
    fired = f;
  }
  static void cancel_alarm() { calls.push_back("cancel"); }
};

TEST(ForeignLoop, IsToldOfEverySourceAndOfTheTimerAndCanRefuseASource) {
  SocketPair p;
  ASSERT_TRUE(tev_RegisterInputSource(p.near, serve, nullptr));
  ASSERT_TRUE(tev_RegisterOutputSource(p.near, serve, nullptr));
  // Both sources are already in the table, so adding the foreign loop reports them to it in order
  // of registration. Adding the same six functions again is refused.
  EXPECT_TRUE(tev_AddRegisterersToDefault(Foreign::reg_in, Foreign::unreg_in, Foreign::reg_out,
                                          Foreign::unreg_out, Foreign::set_alarm,
                                          Foreign::cancel_alarm));
  EXPECT_THAT(Foreign::calls, ElementsAre("in", "out"));
  EXPECT_FALSE(tev_AddRegisterersToDefault(Foreign::reg_in, Foreign::unreg_in, Foreign::reg_out,
                                           Foreign::unreg_out, Foreign::set_alarm,
                                           Foreign::cancel_alarm));

  Foreign::calls.clear();
  Foreign::refuse = true;
  EXPECT_FALSE(tev_RegisterInputSource(p.far, serve, nullptr));
  EXPECT_FALSE(tev_UnregisterInputSource(p.far));  // the refused entry was taken out again
  // The foreign loop is told twice to drop a descriptor that it refused, so an unregister callback
  // has to cope with one it does not watch.
  EXPECT_THAT(Foreign::calls, ElementsAre("in", "unin", "unin"));

  Foreign::calls.clear();
  tev_Alarm alarm = tevtest::kept(tev_CreateAlarm());
  tev_SetAlarm(alarm, later_by(0), log_alarm, const_cast<char*>("fired"));
  ASSERT_NE(Foreign::fired, nullptr);
  // This time is read after the alarm's own due time, so the alarm counts as due. No alarm is left
  // afterwards, and the foreign timer is cancelled instead of being set again.
  Foreign::fired(later_by(0));
  EXPECT_THAT(Log::events, ElementsAre("fired"));
  EXPECT_THAT(Foreign::calls, ElementsAre("alarm", "cancel"));

  EXPECT_EXIT(
      tev_AddRegisterersToDefault(Foreign::reg_in, nullptr, Foreign::reg_out, Foreign::unreg_out,
                                  Foreign::set_alarm, Foreign::cancel_alarm),
      testing::ExitedWithCode(tevtest::assertion_failure_status), "NIL extra registerer");
}

}  // namespace
