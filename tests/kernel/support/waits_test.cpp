#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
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

// Runs proc(rock) from the main loop once `milliseconds` have passed.
void soon(int milliseconds, tev_AlarmProc proc, void* rock) {
  tev_SetAlarm(tevtest::kept(tev_CreateAlarm()), later_by(milliseconds), proc, rock);
}

void write_byte(void* far) {
  EXPECT_EQ(::write(*static_cast<int*>(far), "x", 1), 1);
}

void fill_send_buffer(int fd) {
  static char block[65536];
  while (::send(fd, block, sizeof block, MSG_DONTWAIT) > 0) {
  }
}

TEST(SingleThreadedWait, ReturnsSureOnceTheSocketIsReadableAndLeavesItUnregistered) {
  SocketPair p;
  soon(5, write_byte, &p.far);
  int sure = -1;
  tev_Error err = TEV_INIT_NO_ERR;
  _tev_WaitForInputOnFD(p.near, &sure, nullptr, &err);
  EXPECT_EQ(sure, 1);
  EXPECT_FALSE(TEV_ERRNOK(err));
  EXPECT_FALSE(tev_UnregisterInputSource(p.near));
}

// A socket that already has a source of its own (an idle connection's watcher) is waited on,
// alone and beside another socket: the wait takes out only its own entry, so the source is
// served afterwards.
TEST(SingleThreadedWait, LeavesAnOlderSourceOfTheSameSocketRegistered) {
  static int served;
  static int stop;
  const auto source = [](int, void*) {
    ++served;
    tev_ExitMainLoop(&stop);
  };
  for (const bool beside_another : {false, true}) {
    SCOPED_TRACE(beside_another ? "beside another socket" : "alone");
    SocketPair p, other;
    served = 0;
    ASSERT_TRUE(tev_RegisterInputSource(p.near, source, nullptr));
    if (beside_another) {
      ASSERT_TRUE(tev_RegisterInputSource(other.near, source, nullptr));
    }
    p.make_readable();
    int sure = -1;
    tev_Error err = TEV_INIT_NO_ERR;
    _tev_WaitForInputOnFD(p.near, &sure, nullptr, &err);
    EXPECT_EQ(sure, 1);
    EXPECT_EQ(served, 0);
    tev_RunMainLoop(&stop);
    EXPECT_EQ(served, 1);
    EXPECT_TRUE(tev_UnregisterInputSource(p.near));
    EXPECT_FALSE(tev_UnregisterInputSource(p.near));
    if (beside_another) {
      EXPECT_TRUE(tev_UnregisterInputSource(other.near));
    }
  }
}

// A wait beside another socket's source, with no alarm due, polls both sockets itself; the
// other one turning ready is served while the wait goes on, and here its source is what makes
// the waited socket readable.
TEST(SingleThreadedWait, ServesAnotherSourceThatTurnsReadyWhileItWaits) {
  static SocketPair* waited;
  static int served;
  static int stop;
  SocketPair p, other;
  waited = &p;
  served = 0;
  soon(
      0, [](void*) { tev_ExitMainLoop(&stop); }, nullptr);
  tev_RunMainLoop(&stop);  // the loop's first run, which reads its test mode, is behind it
  const auto source = [](int fd, void*) {
    ++served;
    EXPECT_TRUE(tev_UnregisterInputSource(fd));
    write_byte(&waited->far);
  };
  ASSERT_TRUE(tev_RegisterInputSource(other.near, source, nullptr));
  other.make_readable();
  int sure = -1;
  tev_Error err = TEV_INIT_NO_ERR;
  _tev_WaitForInputOnFD(p.near, &sure, nullptr, &err);
  EXPECT_EQ(sure, 1);
  EXPECT_EQ(served, 1);
  EXPECT_FALSE(TEV_ERRNOK(err));
  EXPECT_FALSE(tev_UnregisterInputSource(p.near));
}

// While one wait runs its nested loop, an alarm waits on the same socket again: the inner wait
// learns of the input, the outer one returns unsure and would try again.
struct Nested {
  static inline SocketPair* pair;
  static inline int inner_sure = -1;
  static inline std::vector<const char*> order;
  static void inner_wait(void*) {
    soon(5, write_byte, &pair->far);
    tev_Error err = TEV_INIT_NO_ERR;
    _tev_WaitForInputOnFD(pair->near, &inner_sure, nullptr, &err);
    order.push_back("inner returned");
  }
};

TEST(SingleThreadedWait, NestedWaitsOnOneSocketEndTogetherAndOnlyTheInnermostIsSure) {
  SocketPair p;
  Nested::pair = &p;
  soon(0, Nested::inner_wait, nullptr);
  int outer_sure = -1;
  tev_Error err = TEV_INIT_NO_ERR;
  _tev_WaitForInputOnFD(p.near, &outer_sure, nullptr, &err);
  Nested::order.push_back("outer returned");
  EXPECT_EQ(Nested::inner_sure, 1);
  EXPECT_EQ(outer_sure, 0);
  EXPECT_THAT(Nested::order, ElementsAre("inner returned", "outer returned"));
  EXPECT_FALSE(tev_UnregisterInputSource(p.near));
}

