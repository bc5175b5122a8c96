// Clients of the C runtime with sixteen threads, through generated C stubs, against a threaded
// C server in another process: on every protocol and transport, with callbacks, with objects
// handed out and let go, with calls that wait for each other, with a small descriptor budget
// that evicts idle connections, and with the server killed while calls run. Every reply is
// checked.

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/lsan_interface.h>
#define THREADS_TEST_LEAK_CHECKER 1
#endif
#endif

#include "relay_server_c.h"
#include "stress.hh"
#include "tevchdrs.h"

extern "C" {
#include "relay.h"
}

namespace {

using namespace threads_test;

// A failed call's system exception, "ok" when env holds none; env is cleared.
std::string outcome(CORBA_Environment& env) {
  if (TEV_C_SUCCESSFUL(&env)) return "ok";
  std::string what = std::string("exception ") + (env.returnCode ? env.returnCode : "?");
  if (env._major == TEV_C_SYSTEM_EXCEPTION && env.ptr)
    what += " completed " +
            std::to_string(static_cast<TEV_C_SystemExceptionValue*>(env.ptr)->completed);
  CORBA_exception_free(&env);
  return what;
}

// Each row's server closes itself on a thread of its own after this many adds.
constexpr int adds_before_closing = 24;
void serve_then_close(int handle_fd) {
  relay_serve_c_closing(handle_fd, adds_before_closing);
}

template <void (*serve)(int)>
struct ClientsOf : testing::Test {
  Child server{serve};
  relay_Relay relays[RELAY_ROWS] = {};
  relay_Caller caller = nullptr;

  void SetUp() override {
    std::string handles[RELAY_ROWS];
    for (std::string& handle : handles) handle = server.line(handle_wait);
    ASSERT_TRUE(TEV_C_EnableThreads(tev_InitializeOSThreading, tev_OSForkNewThread));
    tev_SetFDBudget(256);
    relay__Initialize();
    relay__InitializeServer();
    for (int r = 0; r < RELAY_ROWS; ++r) {
      ASSERT_EQ(handles[r].rfind("tev:", 0), 0u) << relay_rows[r].name << ": " << handles[r];
      CORBA_Environment env{};
      relays[r] = relay_Relay__CreateFromSBH(handles[r].data(), &env);
      ASSERT_EQ(outcome(env), "ok") << relay_rows[r].name;
      ASSERT_NE(relays[r], nullptr);
    }
    char record_marking[] = "sunrpcrm", tcp[] = "tcp_127.0.0.1_0";
    char* tinfo[] = {record_marking, tcp, nullptr};
    tev_Server own = TEV_C_InitializeServer(nullptr, nullptr, "sunrpc", tinfo, nullptr, tev_TRUE);
    ASSERT_NE(own, nullptr);
    caller = relay_Caller__CreateTrue(const_cast<char*>("caller"), own, nullptr);
    ASSERT_NE(caller, nullptr);
  }

