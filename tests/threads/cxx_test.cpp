// Clients of the C++ runtime with sixteen threads, through generated C++ stubs, against a
// threaded C++ server in another process: on every protocol and transport, with callbacks,
// with objects handed out and let go, with calls that wait for each other, and with the server
// killed while calls run. Every reply is checked.

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "relay.hh"
#include "stress.hh"

namespace {

using namespace threads_test;

// A true object of a server chosen at its making.
template <typename Base>
class OnServer : public Base {
 public:
  explicit OnServer(tevServer* server) : server_(server) {}
  tevServer* TEVGetServer() override { return server_; }

 private:
  tevServer* server_;
};

class Relay final : public OnServer<relay_T_Relay> {
 public:
  Relay(tevServer* server, tev_Integer value) : OnServer(server), value_(value) {}

  tev_Integer add(relayStatus*, tev_Integer a, tev_Integer b) override { return a + b; }
  relay_T_Text echo(relayStatus*, relay_T_Text s) override { return s; }
  tev_Integer ask(relayStatus* status, relay_T_Caller* c, tev_Integer n) override {
    const tev_Integer back = c->back(status, n);
    return status->returnCode == tev::Success ? back + 1 : -1;
  }
  // A new object for each call; the server keeps them all.
  relay_T_Relay* spawn(relayStatus*, tev_Integer n) override {
    return new Relay(TEVGetServer(), n);
  }
  tev_Integer value(relayStatus*) override { return value_; }
  // The first of two calls waits for the second, and each returns the other's number.
  tev_Integer pair(relayStatus*, tev_Integer n) override {
    static std::mutex lock;
    static std::condition_variable made;
    static bool open = false;
    static unsigned long pairs = 0;
    static tev_Integer first = 0, second = 0;
    std::unique_lock held(lock);
    if (open) {
      open = false;
      second = n;
      ++pairs;
      made.notify_all();
      return first;
    }
    open = true;
    first = n;
    const unsigned long mine = pairs;
    made.wait(held, [&] { return pairs != mine; });
    return second;
  }

