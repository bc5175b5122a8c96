// Each allocation of a client's call, failed in turn: the call answers a system exception or
// runs the memory failure action, never a wrong result, and the next call works. Each try runs
// in a process of its own, since the failure action ends it. Likewise each allocation that a
// server makes to accept, read, dispatch and answer a request: the client hears a system
// exception or the server runs its failure action, and a server that lives serves the next
// request.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include "served_target.hh"
#include "tevkern_testing.h"

extern "C" {
#include "faults.h"
}

namespace {

using faults_test::ServedTarget;

// How one try ended, as its process's exit status.
enum Ending : int {
  untouched = 0,       // the call made fewer allocations than the one to fail
  raised = 1,          // a system exception, then a good call
  wrong = 2,           // a result or exception that is not the truth
  not_recovered = 3,   // the call after the failure failed
  failure_action = 4,  // the memory failure action ended the process
};

CORBA_long add(faults_Target target, CORBA_long a, CORBA_long b, bool* ok) {
  CORBA_Environment env{};
  const CORBA_long sum = faults_Target_add(target, a, b, &env);
  *ok = TEV_C_SUCCESSFUL(&env);
  CORBA_exception_free(&env);
  return sum;
}

// With warm, the connection is made by a call before; else the call made fails makes it.
Ending try_failing(const std::string& handle, bool warm, unsigned successes) {
  tev_SetMemFailureAction(failure_action);
  faults__Initialize();
  CORBA_Environment env{};
  faults_Target target = faults_Target__CreateFromSBH(const_cast<char*>(handle.c_str()), &env);
  if (!TEV_C_SUCCESSFUL(&env)) return not_recovered;
  bool ok = false;
  if (warm && (add(target, 1, 1, &ok) != 2 || !ok)) return not_recovered;

  _tev_test_FailAllocationAfter(successes);
  const CORBA_long sum = add(target, 40, static_cast<CORBA_long>(successes), &ok);
  const bool failure_came = !_tev_test_AllocationFailureArmed();
  _tev_test_FailAllocationAfter(-1);
  if (ok && sum != 40 + static_cast<CORBA_long>(successes)) return wrong;
  if (!failure_came) return ok ? untouched : wrong;
  for (int i = 0; i < 3; ++i) {
    if (add(target, i, 2, &ok) == i + 2 && ok) return raised;
  }
  return not_recovered;
}

TEST(AllocationFailures, EachAllocationOfACallFailedInTurnGivesAnErrorAndNothingCorrupt) {
  for (const char* transport : {"tcp_127.0.0.1_0", "udp_127.0.0.1_0"}) {
    SCOPED_TRACE(transport);
    std::vector<std::string> args{"sunrpc"};
    if (transport[0] == 't') args.push_back("sunrpcrm");
    args.push_back(transport);
    ServedTarget server(FAULTS_SERVER, args);
    ASSERT_FALSE(server.handle().empty());
    for (const bool warm : {false, true}) {
      SCOPED_TRACE(warm ? "a call on a made connection" : "the first call");
      int endings[5] = {};
      unsigned successes = 0;
      for (; successes < 400; ++successes) {
        const pid_t child = fork();
        if (child == 0) _exit(try_failing(server.handle(), warm, successes));
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status) << " at " << successes;
        const int ending = WEXITSTATUS(status);
        ASSERT_LT(ending, 5) << successes;
        ++endings[ending];
        EXPECT_NE(ending, wrong) << "allocation " << successes;
        EXPECT_NE(ending, not_recovered) << "allocation " << successes;
        if (ending == untouched) break;
      }
      EXPECT_LT(successes, 400u) << "the call never stopped allocating";
      // A call on a made connection may allocate nothing; the first call makes the connection.
      if (!warm) {
        EXPECT_GT(successes, 0u) << "a call that allocates nothing fails nothing";
      }
      std::printf("%s, %s: %u allocations; %d raised, %d ran the failure action\n", transport,
                  warm ? "warm" : "first call", successes, endings[raised],
                  endings[failure_action]);
    }
  }
}

