// Clients of the C runtime with sixteen threads, through generated C stubs, against a threaded
// C server in another process: on every protocol and transport, with callbacks, with objects
// handed out and let go, with a small descriptor budget that evicts idle connections, and with
// the server killed while calls run. Every reply is checked.

#include <atomic>
#include <cstring>
#include <string>

#include "relay_server_c.h"
#include "stress.hh"
#include "tevchdrs.h"

extern "C" {
#include "relay.h"
#include "relay_rows.h"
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

struct CClients : testing::Test {
  Child server{relay_serve_c};
  relay_Relay relays[RELAY_ROWS] = {};
  relay_Caller caller = nullptr;

  void SetUp() override {
    std::string handles[RELAY_ROWS];
    for (std::string& handle : handles) handle = server.line();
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

  void run_rows(const char* what, int calls,
                const std::function<std::string(int, int, int)>& call) {
    for (int repeat = 0; repeat < repeats(); ++repeat)
      for (int r = 0; r < RELAY_ROWS; ++r) {
        Watchdog watchdog(std::string(what) + " on " + relay_rows[r].name, 60);
        Faults faults;
        on_threads(client_threads, [&](int t) {
          for (int i = 0; i < calls; ++i)
            if (std::string fault = call(r, t, i); !fault.empty()) faults.add(t, fault);
        });
        ASSERT_EQ(faults.count(), 0) << relay_rows[r].name << ", repeat " << repeat << "\n"
                                     << faults.text();
      }
  }
};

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

// A call that the dead server could not answer fails with a system exception; none comes back
// with a wrong value, and none waits for ever.
TEST_F(CClients, CallsWhileTheServerIsKilledFailOrAnswerRightAndNeverHang) {
  Watchdog watchdog("calls to a killed server", 120);
  std::atomic<int> answered{0}, failed{0};
  Faults faults;
  std::thread killer([&] {
    while (answered < client_threads * 4) std::this_thread::yield();
    server.kill_now();
  });
  on_threads(client_threads, [&](int t) {
    for (int i = 0; i < 40; ++i) {
      CORBA_Environment env{};
      relay_Relay relay = relays[(t + i) % RELAY_ROWS];
      // UDP waits out its retransmissions; keep its share small.
      if (relay == relays[1] && i > 8) continue;
      const CORBA_long sum = relay_Relay_add(relay, t, i, &env);
      if (TEV_C_SUCCESSFUL(&env)) {
        ++answered;
        if (sum != t + i) faults.add(t, "add gave " + std::to_string(sum));
      } else {
        ++failed;
        if (env._major != TEV_C_SYSTEM_EXCEPTION) faults.add(t, "not a system exception");
        CORBA_exception_free(&env);
      }
    }
  });
  killer.join();
  EXPECT_EQ(faults.count(), 0) << faults.text();
  EXPECT_GT(failed.load(), 0);
}

}  // namespace