 private:
  tev_Integer value_;
};

class Caller final : public OnServer<relay_T_Caller> {
 public:
  using OnServer::OnServer;
  tev_Integer back(relayStatus*, tev_Integer n) override { return 2 * n; }
};

// The runtime's fork with error, over the kernel's threads.
void start_thread(tev_ThreadProc proc, void* argument, tev_Error* err) {
  tev_OSForkNewThread(proc, argument, err);
}

void serve(int handle_fd) {
  if (!tevServer::StartThreading(tev_InitializeOSThreading, start_thread)) _exit(3);
  tev_SetFDBudget(256);
  relay__Initialize();
  for (const relay_row& row : relay_rows) {
    auto* server = new tevServer(nullptr, nullptr);
    if (!server->AddPort(row.pinfo, const_cast<tev_TransportInfo>(row.tinfo), tev_TRUE)) _exit(4);
    const char* handle = (new Relay(server, 0))->TEVStringBindingHandle();
    const std::string line = std::string(handle ? handle : "") + "\n";
    if (write(handle_fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) _exit(5);
  }
  tevServer::Run();
}

std::string outcome(const relayStatus& status) {
  return status.returnCode == tev::Success ? "ok" : std::string("exception ") + status.returnCode;
}

// The client's own server and callback object live as long as the process.
tevServer* own_server = nullptr;
Caller* own_caller = nullptr;

struct CxxClients : testing::Test {
  Child server{serve};
  relay_T_Relay* relays[RELAY_ROWS] = {};
  Caller* caller = nullptr;

  void SetUp() override {
    std::string handles[RELAY_ROWS];
    for (std::string& handle : handles) handle = server.line(handle_wait);
    ASSERT_TRUE(tevServer::StartThreading(tev_InitializeOSThreading, start_thread));
    tev_SetFDBudget(256);
    relay__Initialize();
    for (int r = 0; r < RELAY_ROWS; ++r) {
      ASSERT_EQ(handles[r].rfind("tev:", 0), 0u) << relay_rows[r].name << ": " << handles[r];
      relays[r] = relay_T_Relay::TEVCreateFromSBH(handles[r].data());
      ASSERT_NE(relays[r], nullptr) << relay_rows[r].name;
    }
    own_server = new tevServer(nullptr, nullptr);
    char record_marking[] = "sunrpcrm", tcp[] = "tcp_127.0.0.1_0";
    char* tinfo[] = {record_marking, tcp, nullptr};
    ASSERT_TRUE(own_server->AddPort("sunrpc", tinfo, tev_TRUE));
    caller = own_caller = new Caller(own_server);
  }

  std::string add_and_echo(relay_T_Relay* relay, int t, int i) {
    relayStatus status{};
    const tev_Integer sum = relay->add(&status, t * 100000, i);
    if (std::string o = outcome(status); o != "ok") return "add: " + o;
    if (sum != t * 100000 + i) return "add gave " + std::to_string(sum);
    std::string text = "thread " + std::to_string(t) + " call " + std::to_string(i);
    char* echoed = relay->echo(&status, text.data());
    if (std::string o = outcome(status); o != "ok") return "echo: " + o;
    const bool same = echoed && text == echoed;
    std::free(echoed);
    return same ? "" : "echo gave another text";
  }

  std::string call_back(relay_T_Relay* relay, int t, int i) {
    relayStatus status{};
    const tev_Integer n = t * 1000 + i;
    const tev_Integer answer = relay->ask(&status, caller, n);
    if (std::string o = outcome(status); o != "ok") return "ask: " + o;
    return answer == 2 * n + 1 ? "" : "ask gave " + std::to_string(answer);
  }

  std::string spawn_and_drop(relay_T_Relay* relay, int t, int i) {
    relayStatus status{};
    const tev_Integer n = t * 1000 + i;
    std::unique_ptr<relay_T_Relay> spawned(relay->spawn(&status, n));
    if (std::string o = outcome(status); o != "ok") return "spawn: " + o;
    if (!spawned) return "spawn gave no object";
    const tev_Integer value = spawned->value(&status);
    if (std::string o = outcome(status); o != "ok") return "value: " + o;
    return value == n ? "" : "value gave " + std::to_string(value);
  }
};

// Each thread mixes plain calls, callbacks and objects that come and go.
TEST_F(CxxClients, SixteenThreadsGetTheirOwnRepliesOnEveryProtocolAndTransport) {
  run_rows("C++ calls", 12, [&](int r, int t, int i) {
    return i % 3 == 0   ? add_and_echo(relays[r], t, i)
           : i % 3 == 1 ? call_back(relays[r], t, i)
                        : spawn_and_drop(relays[r], t, i);
  });
}

// Over a protocol of concurrent requests the two threads' calls share a connection: the first
// returns only if the server reads and serves the second while the first still runs.
TEST_F(CxxClients, ACallThatWaitsForTheNextOneIsAnsweredWhenItArrives) {
  for (int r = 0; r < RELAY_ROWS; ++r) {
    // A datagram resent while its call waits would be served as a call of its own.
    if (std::strcmp(relay_rows[r].name, "sunrpc-udp") == 0) continue;
    Watchdog watchdog(std::string("C++ pairs on ") + relay_rows[r].name, 60);
    Faults faults;
    on_threads(2, [&](int t) {
      for (int i = 0; i < 10 * repeats(); ++i) {
        relayStatus status{};
        const tev_Integer partner = relays[r]->pair(&status, t * 1000 + i);
        if (std::string o = outcome(status); o != "ok")
          faults.add(t, "pair: " + o);
        else if (partner != (1 - t) * 1000 + i)
          faults.add(t, "paired with " + std::to_string(partner));
      }
    });
    ASSERT_EQ(faults.count(), 0) << relay_rows[r].name << "\n" << faults.text();
  }
}

TEST_F(CxxClients, CallsWhileTheServerIsKilledFailOrAnswerRightAndNeverHang) {
  add_while_the_server_is_killed("C++ calls to a killed server", server, [&](int r, int t, int i) {
    relayStatus status{};
    const tev_Integer sum = relays[r]->add(&status, t, i);
    if (status.returnCode != tev::Success) return Answer{false, ""};
    return Answer{true, sum == t + i ? "" : "add gave " + std::to_string(sum)};
  });
}

}  // namespace
