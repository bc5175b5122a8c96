// Each allocation of a client's call, failed in turn: the call answers a system exception or
// runs the memory failure action, never a wrong result, and the next call works. Each try runs
// in a process of its own, since the failure action ends it.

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

}  // namespace
