// The failure actions, each seen from outside the process that fails.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>

#include "captured_output.hh"
#include "tev_test_main.hh"
#include "tevkern.h"
#include "tevkern_testing.h"
#include "watched_child.hh"

namespace {

// Printed as the kernel enters its endless sleep; the tests pass it to run_in_child and also look
// for it in the output.
constexpr char sleep_text[] = " for debugging purposes...\n";

// Action -1 never comes back, so each case runs in a child that is watched from outside. An
// explanation must stand at the very start of the output, hence find returning 0. The check and
// memory rows stop at "For information"; the assertion row follows that shared text up to the
// sleep message.
TEST(FailureActions, DefaultActionExplainsAndSleepsForever) {
  const struct {
    const char* what;
    void (*fail)();
    const char* explanation;
  } cases[] = {
      {"assertion", [] { _tev_FullAssert(0, "the clue", "a.c", 5); },
       "\nTEV 2.0alpha8:  old-style runtime kernel consistency check failure, at line 5 in file "
       "a.c; clue: the clue\nFor information on how to debug or report this, see the Debugging "
       "section of the TEV manual.\nEntering endless sleep loop (at line "},
      {"check",
       [] {
         tev_Error err = TEV_INIT_NO_ERR;
         tev_FullCheckFailed(&err, "c.c", 6);
       },
       "\nTEV 2.0alpha8:  new-style runtime kernel consistency check failure, at line 6 in file "
       "c.c.\nFor information"},
      {"memory",
       [] {
         // Arranges for the allocation below to fail. Its size, 10, is reported in decimal and
         // hexadecimal as 10=0xa.
         _tev_test_FailAllocations(1);
         tev_full_must_malloc(10, "m.c", 7);
       },
       "\nTEV 2.0alpha8:  unrecoverable failure to allocate dynamic memory (10=0xa bytes "
       "requested) at line 7 in file m.c.\nFor information"},
  };
  for (const auto& c : cases) {
    const tevtest::ChildOutcome outcome = tevtest::run_in_child(
        [&] {
          // Set inside the child, so the failure actions of the test process stay as they were.
          tev_SetMemFailureAction(-1);
          tev_SetAssertionFailureAction(-1);
          tev_SetCheckFailureAction(-1);
          c.fail();
        },
        sleep_text);
    EXPECT_TRUE(outcome.still_running) << c.what;
    EXPECT_EQ(outcome.output.find(c.explanation), 0u) << c.what << ": " << outcome.output;
    EXPECT_NE(outcome.output.find(sleep_text), std::string::npos) << c.what;
  }
}

// Action 0 drops the explanation but does not let the caller go on after a failed assertion: once
// the consumer returns, the kernel reports that and sleeps. The output therefore begins with the
// consumer's address and lacks the clue.
TEST(FailureActions, IgnoredAssertionStillNeverReturns) {
  const tevtest::ChildOutcome outcome = tevtest::run_in_child(
      [] {
        tev_SetAssertionFailureAction(0);
        _tev_FullAssert(0, "hidden clue", "a.c", 5);
      },
      sleep_text);
  EXPECT_TRUE(outcome.still_running);
  EXPECT_EQ(outcome.output.find("clue"), std::string::npos) << outcome.output;
  EXPECT_EQ(outcome.output.find("tev_FailureConsumer 0x"), 0u) << outcome.output;
  EXPECT_NE(outcome.output.find(" returned!going into sleep loop!\nEntering endless sleep loop"),
            std::string::npos)
      << outcome.output;
}

// A positive action is itself the exit status: 7 for the assertion, 9 for the check.
TEST(FailureActionsDeathTest, PositiveActionExitsWithThatStatusAfterTheExplanation) {
  EXPECT_EXIT(
      {
        tev_SetAssertionFailureAction(7);
        _tev_FullAssert(0, "seven", "a.c", 1);
      },
      testing::ExitedWithCode(7), "clue: seven\n");
  const auto failed_check = [] {
    tev_Error err = TEV_INIT_NO_ERR;
    tev_FullCheckFailed(&err, "c.c", 2);
  };
  EXPECT_EXIT(
      {
        tev_SetCheckFailureAction(9);
        failed_check();
      },
      testing::ExitedWithCode(9), "new-style runtime kernel consistency check failure");
}

// Action -2 ends a failed check with SIGABRT after the explanation. For assertions and memory
// failures the setter itself refuses -2, and that refusal is an assertion failure under the action
// already in force, hence assertion_failure_status instead of the signal.
TEST(FailureActionsDeathTest, AbortIsForConsistencyChecksOnly) {
  const auto failed_check = [] {
    tev_Error err = TEV_INIT_NO_ERR;
    tev_FullCheckFailed(&err, "c.c", 2);
  };
  EXPECT_EXIT(
      {
        tev_SetCheckFailureAction(-2);
        failed_check();
      },
      testing::KilledBySignal(SIGABRT), "at line 2 in file c\\.c\\.");
  EXPECT_EXIT(tev_SetAssertionFailureAction(-2),
              testing::ExitedWithCode(tevtest::assertion_failure_status),
              "clue: _tev_FaultActionToConsumer\\(bogon\\)");
  EXPECT_EXIT(tev_SetMemFailureAction(-2),
              testing::ExitedWithCode(tevtest::assertion_failure_status),
              "clue: _tev_FaultActionToConsumer\\(bogon\\)");
}

// The clues are regular expressions, so their parentheses are escaped. Each refusal comes from the
// setter, before any failure has happened.
TEST(FailureActionsDeathTest, UnknownActionsAndNullConsumersAreRefused) {
  const struct {
    void (*set)();
    const char* clue;
  } cases[] = {
      {[] { tev_SetMemFailureAction(-3); }, "_tev_FaultActionToConsumer\\(bogon\\)"},
      {[] { tev_SetAssertionFailureAction(-3); }, "_tev_FaultActionToConsumer\\(bogon\\)"},
      {[] { tev_SetCheckFailureAction(-3); }, "_tev_FaultActionToConsumer\\(bogon\\)"},
      {[] { tev_SetMemFailureConsumer(nullptr); }, "SetMemFailureConsumer\\(NIL\\)"},
      {[] { tev_SetAssertionFailConsumer(nullptr); }, "SetAssertionFailConsumer\\(NIL\\)"},
      {[] { tev_SetCheckFailureConsumer(nullptr); }, "SetCheckFailureConsumer\\(NIL\\)"},
  };
  for (const auto& c : cases) {
    EXPECT_EXIT(c.set(), testing::ExitedWithCode(tevtest::assertion_failure_status),
                std::string("clue: ") + c.clue);
  }
}

// Unlike an ignored assertion, an ignored check returns to its caller: the result is false, and
// err becomes internal with minor 29 at the position passed in. Nothing is printed, so this error
// is the only sign of the failure.
TEST(FailureActions, IgnoredCheckIsAnInternalErrorOfTheCaller) {
  tevtest::capture_diagnostics();
  tev_SetCheckFailureAction(0);
  tev_Error err = TEV_INIT_NO_ERR;
  EXPECT_FALSE(tev_FullCheckFailed(&err, "check.c", 44));
  EXPECT_EQ(tevtest::captured_output(), "");
  EXPECT_EQ(err.type, tev_ErrorType_internal);
  EXPECT_EQ(err.members.internal.minor, 29u);
  EXPECT_STREQ(err.file, "check.c");
  EXPECT_EQ(err.line, 44);
}

// Carries the position from note_consumer to the test, since a consumer receives just a file and a
// line.
std::string consumed;

void note_consumer(const char* file, int line) {
  char position[64];
  std::snprintf(position, sizeof position, "%s:%d", file, line);
  consumed = position;
}

// With a consumer of the program's own, the kernel prints nothing itself. When that consumer
// returns, the check still answers false.
TEST(FailureActions, OwnCheckConsumerIsCalledWithoutTheExplanation) {
  tevtest::capture_diagnostics();
  tev_SetCheckFailureConsumer(note_consumer);
  tev_Error err = TEV_INIT_NO_ERR;
  EXPECT_FALSE(tev_FullCheckFailed(&err, "own.c", 3));
  EXPECT_EQ(consumed, "own.c:3");
  EXPECT_EQ(tevtest::captured_output(), "");
}

TEST(FailureActionsDeathTest, UnhandledErrorNamesItsTypeAndPosition) {
  tev_Error ok = TEV_INIT_NO_ERR;
  TEV_MUST_BE_SUCCESS(ok);
  const auto unhandled = [] {
    tev_Error err = TEV_INIT_NO_ERR;
    (void)TEV_ERR_CONS1(comm_failure, &err, minor, 2, 0);
    // Replaces the position stored by the raise, so that the message has a fixed line and file to
    // match.
    err.line = 12;
    err.file = "x.c";
    TEV_MUST_BE_SUCCESS(err);
  };
  EXPECT_EXIT(unhandled(), testing::ExitedWithCode(tevtest::assertion_failure_status),
              "clue: unhandled error comm_failure from line 12 in file x\\.c\n");
}

}  // namespace