// How a server's try ended.
enum ServerEnding : int {
  server_untouched,  // serving the request made fewer allocations than the one to fail
  server_raised,     // the client heard a system exception, and the next request was served
  server_survived,   // the request was answered right all the same, and so was the next
  server_action,     // the server ended by its memory (or assertion) failure action
  server_fault,      // anything else: a wrong result, a crash, a server that serves no more
};

// The outcome of failing allocation `successes` of a server started with `args`; what went
// wrong goes into *fault.
ServerEnding fail_in_server(const std::vector<std::string>& args, unsigned successes,
                            std::string* fault) {
  std::vector<std::string> all = args;
  const auto options_end = all.begin() + (all[0] == "--threads" ? 1 : 0);
  all.insert(options_end, {"--fail-after", std::to_string(successes)});
  ServedTarget server(FAULTS_SERVER, all);
  if (server.handle().empty()) return *fault = "no handle", server_fault;
  CORBA_Environment env{};
  faults_Target target =
      faults_Target__CreateFromSBH(const_cast<char*>(server.handle().c_str()), &env);
  if (!TEV_C_SUCCESSFUL(&env)) return *fault = "no surrogate", server_fault;
  bool ok = false;
  const CORBA_long sum = add(target, 40, static_cast<CORBA_long>(successes), &ok);
  if (ok && sum != 40 + static_cast<CORBA_long>(successes))
    return *fault = "add gave " + std::to_string(sum), server_fault;
  // A server that ended is not asked: over UDP each question would wait out its retries.
  int status = ok ? -1 : server.ended_status(std::chrono::milliseconds(300));
  if (status < 0)
    // The server says whether the failure is still to come, and disarms it.
    for (int i = 0; i < 3; ++i) {
      bool asked = false;
      const CORBA_long armed = add(target, -1, 0, &asked);
      if (!asked) continue;
      if (armed == 1)
        return ok ? server_untouched : (*fault = "failed without a failure", server_fault);
      if (add(target, 2, 3, &asked) != 5 || !asked) return *fault = "next request", server_fault;
      return ok ? server_survived : server_raised;
    }
  if (status < 0) status = server.ended_status(std::chrono::seconds(5));
  // A threaded server that cannot start the thread of a new connection fails an assertion:
  // the runtime's fork procedure has no way to report it.
  if (status >= 0 && WIFEXITED(status) && (WEXITSTATUS(status) == 7 || WEXITSTATUS(status) == 8))
    return server_action;
  if (status < 0) server.kill_now();
  *fault = status < 0            ? "the server lives but serves no more"
           : WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status))
                                 : "exit status " + std::to_string(WEXITSTATUS(status));
  return server_fault;
}

TEST(AllocationFailures, EachAllocationOfServingARequestFailedInTurnGivesAnErrorAndNothingCorrupt) {
  tev_SetMemFailureAction(failure_action);
  faults__Initialize();
  const std::vector<std::vector<std::string>> servers{
      {"sunrpc", "sunrpcrm", "tcp_127.0.0.1_0"},
      {"sunrpc", "udp_127.0.0.1_0"},
      {"--threads", "sunrpc", "sunrpcrm", "tcp_127.0.0.1_0"},
  };
  for (const std::vector<std::string>& args : servers) {
    std::string name;
    for (const std::string& a : args) name += a + " ";
    SCOPED_TRACE(name);
    int endings[5] = {};
    unsigned successes = 0;
    for (; successes < 400; ++successes) {
      std::string fault;
      const ServerEnding ending = fail_in_server(args, successes, &fault);
      ++endings[ending];
      EXPECT_NE(ending, server_fault) << "allocation " << successes << ": " << fault;
      if (ending == server_untouched) break;
    }
    EXPECT_LT(successes, 400u) << "serving never stopped allocating";
    EXPECT_GT(successes, 0u);
    std::printf("%s: %u allocations; %d raised, %d answered, %d ran the failure action\n",
                name.c_str(), successes, endings[server_raised], endings[server_survived],
                endings[server_action]);
    std::fflush(stdout);
  }
}

}  // namespace
