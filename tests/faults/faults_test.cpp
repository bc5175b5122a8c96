// Servers that die or are stalled, seen by clients of the generated C stubs: a killed server
// gives a system exception whose completion status tells the truth, never a result; a client
// that stops in the middle of a message holds up nobody else.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "loopback.hh"
#include "served_target.hh"

// Generated headers are C.
extern "C" {
#include "faults.h"
}

namespace {

using faults_test::ServedTarget;
using std::chrono::milliseconds;

// Sanitizers keep shadow and quarantined memory of their own in the server they watch.
#ifdef FAULTS_SANITIZED
constexpr long resident_bound_kib = 64 * 1024;
#else
constexpr long resident_bound_kib = 1024;
#endif

struct Stack {
  const char* name;
  std::vector<std::string> args;  // protocol, then transports
  bool datagram;
};

const Stack stacks[] = {
    {"sunrpc over TCP", {"sunrpc", "sunrpcrm", "tcp_127.0.0.1_0"}, false},
    {"sunrpc over UDP", {"sunrpc", "udp_127.0.0.1_0"}, true},
    {"brantle", {"brantle", "sunrpcrm", "tcp_127.0.0.1_0"}, false},
    {"iiop", {"iiop", "tcp_127.0.0.1_0"}, false},
    {"http", {"http", "tcp_127.0.0.1_0"}, false},
};

struct Outcome {
  bool succeeded = false;
  std::string exception;  // the system exception's id, or empty
  tev_cardinal completed = 99;
  CORBA_long result = 0;
};

std::string id_of(TEV_C_ExceptionCode code) {
#define FAULTS_TEST_NAME_(name, text) \
  if (code == ex_CORBA_##name) return #name;
  TEV_C_SYSTEM_EXCEPTIONS(FAULTS_TEST_NAME_)
#undef FAULTS_TEST_NAME_
  return code ? code : "(none)";
}

template <typename Call>
Outcome outcome_of(Call call) {
  CORBA_Environment env{};
  Outcome out;
  out.result = call(&env);
  out.succeeded = TEV_C_SUCCESSFUL(&env);
  if (env._major == TEV_C_SYSTEM_EXCEPTION) {
    out.exception = id_of(CORBA_exception_id(&env));
    out.completed =
        static_cast<TEV_C_SystemExceptionValue*>(CORBA_exception_value(&env))->completed;
  }
  CORBA_exception_free(&env);
  return out;
}

faults_Target bind(const ServedTarget& server) {
  faults__Initialize();
  CORBA_Environment env{};
  faults_Target target =
      faults_Target__CreateFromSBH(const_cast<char*>(server.handle().c_str()), &env);
  EXPECT_TRUE(TEV_C_SUCCESSFUL(&env)) << server.handle();
  CORBA_exception_free(&env);
  return target;
}

Outcome add(faults_Target target, CORBA_long a, CORBA_long b) {
  return outcome_of([&](CORBA_Environment* env) { return faults_Target_add(target, a, b, env); });
}

// What a client may be told of a server that died: no result, the failure of the link, and a
// completion status that does not claim the call ran.
void expect_truthful_failure(const Outcome& out, const Stack& stack, bool request_was_served) {
  EXPECT_FALSE(out.succeeded) << "result " << out.result;
  const std::vector<std::string> allowed =
      stack.datagram ? std::vector<std::string>{"NO_RESPONSE", "COMM_FAILURE", "INV_OBJREF"}
                     : std::vector<std::string>{"COMM_FAILURE", "INV_OBJREF"};
  EXPECT_NE(std::find(allowed.begin(), allowed.end(), out.exception), allowed.end())
      << out.exception;
  if (request_was_served)
    EXPECT_EQ(out.completed, static_cast<tev_cardinal>(TEV_C_COMPLETED_MAYBE));
  else
    EXPECT_NE(out.completed, static_cast<tev_cardinal>(TEV_C_COMPLETED_YES));
}

// Runs body once for each stack, against a server of its own with a target bound to it.
template <typename Body>
void on_each_stack(Body body) {
  for (const Stack& stack : stacks) {
    SCOPED_TRACE(stack.name);
    ServedTarget server(FAULTS_SERVER, stack.args);
    ASSERT_FALSE(server.handle().empty());
    faults_Target target = bind(server);
    ASSERT_NE(target, nullptr);
    body(stack, server, target);
  }
}

TEST(KilledServer, BeforeTheFirstCallTheCallFailsAndDidNotComplete) {
  on_each_stack([](const Stack& stack, ServedTarget& server, faults_Target target) {
    server.kill_now();
    const Outcome out = add(target, 2, 3);
    expect_truthful_failure(out, stack, false);
    EXPECT_EQ(out.completed, static_cast<tev_cardinal>(stack.datagram ? TEV_C_COMPLETED_MAYBE
                                                                      : TEV_C_COMPLETED_NO))
        << out.exception;
  });
}

TEST(KilledServer, DuringACallTheCallFailsWithCompletionMaybe) {
  on_each_stack([](const Stack& stack, ServedTarget& server, faults_Target target) {
    ASSERT_TRUE(add(target, 1, 1).succeeded);
    // The server says when the request is in its method; then it dies.
    std::thread killer([&server] {
      if (server.read_line(milliseconds(10000)) == "held") server.kill_now();
    });
    const Outcome out =
        outcome_of([&](CORBA_Environment* env) { return faults_Target_hold(target, env); });
    killer.join();
    EXPECT_EQ(server.pid(), -1) << "the request never reached the server";
    expect_truthful_failure(out, stack, true);
  });
}

TEST(KilledServer, AfterACallTheNextCallFailsAndNeverReturnsAResult) {
  on_each_stack([](const Stack& stack, ServedTarget& server, faults_Target target) {
    const Outcome first = add(target, 40, 2);
    ASSERT_TRUE(first.succeeded);
    EXPECT_EQ(first.result, 42);
    server.kill_now();
    for (int again = 0; again < 2; ++again)
      expect_truthful_failure(add(target, 2, 3), stack, false);
  });
}

// A connection to the server's port that sends the start of a record and then nothing.
struct StalledClient {
  int fd = -1;
  StalledClient(int port, const std::vector<unsigned char>& bytes)
      : fd(tevt::connect_to_loopback(port)) {
    EXPECT_GE(fd, 0);
    EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  ~StalledClient() { close(fd); }
  StalledClient(const StalledClient&) = delete;
  StalledClient& operator=(const StalledClient&) = delete;
};

TEST(StalledClient, OthersAreServedWhileOneStopsInTheMiddleOfAMessage) {
  for (const bool threads : {false, true}) {
    SCOPED_TRACE(threads ? "threaded server" : "single-threaded server");
    std::vector<std::string> args{"sunrpc", "sunrpcrm", "tcp_127.0.0.1_0"};
    if (threads) args.insert(args.begin(), "--threads");
    ServedTarget server(FAULTS_SERVER, args);
    ASSERT_FALSE(server.handle().empty());
    faults_Target target = bind(server);
    ASSERT_NE(target, nullptr);
    ASSERT_TRUE(add(target, 1, 2).succeeded);
    const long resident = server.resident_kib();
    // A record of 100 bytes of which 8 come, and one that claims 2 GiB and sends nothing.
    StalledClient part(server.port(), {0x80, 0, 0, 100, 0, 0, 0, 1, 0, 0, 0, 0});
    StalledClient claim(server.port(), {0xff, 0xff, 0xff, 0xff});
    std::this_thread::sleep_for(milliseconds(50));  // both reach the server first
    for (int i = 0; i < 50; ++i) {
      const Outcome out = add(target, i, 1);
      ASSERT_TRUE(out.succeeded) << i << " " << out.exception;
      EXPECT_EQ(out.result, i + 1);
    }
    EXPECT_LT(server.resident_kib() - resident, resident_bound_kib) << "kB";
  }
}

}  // namespace