  // add and echo with values of this thread and round; "" when both came back right.
  std::string add_and_echo(relay_Relay relay, int t, int i) {
    CORBA_Environment env{};
    const CORBA_long sum = relay_Relay_add(relay, t * 100000, i, &env);
    if (std::string o = outcome(env); o != "ok") return "add: " + o;
    if (sum != t * 100000 + i) return "add gave " + std::to_string(sum);
    std::string text = "thread " + std::to_string(t) + " call " + std::to_string(i);
    char* echoed = relay_Relay_echo(relay, text.data(), &env);
    if (std::string o = outcome(env); o != "ok") return "echo: " + o;
    const bool same = echoed && text == echoed;
    CORBA_free(echoed);
    return same ? "" : "echo gave another text";
  }
};

using CClients = ClientsOf<relay_serve_c>;
using CClientsOfClosingServers = ClientsOf<serve_then_close>;

TEST_F(CClients, SixteenThreadsGetTheirOwnRepliesOnEveryProtocolAndTransport) {
  run_rows("add and echo", 20, [&](int r, int t, int i) { return add_and_echo(relays[r], t, i); });
}

TEST_F(CClients, TheServerCallsBackIntoTheClientWhileItsOtherCallsRun) {
  run_rows("callbacks", 10, [&](int r, int t, int i) -> std::string {
    if (!relay_rows[r].carries_objects) return add_and_echo(relays[r], t, i);
    if (t % 2) return add_and_echo(relays[r], t, i);
    CORBA_Environment env{};
    const CORBA_long n = t * 1000 + i;
    const CORBA_long answer = relay_Relay_ask(relays[r], caller, n, &env);
    if (std::string o = outcome(env); o != "ok") return "ask: " + o;
    return answer == 2 * n + 1 ? "" : "ask gave " + std::to_string(answer);
  });
}

// Over a protocol of concurrent requests the two threads' calls share a connection: the first
// returns only if the server reads and serves the second while the first still runs.
TEST_F(CClients, ACallThatWaitsForTheNextOneIsAnsweredWhenItArrives) {
  for (int r = 0; r < RELAY_ROWS; ++r) {
    // A datagram resent while its call waits would be served as a call of its own.
    if (std::strcmp(relay_rows[r].name, "sunrpc-udp") == 0) continue;
    Watchdog watchdog(std::string("pairs on ") + relay_rows[r].name, 60);
    Faults faults;
    on_threads(2, [&](int t) {
      for (int i = 0; i < 10 * repeats(); ++i) {
        CORBA_Environment env{};
        const CORBA_long partner = relay_Relay_pair(relays[r], t * 1000 + i, &env);
        if (std::string o = outcome(env); o != "ok")
          faults.add(t, "pair: " + o);
        else if (partner != (1 - t) * 1000 + i)
          faults.add(t, "paired with " + std::to_string(partner));
      }
    });
    ASSERT_EQ(faults.count(), 0) << relay_rows[r].name << "\n" << faults.text();
  }
}

TEST_F(CClients, ObjectsHandedOutAndLetGoAnswerForThemselves) {
  run_rows("objects", 10, [&](int r, int t, int i) -> std::string {
    if (!relay_rows[r].carries_objects) return add_and_echo(relays[r], t, i);
    CORBA_Environment env{};
    const CORBA_long n = t * 1000 + i;
    relay_Relay spawned = relay_Relay_spawn(relays[r], n, &env);
    if (std::string o = outcome(env); o != "ok") return "spawn: " + o;
    const CORBA_long value = relay_Relay_value(spawned, &env);
    std::string fault = outcome(env);
    fault = fault != "ok" ? "value: " + fault
            : value != n  ? "value gave " + std::to_string(value)
                          : "";
    CORBA_Object_release(spawned, &env);
    return fault.empty() ? outcome(env) == "ok" ? "" : "release failed" : fault;
  });
}

// With room for two connections to six servers, each call on another row evicts an idle
// connection that another thread may be about to use. A call that finds no room at all fails
// with NO_RESOURCES before it is sent; every other call answers right.
TEST_F(CClients, ASmallBudgetEvictsIdleConnectionsWhileCallsRun) {
  const tev_cardinal held = tev_SetFDBudget(0);  // the ports' descriptors, and nothing idle
  ASSERT_EQ(tev_SetFDBudget(held + 2), held + 2);
  for (int repeat = 0; repeat < repeats(); ++repeat) {
    Watchdog watchdog("calls within a budget of two connections", 120);
    Faults faults;
    std::atomic<int> answered{0};
    on_threads(client_threads, [&](int t) {
      for (int i = 0; i < 12; ++i) {
        const int r = (t + i) % RELAY_ROWS;
        CORBA_Environment env{};
        const CORBA_long sum = relay_Relay_add(relays[r], t, i, &env);
        const std::string o = outcome(env);
        if (o == "ok" && sum == t + i)
          ++answered;
        else if (o != std::string("exception ") + ex_CORBA_NO_RESOURCES + " completed " +
                          std::to_string(TEV_C_COMPLETED_NO))
          faults.add(t, relay_rows[r].name + std::string(": ") +
                            (o == "ok" ? "add gave " + std::to_string(sum) : o));
      }
    });
    ASSERT_EQ(faults.count(), 0) << "repeat " << repeat << "\n" << faults.text();
    EXPECT_GT(answered.load(), 0);
  }
}

// Holds Caller.back up for a negative n until the test lets it go, so that the call that led
// to it waits for its reply for as long as the test likes.
class CallbackGate {
 public:
  static CallbackGate& the() {
    static CallbackGate gate;
    return gate;
  }
  static void hold(int) { the().wait_for_release(); }

  // True once a callback is held, false after 20 seconds without one.
  bool wait_until_held() {
    std::unique_lock<std::mutex> lock(lock_);
    return changed_.wait_for(lock, std::chrono::seconds(20), [this] { return held_; });
  }
  void release() {
    std::lock_guard<std::mutex> lock(lock_);
    released_ = true;
    changed_.notify_all();
  }
  void reset() {
    std::lock_guard<std::mutex> lock(lock_);
    held_ = released_ = false;
  }

 private:
  void wait_for_release() {
    std::unique_lock<std::mutex> lock(lock_);
    held_ = true;
    changed_.notify_all();
    changed_.wait_for(lock, std::chrono::seconds(20), [this] { return released_; });
  }