TEST(SingleThreadedWait, ADeadlineEndsTheWaitUnsureAndUnregistered) {
  SocketPair p;
  // The deadline lies ten minutes ahead; the clock is moved on instead of waited for.
  const tev_FineTime deadline = later_by(600000);
  soon(
      5, [](void*) { _tev_test_AdvanceClock(600000); }, nullptr);
  const auto start = std::chrono::steady_clock::now();
  int sure = -1;
  tev_Error err = TEV_INIT_NO_ERR;
  tev_FineTime limit = deadline;
  _tev_WaitForInputOnFD(p.near, &sure, &limit, &err);
  EXPECT_EQ(sure, 0);
  EXPECT_FALSE(TEV_ERRNOK(err));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_FALSE(tev_UnregisterInputSource(p.near));
}

// An alarm's procedure waits with a deadline while another alarm, due earlier than that
// deadline, is pending: the nested loop serves both.
struct WaitInAlarm {
  static inline SocketPair* pair;
  static inline int sure = -1;
  static inline std::vector<const char*> order;
  static void wait_with_deadline(void*) {
    tev_FineTime limit = later_by(40);
    tev_Error err = TEV_INIT_NO_ERR;
    _tev_WaitForInputOnFD(pair->near, &sure, &limit, &err);
    order.push_back("wait returned");
  }
};

TEST(SingleThreadedWait, AWaitInsideAnAlarmProcedureStillMeetsItsDeadline) {
  SocketPair p;
  WaitInAlarm::pair = &p;
  soon(
      20, [](void*) { WaitInAlarm::order.push_back("earlier alarm"); }, nullptr);
  soon(0, WaitInAlarm::wait_with_deadline, nullptr);
  static int stop;
  soon(
      60, [](void*) { tev_ExitMainLoop(&stop); }, nullptr);
  // Should the deadline be missed, input ends the wait instead and the test fails at once.
  std::mutex m;
  std::condition_variable finished;
  bool done = false;
  std::thread watchdog([&] {
    std::unique_lock lock(m);
    if (!finished.wait_for(lock, std::chrono::seconds(5), [&] { return done; })) p.make_readable();
  });
  tev_RunMainLoop(&stop);
  {
    std::lock_guard lock(m);
    done = true;
  }
  finished.notify_all();
  watchdog.join();
  EXPECT_EQ(WaitInAlarm::sure, 0);
  EXPECT_THAT(WaitInAlarm::order, ElementsAre("earlier alarm", "wait returned"));
}

TEST(SingleThreadedWait, AShortDeadlinePassesInAboutItsTime) {
  SocketPair p;
  const auto start = std::chrono::steady_clock::now();
  tev_FineTime limit = later_by(100);
  int sure = -1;
  tev_Error err = TEV_INIT_NO_ERR;
  _tev_WaitForOutputOnFD((fill_send_buffer(p.near), p.near), &sure, &limit, &err);
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(sure, 0);
  EXPECT_GE(waited, std::chrono::milliseconds(90));
  EXPECT_LT(waited, std::chrono::seconds(2));
}

// A socket that cannot be written has a wait for output; inside it, a wait for input; inside
// that, the interruption of both.
struct Interrupt {
  static inline int fd;
  static inline int input_sure = -1;
  static inline tev_boolean answer = 0;
  static void wait_for_input(void*) {
    soon(
        0,
        [](void*) {
          tev_Error err = TEV_INIT_NO_ERR;
          answer = _tev_InterruptWaitsOnFD(fd, &err);
        },
        nullptr);
    tev_Error err = TEV_INIT_NO_ERR;
    _tev_WaitForInputOnFD(fd, &input_sure, nullptr, &err);
  }
};

TEST(SingleThreadedWait, InterruptionEndsTheWaitsOfBothDirections) {
  SocketPair p;
  fill_send_buffer(p.near);
  Interrupt::fd = p.near;
  soon(0, Interrupt::wait_for_input, nullptr);
  int output_sure = -1;
  tev_Error err = TEV_INIT_NO_ERR;
  _tev_WaitForOutputOnFD(p.near, &output_sure, nullptr, &err);
  EXPECT_TRUE(Interrupt::answer);
  EXPECT_EQ(Interrupt::input_sure, 0);
  EXPECT_EQ(output_sure, 0);
  EXPECT_FALSE(tev_UnregisterInputSource(p.near));
  EXPECT_FALSE(tev_UnregisterOutputSource(p.near));

  err = TEV_INIT_NO_ERR;
  EXPECT_TRUE(_tev_InterruptWaitsOnFD(p.far, &err));  // nobody waits: nothing to do
}

void never_ready(int, int* sure, tev_FineTime*, tev_Error* err) {
  *sure = 0;
  TEV_CLER(*err);
}
tev_WaitTech_s blocking = {never_ready, never_ready};

