/*
 * Exercises the operating-system thread package: mutexes, conditions, alarms, socket waits and
 * forked threads. The fixture installs the package before a test body makes any mutex, condition
 * or alarm, and that order is required: the last test makes a mutex first and is refused. That
 * test therefore stands outside the fixture and cannot share a process with the others. Short
 * sleeps give threads time to reach a wait, while time limits of several seconds tell a hang from
 * a slow host.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "captured_output.hh"
#include "kept.hh"
#include "later.hh"
#include "platform_socket.h"
#include "socket_pairs.hh"
#include "tev_test_main.hh"
#include "tevkern.h"

namespace {

using tevtest::later_by;

std::string take_output() {
  std::string text;
  text.swap(tevtest::captured_output());
  return text;
}

using namespace std::chrono_literals;
using testing::ContainsRegex;
using tevtest::SocketPair;

class Threaded : public testing::Test {
 protected:
  void SetUp() override {
    tev_Error err = TEV_INIT_NO_ERR;
    ASSERT_TRUE(tev_InitializeOSThreading(&err));
  }
};

TEST_F(Threaded, InstallsOnceWithConditionsAndAnAlarmOnlyLoop) {
  tev_Error err = TEV_INIT_NO_ERR;
  EXPECT_TRUE(tev_InitializeOSThreading(&err));
  EXPECT_FALSE(TEV_ERRNOK(err));
  EXPECT_TRUE(tev_CanCondition());
  EXPECT_NE(_tev_connHandoffChg, nullptr);
  EXPECT_FALSE(tev_UnregisterInputSource(3));
  SocketPair p;
  EXPECT_EXIT(tev_RegisterInputSource(
                  p.near, [](int, void*) {}, nullptr),
              testing::ExitedWithCode(tevtest::assertion_failure_status),
              "RegisterInputSource in threaded runtime");
}

TEST_F(Threaded, MutexesExcludeEachOtherAndRefuseMisuseInsteadOfDeadlocking) {
  long counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&counter] {
      for (int i = 0; i < 2000; ++i) {
        tev_AcquireMutex(tev_cmu);
        // A plain long, so the total of 4 times 2000 comes out reliably only if the mutex keeps
        // the threads apart.
        ++counter;
        tev_ReleaseMutex(tev_cmu);
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 8000);

  tev_Error err = TEV_INIT_NO_ERR;
  ASSERT_TRUE(tev_EnterMutex(tev_smu, false, &err));
  EXPECT_FALSE(tev_EnterMutex(tev_smu, false, &err));  // the same thread again
  EXPECT_EQ(err.type, tev_ErrorType_bad_locks);
  // The failed exit must leave the mutex with its owner, which is why the first thread can still
  // exit it below.
  std::thread([] {
    tev_Error other = TEV_INIT_NO_ERR;
    EXPECT_FALSE(tev_ExitMutex(tev_smu, false, &other));  // held by another thread
    EXPECT_EQ(other.type, tev_ErrorType_bad_locks);
  }).join();
  EXPECT_TRUE(tev_ExitMutex(tev_smu, false, &err));
}

// Waiters on one condition, each counted in once it holds the mutex and is about to wait.
struct Waiters {
  tev_Condition c;
  tev_Mutex m = tevtest::kept(tev_CreateMutex("test ", "m"));
  int waiting = 0;  // under m
  std::atomic<int> woken = 0;

  explicit Waiters(tev_Condition condition) : c(condition) {}

  std::thread start(tev_Mutex second = nullptr) {
    return std::thread([this, second] {
      // Without a second mutex the wait gets m twice, and m must then be acquired and released
      // just once. With one, m2 is taken before m.
      tev_Mutex m2 = second != nullptr ? second : m;
      if (m2 != m) tev_AcquireMutex(m2);
      tev_AcquireMutex(m);
      ++waiting;
      tev_Error err = TEV_INIT_NO_ERR;
      EXPECT_TRUE(tev_CMWait2(c, m, m2, &err));
      tev_HoldMutex(m);  // both are held again
      tev_HoldMutex(m2);
      ++woken;
      tev_ReleaseMutex(m);
      if (m2 != m) tev_ReleaseMutex(m2);
    });
  }

  // A thread raises waiting under m and then lets go of m only inside the wait. Whoever holds m
  // and reads n or more therefore knows that those n threads are waiting, and a notify sent after
  // this cannot come too early for them.
  void until_waiting(int n) {
    for (;;) {
      tev_AcquireMutex(m);
      const int now = waiting;
      tev_ReleaseMutex(m);
      if (now >= n) return;
      std::this_thread::sleep_for(1ms);
    }
  }

  void notify() {
    tev_AcquireMutex(m);
    tev_Error err = TEV_INIT_NO_ERR;
    EXPECT_TRUE(tev_CondNotify(c, &err));
    tev_ReleaseMutex(m);
  }
};

TEST_F(Threaded, ANotifyWakesEveryWaiterOfThatMomentAndNoLaterOne) {
  tev_Error err = TEV_INIT_NO_ERR;
  Waiters w(tevtest::kept(tev_CreateCondition("test ", "c", &err)));
  ASSERT_NE(w.c, nullptr);
  w.notify();  // nobody waits yet: lost
  std::thread a = w.start(), b = w.start();
  w.until_waiting(2);
  // Gives a remembered notification time to show itself: had the first notify been kept, a waiter
  // would have woken by now.
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(w.woken.load(), 0);
  w.notify();
  a.join();
  b.join();
  EXPECT_EQ(w.woken.load(), 2);
  EXPECT_FALSE(TEV_ERRNOK(tev_DestroyCondition(w.c)));
}

TEST_F(Threaded, AWaitWithTwoMutexesGivesUpBothAndTakesBothBack) {
  tev_Error err = TEV_INIT_NO_ERR;
  Waiters w(tevtest::kept(tev_CreateCondition("test ", "c2", &err)));
  tev_Mutex outer = tevtest::kept(tev_CreateMutex("test ", "outer"));
  std::thread t = w.start(outer);
  w.until_waiting(1);
  // If the wait kept outer, this would block for good, because the notify that ends the wait comes
  // later. It must be released again before the join, as the waiter needs both mutexes back to
  // finish.
  tev_AcquireMutex(outer);  // given up by the waiter
  tev_ReleaseMutex(outer);
  w.notify();
  t.join();
  EXPECT_EQ(w.woken.load(), 1);
}

TEST_F(Threaded, AWaitMustHoldItsMutex) {
  tev_Error err = TEV_INIT_NO_ERR;
  tev_Condition c = tevtest::kept(tev_CreateCondition("test ", "c3", &err));
  tev_Mutex m = tevtest::kept(tev_CreateMutex("test ", "m3"));
  EXPECT_FALSE(tev_CMWait2(c, m, m, &err));
  EXPECT_EQ(err.type, tev_ErrorType_broken_locks);
  EXPECT_EQ(tev_WaitCondition(c, m).type, tev_ErrorType_bad_locks);
  // m is not held here either, so the null condition is reported ahead of the missing lock.
  EXPECT_EQ(tev_WaitCondition(nullptr, m).type, tev_ErrorType_bad_param);
}

struct Fired {
  std::promise<void> done;
  std::atomic<int> count = 0;
  static void proc(void* rock) {
    auto* f = static_cast<Fired*>(rock);
    // A promise can be set only once, so later firings are just counted; the count lets a test
    // notice an alarm that fired twice.
    if (++f->count == 1) f->done.set_value();
  }
};

TEST_F(Threaded, AlarmsFireOnTheirOwnThreadsAndCanBeMovedOrCancelled) {
  Fired past, moved, cancelled;
  tev_Alarm a = tevtest::kept(tev_CreateAlarm()), b = tevtest::kept(tev_CreateAlarm()),
            c = tevtest::kept(tev_CreateAlarm());
  ASSERT_NE(a, nullptr);
  const auto start = std::chrono::steady_clock::now();
  tev_SetAlarm(a, later_by(-1000), Fired::proc, &past);
  tev_SetAlarm(b, later_by(60000), Fired::proc, &moved);
  // Replaces the setting of 60 seconds above. Firing within 5 seconds shows that the new time
  // counts, and a final count of 1 shows that one firing came of the two settings. A due time in
  // the past, as for the first alarm, fires without delay.
  tev_SetAlarm(b, later_by(30), Fired::proc, &moved);
  tev_SetAlarm(c, later_by(20), Fired::proc, &cancelled);
  tev_UnsetAlarm(c);
  EXPECT_EQ(past.done.get_future().wait_for(10s), std::future_status::ready);
  EXPECT_EQ(moved.done.get_future().wait_for(10s), std::future_status::ready);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  std::this_thread::sleep_for(50ms);  // well past the cancelled alarm's time
  EXPECT_EQ(cancelled.count.load(), 0);
  EXPECT_EQ(moved.count.load(), 1);
}

TEST_F(Threaded, ARunParksTheThreadUntilItsStopCellIsSet) {
  static int stop;
  tev_SetAlarm(
      tevtest::kept(tev_CreateAlarm()), later_by(10), [](void*) { tev_ExitMainLoop(&stop); },
      nullptr);
  tev_RunMainLoop(&stop);
  EXPECT_EQ(stop, 1);
}

TEST_F(Threaded, AReadWaitEndsAtItsDeadlineOrWhenTheSocketIsReadyOrClosed) {
  SocketPair p;
  int sure = -1;
  tev_Error err = TEV_INIT_NO_ERR;
  tev_FineTime due = later_by(200);
  const auto start = std::chrono::steady_clock::now();
  // Reaching the deadline is not an error: sure becomes 0 and err stays clear. A null deadline, as
  // in the later calls, waits without limit until the socket is ready or closed, and sure becomes
  // 1.
  _tev_WaitForInputOnFD(p.near, &sure, &due, &err);
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(sure, 0);
  EXPECT_FALSE(TEV_ERRNOK(err));
  EXPECT_GE(waited, 180ms);
  EXPECT_LT(waited, 5s);

  std::thread writer([&p] {
    std::this_thread::sleep_for(10ms);
    p.make_readable();
  });
  _tev_WaitForInputOnFD(p.near, &sure, nullptr, &err);
  writer.join();
  EXPECT_EQ(sure, 1);

  // Two threads wait on a socket that a third closes: both wake and find it closed.
  plat::SockResult listener = plat::open_stream_socket();
  ASSERT_GE(listener.count, 0);
  const int fd = static_cast<int>(listener.count);
  ASSERT_EQ(plat::bind_socket(fd, {plat::loopback_address(), 0}).error, plat::SockError::none);
  ASSERT_EQ(plat::listen_socket(fd, 1).error, plat::SockError::none);
  std::atomic<int> woken = 0;
  std::vector<std::thread> waiters;
  for (int i = 0; i < 2; ++i) {
    waiters.emplace_back([fd, &woken] {
      int s = -1;
      tev_Error e = TEV_INIT_NO_ERR;
      _tev_WaitForInputOnFD(fd, &s, nullptr, &e);
      if (s == 1 && !TEV_ERRNOK(e)) ++woken;
    });
  }
  // Lets both threads get into their waits first. They have no deadline, so only the close can end
  // them: the listener gets no connection. Each must then report sure as 1 without an error.
  std::this_thread::sleep_for(20ms);
  plat::close_socket(fd);
  for (auto& t : waiters) t.join();
  EXPECT_EQ(woken.load(), 2);
}

TEST_F(Threaded, ForkedThreadsRunTheirProcedure) {
  // Static because the procedure captures nothing and the forked thread is not joined; the promise
  // carries its result back.
  static std::promise<int> ran;
  static int arg = 42;
  tev_Error err = TEV_INIT_NO_ERR;
  ASSERT_TRUE(
      tev_OSForkNewThread([](void* a) { ran.set_value(*static_cast<int*>(a)); }, &arg, &err));
  std::future<int> got = ran.get_future();
  ASSERT_EQ(got.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(got.get(), 42);
}

TEST_F(Threaded, LockTracesNameTheThreadInHexadecimal) {
  tevtest::capture_diagnostics();
  tev_SetDebugLevel(0x2);  // LOCK
  tevtest::captured_output().clear();
  tev_AcquireMutex(tev_cmu);
  tev_ReleaseMutex(tev_cmu);
  const std::string text = take_output();
  // Nobody else wants the mutex, yet the wait is traced before the acquisition, so a waiting line
  // does not by itself mean contention.
  EXPECT_THAT(text,
              ContainsRegex("\\(thread [0-9a-f]{8}\\) waiting for \\(mutex \\[global cmu\\]\\)"));
  EXPECT_THAT(text,
              ContainsRegex("\\(thread [0-9a-f]{8}\\) acquired \\(mutex \\[global cmu\\]\\)"));
  EXPECT_THAT(text,
              ContainsRegex("\\(thread [0-9a-f]{8}\\) releasing \\(mutex \\[global cmu\\]\\)"));
}

TEST(ThreadPackage, IsRefusedOnceAMutexWasMade) {
  (void)tevtest::kept(tev_CreateMutex("early ", "m"));
  // The refusal comes as a false result, and the program goes on without conditions.
  tev_Error err = TEV_INIT_NO_ERR;
  EXPECT_FALSE(tev_InitializeOSThreading(&err));
  EXPECT_FALSE(tev_CanCondition());
}

}  // namespace