  std::mutex lock_;
  std::condition_variable changed_;
  bool held_ = false, released_ = false;
};

// One thread's call waits for a reply that its callback holds up, and another thread
// interrupts it through the interrupt handle of its object. That call alone ends, with
// NO_RESPONSE, the minor code of an interruption and completion MAYBE; the calls of fourteen
// other threads to the same server go on answering right, and the next call on the
// interrupted object answers right although the late reply comes in after all.
TEST_F(CClients, AnInterruptedCallEndsAloneAndItsObjectAnswersTheNextCall) {
  relay_back_hold = CallbackGate::hold;
  const std::string interrupted = std::string("exception ") + ex_CORBA_NO_RESPONSE + " completed " +
                                  std::to_string(TEV_C_COMPLETED_MAYBE);
  for (int repeat = 0; repeat < repeats(); ++repeat)
    for (int r = 0; r < RELAY_ROWS; ++r) {
      Watchdog watchdog(std::string("an interrupted call on ") + relay_rows[r].name, 60);
      CallbackGate::the().reset();
      CORBA_Environment env{};
      relay_Relay target = relay_Relay_spawn(relays[r], r + 7, &env);
      ASSERT_EQ(outcome(env), "ok") << relay_rows[r].name;
      TEV_C_InterruptHandle handle = TEV_C_NewInterruptHandle();
      ASSERT_NE(handle, nullptr);
      TEV_C_SetObjectInterruptHandle(target, handle);
      std::atomic<bool> done{false};
      Faults faults;
      on_threads(client_threads, [&](int t) {
        if (t == 0) {
          CORBA_Environment held{};
          const CORBA_long answer = relay_Relay_ask(target, caller, -1, &held);
          const bool minor_right =
              held._major == TEV_C_SYSTEM_EXCEPTION && held.ptr &&
              static_cast<TEV_C_SystemExceptionValue*>(held.ptr)->minor == 65536;
          if (std::string o = outcome(held); o != interrupted || !minor_right)
            faults.add(t, "held call: " + (o == "ok" ? "gave " + std::to_string(answer) : o));
          CallbackGate::the().release();
          CORBA_Environment next{};
          const CORBA_long value = relay_Relay_value(target, &next);
          if (std::string o = outcome(next); o != "ok")
            faults.add(t, "next call: " + o);
          else if (value != r + 7)
            faults.add(t, "next call gave " + std::to_string(value));
          done = true;
        } else if (t == 1) {
          if (!CallbackGate::the().wait_until_held()) return faults.add(t, "no callback held");
          // Once a round, the interruption comes after the waiting call's slice on the socket
          // has run out, when it may have gone on to read.
          if (repeat == 0) std::this_thread::sleep_for(std::chrono::milliseconds(400));
          TEV_C_InterruptHandleCalls(handle);
        } else {
          for (int i = 0; i < 2000 && (i < 3 || !done); ++i)
            if (std::string fault = add_and_echo(relays[r], t, i); !fault.empty())
              return faults.add(t, fault);
        }
      });
      CallbackGate::the().release();
      ASSERT_EQ(faults.count(), 0) << relay_rows[r].name << ", repeat " << repeat << "\n"
                                   << faults.text();
      TEV_C_SetObjectInterruptHandle(target, nullptr);
      tev_free(handle);
      CORBA_Object_release(target, &env);
      ASSERT_EQ(outcome(env), "ok");
    }
}

// A call that the dead server could not answer fails with a system exception; none comes back
// with a wrong value, and none waits for ever.
TEST_F(CClients, CallsWhileTheServerIsKilledFailOrAnswerRightAndNeverHang) {
  add_while_the_server_is_killed("calls to a killed server", server, [&](int r, int t, int i) {
    CORBA_Environment env{};
    const CORBA_long sum = relay_Relay_add(relays[r], t, i, &env);
    if (TEV_C_SUCCESSFUL(&env))
      return Answer{true, sum == t + i ? "" : "add gave " + std::to_string(sum)};
    const bool system = env._major == TEV_C_SYSTEM_EXCEPTION;
    CORBA_exception_free(&env);
    return Answer{false, system ? "" : "not a system exception"};
  });
}

// Each server closes itself, its port and its objects while sixteen threads call it. A call
// in flight answers right or fails with a system exception, none hangs, and once the server is
// closed a new call fails before anything of it was done: no server listens at the object's
// contact, so the reference is no good (INV_OBJREF, completion NO).
TEST_F(CClientsOfClosingServers, CallsWhileTheServerClosesAnswerRightOrFailAndNewCallsFail) {
  Watchdog watchdog("calls to closing servers", 120);
  std::atomic<int> answered{0}, failed{0};
  Faults faults;
  on_threads(client_threads, [&](int t) {
    for (int i = 0; i < 30; ++i) {
      const int r = (t + i) % RELAY_ROWS;
      // A closed UDP server is found out only when the retransmissions run out.
      if (r == 1 && i > 6) continue;
      CORBA_Environment env{};
      const CORBA_long sum = relay_Relay_add(relays[r], t, i, &env);
      if (TEV_C_SUCCESSFUL(&env)) {
        ++answered;
        if (sum != t + i)
          faults.add(t, relay_rows[r].name + std::string(": add gave ") + std::to_string(sum));
        continue;
      }
      ++failed;
      if (env._major != TEV_C_SYSTEM_EXCEPTION)
        faults.add(t, relay_rows[r].name + std::string(": not a system exception"));
      CORBA_exception_free(&env);
    }
  });
  EXPECT_EQ(faults.count(), 0) << faults.text();
  EXPECT_GE(answered.load(), adds_before_closing);
  EXPECT_GT(failed.load(), 0);
  for (int r = 0; r < RELAY_ROWS; ++r) {
    if (r == 1) continue;
    CORBA_Environment env{};
    relay_Relay_add(relays[r], 1, 2, &env);
    EXPECT_EQ(outcome(env), std::string("exception ") + ex_CORBA_INV_OBJREF + " completed " +
                                std::to_string(TEV_C_COMPLETED_NO))
        << relay_rows[r].name;
  }
}

#ifdef THREADS_TEST_LEAK_CHECKER
using LeaksNotCounted = __lsan::ScopedDisabler;
#else
struct LeaksNotCounted {
  LeaksNotCounted() {}  // a scope like the checker's, without a checker
};
#endif

// The same in one process: its own threaded servers, called through references made from
// their handles by sixteen threads, are closed by another thread meanwhile. A reference to a
// true object of the process is the object itself, and its methods are called directly, so
// every call answers right, before the closing and after it, and nothing of the closing
// reaches the callers.
TEST(CInProcess, CallsWhileTheProcessClosesItsOwnServersAllAnswerRight) {
  // Nothing frees the ports of a closed server (its listener threads end without destroying
  // them) nor the records of its detached objects, which are the holder's: the leak checker is
  // not to count what this test makes until that is mended.
  const LeaksNotCounted not_counted;
  ASSERT_TRUE(TEV_C_EnableThreads(tev_InitializeOSThreading, tev_OSForkNewThread));
  tev_SetFDBudget(256);
  relay__Initialize();
  relay__InitializeServer();
  tev_Server servers[RELAY_ROWS] = {};
  relay_Relay relays[RELAY_ROWS] = {};
  for (int r = 0; r < RELAY_ROWS; ++r) {
    servers[r] = TEV_C_InitializeServer(nullptr, nullptr, relay_rows[r].pinfo,
                                        const_cast<tev_TransportInfo>(relay_rows[r].tinfo), nullptr,
                                        tev_TRUE);
    ASSERT_NE(servers[r], nullptr) << relay_rows[r].name;
    relay_Relay own = relay_Relay__CreateTrue(const_cast<char*>("relay"), servers[r], nullptr);
    std::string handle = TEV_C_SBHOfObject(own);
    CORBA_Environment env{};
    relays[r] = relay_Relay__CreateFromSBH(handle.data(), &env);
    ASSERT_EQ(outcome(env), "ok") << relay_rows[r].name;
  }
  Watchdog watchdog("calls to servers closed in their own process", 120);
  std::atomic<int> answered{0};
  Faults faults;
  std::thread closer([&] {
    while (answered < client_threads * 3 && faults.count() == 0) std::this_thread::yield();
    for (tev_Server server : servers) {
      CORBA_Environment env{};
      TEV_C_CloseServer(server, nullptr, nullptr, nullptr, &env);
    }
  });
  on_threads(client_threads, [&](int t) {
    for (int i = 0; i < 30; ++i) {
      const int r = (t + i) % RELAY_ROWS;
      CORBA_Environment env{};
      const CORBA_long sum = relay_Relay_add(relays[r], t, i, &env);
      if (std::string o = outcome(env); o != "ok")
        faults.add(t, relay_rows[r].name + std::string(": ") + o);
      else if (sum != t + i)
        faults.add(t, relay_rows[r].name + std::string(": add gave ") + std::to_string(sum));
      else
        ++answered;
    }
  });
  closer.join();
  EXPECT_EQ(faults.count(), 0) << faults.text();
  for (int r = 0; r < RELAY_ROWS; ++r) {
    CORBA_Environment env{};
    EXPECT_EQ(relay_Relay_add(relays[r], 1, 2, &env), 3) << relay_rows[r].name;
    EXPECT_EQ(outcome(env), "ok") << relay_rows[r].name;
  }
}

}  // namespace