TEST(WaitTech, TakesOverTheWaitsAndRefusesInterruption) {
  EXPECT_EQ(tev_SetWaitTech(&blocking), &blocking);
  SocketPair p;
  int sure = -1;
  tev_Error err = TEV_INIT_NO_ERR;
  _tev_WaitForOutputOnFD(p.near, &sure, nullptr, &err);
  EXPECT_EQ(sure, 1);  // a write wait of a technology always counts as ready
  _tev_WaitForInputOnFD(p.near, &sure, nullptr, &err);
  EXPECT_EQ(sure, 0);
  EXPECT_FALSE(_tev_InterruptWaitsOnFD(p.near, &err));
  EXPECT_EQ(err.type, tev_ErrorType_bad_param);
  EXPECT_EQ(err.members.bad_param.minor, 21u);
  EXPECT_EXIT(tev_SetWaitTech(&blocking),
              testing::ExitedWithCode(tevtest::assertion_failure_status), "SetWaitTech");
}

TEST(WaitTech, CannotBeInstalledAfterAWait) {
  SocketPair p;
  tev_Error err = TEV_INIT_NO_ERR;
  _tev_InterruptWaitsOnFD(p.near, &err);
  EXPECT_EXIT(tev_SetWaitTech(&blocking),
              testing::ExitedWithCode(tevtest::assertion_failure_status), "SetWaitTech");
}

TEST(SocketRead, ReportsDataNothingAndTheEndOfTheStream) {
  SocketPair p;
  char buffer[16];
  tev_TransportReport report{1, 1};
  tev_Error err = TEV_INIT_NO_ERR;
  EXPECT_EQ(_tev_NbSockRead(p.near, buffer, sizeof buffer, &report, &err), 0u);
  EXPECT_FALSE(report.eof);
  EXPECT_FALSE(TEV_ERRNOK(err));

  ASSERT_EQ(::write(p.far, "abc", 3), 3);
  EXPECT_EQ(_tev_NbSockRead(p.near, buffer, 0, &report, &err), 0u);  // not the end of the stream
  EXPECT_FALSE(report.eof);
  EXPECT_EQ(_tev_NbSockRead(p.near, buffer, sizeof buffer, &report, &err), 3u);
  EXPECT_FALSE(report.eof);

  ::close(p.far);
  p.far = -1;
  EXPECT_EQ(_tev_NbSockRead(p.near, buffer, sizeof buffer, &report, &err), 0u);
  EXPECT_TRUE(report.eof);
  EXPECT_FALSE(TEV_ERRNOK(err));
}

TEST(SocketRead, AnyOtherFailureIsInternal3) {
  char buffer[4];
  tev_TransportReport report{};
  tev_Error err = TEV_INIT_NO_ERR;
  SocketPair p;
  const int not_a_socket = p.far;
  ::close(p.far);  // a descriptor that is no longer open
  p.far = -1;
  EXPECT_EQ(_tev_NbSockRead(not_a_socket, buffer, sizeof buffer, &report, &err), 0u);
  EXPECT_EQ(err.type, tev_ErrorType_internal);
  EXPECT_EQ(err.members.internal.minor, 3u);
}

// The write waits for room in the nested loop, which meanwhile serves the reader.
struct Drain {
  static inline size_t received = 0;
  static void read_some(int fd, void*) {
    char block[65536];
    const ssize_t n = ::read(fd, block, sizeof block);
    if (n > 0) received += static_cast<size_t>(n);
  }
};

TEST(SocketWrite, SendsEverythingWhileTheLoopServesTheReader) {
  SocketPair p;
  ASSERT_TRUE(tev_RegisterInputSource(p.far, Drain::read_some, nullptr));
  std::vector<char> bytes(4 << 20, 'z');
  tev_Error err = TEV_INIT_NO_ERR;
  EXPECT_TRUE(_tev_SockWrite(p.near, bytes.data(), static_cast<tev_cardinal>(bytes.size()), &err));
  EXPECT_FALSE(TEV_ERRNOK(err));
  while (Drain::received < bytes.size()) Drain::read_some(p.far, nullptr);
  EXPECT_EQ(Drain::received, bytes.size());
}

TEST(SocketWrite, ToAClosedPeerIsCommFailure8AndRaisesNoSignal) {
  ASSERT_EQ(::signal(SIGPIPE, SIG_DFL), SIG_DFL);
  SocketPair p;
  ::close(p.far);
  p.far = -1;
  tev_Error err = TEV_INIT_NO_ERR;
  EXPECT_FALSE(_tev_SockWrite(p.near, "hello", 5, &err));
  EXPECT_EQ(err.type, tev_ErrorType_comm_failure);
  EXPECT_EQ(err.members.comm_failure.minor, 8u);
  EXPECT_EQ(::signal(SIGPIPE, SIG_DFL), SIG_DFL);
}

}  // namespace
