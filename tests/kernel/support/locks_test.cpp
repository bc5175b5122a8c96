/*
 * Exercises the kernel's mutexes first with the default locks, which have no threads and no
 * conditions, and then with CountingTech, a replacement that records what the kernel asks of it.
 * The global mutexes and the installed technology are state of the whole process. A technology is
 * accepted once, and only while no mutex has been made or is held, so the tests that install one
 * each need a fresh process. The default-lock tests release the global mutexes they take, except
 * where a child process ends while holding one.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "captured_output.hh"
#include "kept.hh"
#include "tev_test_main.hh"
#include "tevkern.h"

namespace {

// The swap leaves the buffer empty, so each call returns just the text printed since the previous
// one.
std::string take_output() {
  std::string text;
  text.swap(tevtest::captured_output());
  return text;
}

using testing::HasSubstr;

tev_Error success() {
  return TEV_INIT_NO_ERR;
}

// The second enter fails at once instead of waiting, as no other thread could release the mutex.
// The mutex stays held by the first enter, which is why the exit at the end succeeds.
TEST(DefaultLocks, EnteringAHeldMutexIsBadLocksAtTheCallersLine) {
  tev_Error err = success();
  ASSERT_TRUE(tev_EnterMutexWork(tev_cmu, false, &err, "caller.c", 10));
  EXPECT_FALSE(tev_EnterMutexWork(tev_cmu, false, &err, "caller.c", 11));
  EXPECT_EQ(err.type, tev_ErrorType_bad_locks);
  EXPECT_STREQ(err.file, "caller.c");
  EXPECT_EQ(err.line, 11);
  EXPECT_TRUE(tev_ExitMutexWork(tev_cmu, false, &err, "caller.c", 12));
}

// The same misuse is reported as broken_locks when hard is set and as bad_locks when it is not.
TEST(DefaultLocks, ExitingAFreeMutexFailsByHardness) {
  const struct {
    tev_boolean hard;
    int type;
  } cases[] = {{1, tev_ErrorType_broken_locks}, {0, tev_ErrorType_bad_locks}};
  for (auto [hard, type] : cases) {
    tev_Error err = success();
    EXPECT_FALSE(tev_ExitMutexWork(tev_smu, hard, &err, "f.c", 3)) << int(hard);
    EXPECT_EQ(err.type, type) << int(hard);
    EXPECT_EQ(err.line, 3);
  }
}

// Exiting a free mutex serves here to plant an error in err. A successful hard enter leaves that
// error in place, so it suits cleanup after a failure; a successful soft enter resets err to
// success.
TEST(DefaultLocks, AHardEnterKeepsAnEarlierErrorAndASoftOneClearsIt) {
  tev_Error err = success();
  tev_ExitMutexWork(tev_gcmu, false, &err, "earlier.c", 1);
  ASSERT_EQ(err.type, tev_ErrorType_bad_locks);

  EXPECT_TRUE(tev_EnterMutex(tev_gcmu, true, &err));
  EXPECT_EQ(err.type, tev_ErrorType_bad_locks);
  EXPECT_TRUE(tev_ExitMutex(tev_gcmu, true, &err));
  EXPECT_EQ(err.type, tev_ErrorType_bad_locks);  // a successful exit leaves err too

  EXPECT_TRUE(tev_EnterMutex(tev_gcmu, false, &err));
  EXPECT_EQ(err.type, tev_ErrorType_success);
  EXPECT_TRUE(tev_ExitMutex(tev_gcmu, false, &err));
}

TEST(DefaultLocks, AMutexCanBeMadeHeldAndReleasedAndANilOneIsABadArgument) {
  tev_Mutex m = tevtest::kept(tev_CreateMutex("server ", "s1"));
  ASSERT_NE(m, nullptr);
  tev_AcquireMutex(m);
  tev_HoldMutex(m);
  tev_ReleaseMutex(m);

  tev_Error err = success();
  EXPECT_FALSE(tev_EnterMutex(nullptr, false, &err));
  EXPECT_EQ(err.type, tev_ErrorType_internal);  // bad_param from the technology
  EXPECT_EQ(err.members.internal.minor, 0u);
}

// tev_AcquireMutex has no error parameter, so a failure can only end in an assertion. The mutex is
// left held in the child process alone.
TEST(DefaultLocks, TakingAHeldMutexForGoodFailsAnAssertionNamingTheError) {
  EXPECT_EXIT(
      {
        tev_AcquireMutex(tev_otmu);
        tev_AcquireMutex(tev_otmu);
      },
      testing::ExitedWithCode(tevtest::assertion_failure_status), "unhandled error bad_locks");
}

// The error depends on the kind of call: creating a condition, and the calls that return a
// tev_Error, give CantCondition, while tev_CondNotify and tev_CMWait2, which report through err,
// give broken_locks.
TEST(DefaultLocks, HaveNoConditions) {
  EXPECT_FALSE(tev_CanCondition());
  tev_Error err = success();
  EXPECT_EQ(tevtest::kept(tev_CreateCondition("a", "b", &err)), nullptr);
  EXPECT_EQ(err.type, tev_ErrorType_CantCondition);
  // The kernel's source positions name files from the top of the tree, wherever it was built.
  EXPECT_THAT(err.file, testing::StartsWith("runtime/kernel/support/"));
  err = success();
  EXPECT_FALSE(tev_CondNotify(nullptr, &err));
  EXPECT_EQ(err.type, tev_ErrorType_broken_locks);
  err = success();
  EXPECT_FALSE(tev_CMWait2(nullptr, tev_cmu, tev_cmu, &err));
  EXPECT_EQ(err.type, tev_ErrorType_broken_locks);
  EXPECT_EQ(tev_NotifyCondition(nullptr).type, tev_ErrorType_CantCondition);
  EXPECT_EQ(tev_DestroyCondition(nullptr).type, tev_ErrorType_CantCondition);
  EXPECT_EQ(tev_WaitCondition(nullptr, tev_cmu).type, tev_ErrorType_CantCondition);
  EXPECT_EQ(_tev_connHandoffChg, nullptr);
}

TEST(LockTech, IsRefusedOnceAMutexWasMade) {
  (void)tevtest::kept(tev_CreateMutex("x", nullptr));
  tev_Error err = success();
  tev_SetLockTech(nullptr, &err);
  EXPECT_EQ(err.type, tev_ErrorType_bad_param);
  EXPECT_EQ(err.members.bad_param.minor, 3u);
}

TEST(LockTech, IsRefusedWhileAMutexIsHeld) {
  tev_AcquireMutex(tev_trmu);
  tev_Error err = success();
  tev_SetLockTech(nullptr, &err);
  EXPECT_EQ(err.type, tev_ErrorType_bad_param);
  EXPECT_EQ(err.members.bad_param.minor, 3u);
  tev_ReleaseMutex(tev_trmu);
}

// A technology that counts and forwards to nothing: enough to see what the kernel asks of it.
struct CountingTech {
  // A mutex of this technology is the address of its Record, so records must not move. The names
  // are kept as pointers and must outlive the record.
  struct Record {
    const char* name1;
    const char* name2;
    bool held;
  };
  static inline Record records[16];
  static inline int made = 0;
  static inline bool fail_muncons = false;
  static inline int acquisitions = 0;

  // Slots are filled in order of creation, so the index tells which mutex was made when: the third
  // one made is records[2].
  static tev_Mutex mcreate(const char* name1, const char* name2) {
    records[made] = {name1, name2, false};
    return reinterpret_cast<tev_Mutex>(&records[made++]);
  }
  // On failure n1 and n2 stay unwritten, so the caller has to look at err before using them.
  static void muncons(tev_Mutex m, char** n1, char** n2, tev_Error* err) {
    if (fail_muncons) {
      err->type = tev_ErrorType_bad_param;
      err->file = "tech";
      return;
    }
    *n1 = const_cast<char*>(reinterpret_cast<Record*>(m)->name1);
    *n2 = const_cast<char*>(reinterpret_cast<Record*>(m)->name2);
    TEV_CLER(*err);
  }
  // These operations return void and report through err alone, so success is written explicitly. A
  // mutex already held is not refused; held merely records the last request.
  static void set_held(tev_Mutex m, bool held, tev_Error* err) {
    reinterpret_cast<Record*>(m)->held = held;
    TEV_CLER(*err);
  }
  static void acquire(tev_Mutex m, tev_Error* err) {
    ++acquisitions;
    set_held(m, true, err);
  }
  static void hold(tev_Mutex, tev_Error* err) { TEV_CLER(*err); }
  static void release(tev_Mutex m, tev_Error* err) { set_held(m, false, err); }
};

// Filled by position: the five mutex operations come first, and the remaining slots are null.
// Installing it therefore ends in CantCondition although the mutexes are in place.
tev_LockTech_s counting_tech = {CountingTech::mcreate,
                                CountingTech::muncons,
                                CountingTech::acquire,
                                CountingTech::hold,
                                CountingTech::release,
                                nullptr,
                                nullptr,
                                nullptr,
                                nullptr,
                                nullptr};

TEST(LockTech, RemakesTheSevenGlobalMutexesInOrderAndOnlyOnce) {
  tev_Error err = success();
  tev_SetLockTech(&counting_tech, &err);
  // The mutexes are installed; only the hand-off condition is missing.
  EXPECT_EQ(err.type, tev_ErrorType_CantCondition);
  ASSERT_EQ(CountingTech::made, 7);
  // Read after the installation, because tev_SetLockTech replaces the global mutexes themselves.
  const tev_Mutex cells[] = {tev_smu, tev_otmu, tev_cmu, tev_prmu, tev_trmu, tev_gcmu, tev_daimu};
  const char* const names[] = {"smu", "otmu", "cmu", "prmu", "trmu", "gcmu", "daimu"};
  for (int i = 0; i < 7; ++i) {
    auto* record = reinterpret_cast<CountingTech::Record*>(cells[i]);
    EXPECT_EQ(record, &CountingTech::records[i]);
    EXPECT_STREQ(record->name1, "global ");
    EXPECT_STREQ(record->name2, names[i]);
  }
  EXPECT_EQ(tev_GetOTMutex(), tev_otmu);

  tev_AcquireMutex(tev_cmu);
  EXPECT_TRUE(CountingTech::records[2].held);
  tev_ReleaseMutex(tev_cmu);

  err = success();
  tev_SetLockTech(&counting_tech, &err);
  EXPECT_EQ(err.type, tev_ErrorType_bad_param);
  EXPECT_EQ(err.members.bad_param.minor, 3u);
}

// Without threads a lock is a flag set in place: once installed, a technology must still get
// every operation, and a global mutex held by the quick path must still refuse one.
TEST(LockTech, TakesOverFromTheDefaultAfterItsMutexesWereUsed) {
  for (int i = 0; i < 2; ++i) {
    tev_AcquireMutex(tev_cmu);
    tev_ReleaseMutex(tev_cmu);
  }
  // Held through the default locks, this mutex makes the first installation fail. Once it is
  // released, the second attempt goes through.
  tev_AcquireMutex(tev_cmu);
  tev_Error err = success();
  tev_SetLockTech(&counting_tech, &err);
  EXPECT_EQ(err.type, tev_ErrorType_bad_param);
  tev_ReleaseMutex(tev_cmu);

  err = success();
  tev_SetLockTech(&counting_tech, &err);
  // Tests the count of mutexes made instead of err, which holds CantCondition even after a
  // successful installation.
  ASSERT_EQ(CountingTech::made, 7);
  tev_AcquireMutex(tev_cmu);
  // The three earlier acquisitions went to the default locks, so the count is 1 and not 4.
  EXPECT_EQ(CountingTech::acquisitions, 1);
  EXPECT_TRUE(CountingTech::records[2].held);
  tev_ReleaseMutex(tev_cmu);
  EXPECT_FALSE(CountingTech::records[2].held);
}

TEST(LockTraces, NameTheMutexOrQuestionMarksWhenTheTechnologyCannot) {
  tev_Error err = success();
  tev_SetLockTech(&counting_tech, &err);
  tevtest::capture_diagnostics();
  tev_SetDebugLevel(0x2);  // LOCK
  tevtest::captured_output().clear();
  tev_AcquireMutex(tev_smu);
  std::string text = take_output();
  EXPECT_THAT(text, HasSubstr("_tev_AcquireMutex:  "));
  // The two names are printed one after the other; the space comes from the end of "global ".
  EXPECT_THAT(text, HasSubstr(" (global smu)\n"));
  EXPECT_THAT(text, HasSubstr("tev_smu = "));  // the cells, at the first acquisition

  CountingTech::fail_muncons = true;
  tev_ExitMutexWork(tev_smu, true, &err, "here.c", 5);
  EXPECT_THAT(take_output(), HasSubstr("tev_ExitMutex(here.c:5):  "));
  tev_EnterMutexWork(tev_smu, false, &err, "here.c", 6);
  // The question marks are escaped because the sequence of two of them and a closing parenthesis
  // was once a trigraph for a square bracket.
  EXPECT_THAT(take_output(), HasSubstr(" (\?\?)\n"));
}

}  // namespace
