/*
 * Checks the scope objects that hold, release or enter a kernel mutex. Each test opens a scope,
 * asks is_held inside and after it, and expects the mutex free again unless pass_to_caller was
 * called, in which case the test must release it by hand.
 */
#include <gtest/gtest.h>

#include "locks.hh"
#include "tevkern.h"

namespace {

using tevk::Entered;
using tevk::Hardness;

// Under the default technology a held mutex cannot be entered again, which shows what a scope
// holds.
bool is_held(tev_Mutex m) {
  // The error of a failed probe is dropped, since failure is the answer; a successful probe exits
  // at once, leaving the mutex as it was.
  tev_Error probe = TEV_INIT_NO_ERR;
  if (!tev_EnterMutexWork(m, false, &probe, "probe", 0)) return true;
  tev_ExitMutexWork(m, false, &probe, "probe", 0);
  return false;
}

TEST(ScopedLocks, ALockedScopeReleasesAtItsEndUnlessPassedToTheCaller) {
  {
    tevk::Locked cmu(tev_cmu);
    EXPECT_TRUE(is_held(tev_cmu));
    {
      tevk::Unlocked released(tev_cmu);
      EXPECT_FALSE(is_held(tev_cmu));
    }
    EXPECT_TRUE(is_held(tev_cmu));
  }
  EXPECT_FALSE(is_held(tev_cmu));

  {
    tevk::Locked smu(tev_smu);
    smu.pass_to_caller();
  }
  EXPECT_TRUE(is_held(tev_smu));
  tev_ReleaseMutex(tev_smu);
}

TEST(ScopedLocks, AnEnteredScopeReportsAFailedEnterAtItsOwnLine) {
  tev_Error err = TEV_INIT_NO_ERR;
  tevk::Locked held(tev_gcmu);
  // Must stay directly above the constructor, whose line the error has to carry.
  const int line = __LINE__ + 1;
  Entered again(tev_gcmu, Hardness::soft, &err);
  EXPECT_FALSE(again);
  EXPECT_EQ(err.type, tev_ErrorType_bad_locks);
  EXPECT_EQ(err.line, line);
  EXPECT_STREQ(err.file, __FILE__);
}

TEST(ScopedLocks, AnEnteredScopeExitsAtItsEndOrLeavesTheMutexToTheCaller) {
  tev_Error err = TEV_INIT_NO_ERR;
  {
    Entered entered(tev_otmu, Hardness::hard, &err);
    ASSERT_TRUE(entered);
    EXPECT_TRUE(is_held(tev_otmu));
  }
  EXPECT_FALSE(is_held(tev_otmu));
  {
    Entered entered(tev_otmu, Hardness::soft, &err);
    entered.pass_to_caller();
  }
  EXPECT_TRUE(is_held(tev_otmu));
  EXPECT_TRUE(tev_ExitMutex(tev_otmu, false, &err));
  EXPECT_FALSE(TEV_ERRNOK(err));
}

}  // namespace
