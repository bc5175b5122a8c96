/*
 * Checks the life of a tev_Error: its mapping to a CORBA system exception, the accessor and
 * details row that belong to its type, freeing, copying and clearing, and finally raising. The
 * mapping and accessor tests fill errors by hand through error_of, so raising is tested apart,
 * with a hook that records what it was told. The types array, generated from the kernel's own type
 * list, drives the accessor and table tests. Assertion failures are observed as the exit status
 * and clue of a child process.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "captured_output.hh"
#include "raise.hh"
#include "tev_test_main.hh"
#include "tevkern.h"

namespace {

// The minor code goes in through members.unknown whatever the type is. The members share one
// address, as the accessor test below checks for each type, so other shapes that begin with a
// minor code read the same value.
tev_Error error_of(int type, tev_cardinal minor = 0, const char* file = "f.c", int line = 1) {
  tev_Error e = TEV_INIT_NO_ERR;
  e.type = type;
  e.file = file;
  e.line = line;
  e.members.unknown.minor = minor;
  return e;
}

TEST(CorbaMapping, GivesTheSystemExceptionIndexAndMinorCodeOfEachKindOfError) {
  const struct {
    int type;
    tev_cardinal minor;
    const char* file;
    int line;
    int index;
    tev_cardinal expected_minor;
  } cases[] = {
      {tev_ErrorType_success, 0, nullptr, 0, -1, 0},
      {tev_ErrorType_KernelBroken, 0, "f.c", 3, -1, 0},
      {tev_ErrorType_CantCondition, 0, "f.c", 3, -1, 0},
      // CRC of "abc" is 0xCADBBE3D; 0xCADBBE3D mod 32771 is 32054.
      {tev_ErrorType_internal, 29, "abc", 1, 7, 320541001},
      {tev_ErrorType_internal, 4, "abc", 1, 7, 4},
      {tev_ErrorType_interrupted, 0, "f.c", 3, 14, 65536},
      {tev_ErrorType_broken_locks, 0, "f.c", 3, 7, 1},
      {tev_ErrorType_bad_locks, 0, "f.c", 3, 7, 7},
      {tev_ErrorType_bad_param, 17, "f.c", 3, 1, 17},
      {tev_ErrorType_no_resources, 6, "f.c", 3, 13, 6},
      {tev_ErrorType_initialize, 5, "f.c", 3, 9, 0},
      {tev_ErrorType_unknown, 5, "f.c", 3, 0, 0},
      {tev_ErrorType_data_conversion, 5, "f.c", 3, 24, 0},
      {tev_ErrorType_gss_security, 12, "f.c", 3, 6, 12},
  };
  for (const auto& c : cases) {
    tev_Error e = error_of(c.type, c.minor, c.file, c.line);
    // No row expects 99, so a call that left index unwritten would show.
    int index = 99;
    EXPECT_EQ(tev_CORBAizeSystemErr(&e, &index), c.expected_minor) << c.type;
    EXPECT_EQ(index, c.index) << c.type;
  }
}

// The base is 65536, which the table above expects for an empty set, so set 5 gives 65536 + 5 =
// 65541.
TEST(CorbaMapping, GivesTheInterruptionSetAboveTheBaseMinorCode) {
  tev_Error e = error_of(tev_ErrorType_interrupted);
  e.members.interrupted.set = 5;
  int index = 0;
  EXPECT_EQ(tev_CORBAizeSystemErr(&e, &index), 65541u);
}

// Each type's ErrpQua answers only for that type, and the details table follows the type order.
#define TEVTEST_TYPE_ROW_(name, shape)           \
  {tev_ErrorType_##name, #name, &tev_ETS_##name, \
   [](tev_Error* e) -> void* { return tev_ErrpQua_##name(e); }},
// The rows expand from TEV_ERROR_TYPES, so a new type joins the tests by itself; just the count 46
// and the out-of-range index 46 below need changing. A lambda without captures converts to a plain
// function pointer, and returning void* lets accessors of different result types share a column.
const struct {
  int type;
  const char* name;
  const tev_ErrorTypeDetails* details;
  void* (*qua)(tev_Error*);
} types[] = {TEV_ERROR_TYPES(TEVTEST_TYPE_ROW_)};
#undef TEVTEST_TYPE_ROW_

TEST(ErrorTypes, EachAccessorAnswersOnlyForItsOwnType) {
  ASSERT_EQ(std::size(types), 46u);
  for (const auto& row : types) {
    tev_Error e = error_of(row.type);
    for (const auto& accessor : types) {
      void* members = accessor.qua(&e);
      if (accessor.type == row.type) {
        EXPECT_EQ(members, &e.members) << accessor.name << " on " << row.name;
      } else {
        EXPECT_EQ(members, nullptr) << accessor.name << " on " << row.name;
      }
    }
  }
}

TEST(ErrorTypes, TableHoldsEachTypeAtItsIndexWithNameAndDescription) {
  for (const auto& row : types) {
    EXPECT_EQ(tev_GetErrorTypeDetails(row.type), row.details);
    EXPECT_STREQ(row.details->name, row.name);
  }
  EXPECT_EQ(tev_ErrorType_CantCondition, 45);
  EXPECT_STREQ(tev_ETS_success.description, "(the error code that signals success)");
  EXPECT_STREQ(tev_ETS_no_memory.description, "(a standard CORBA system exception)");
  EXPECT_STREQ(tev_ETS_gss_security.description, "a standard GSS security error");
  EXPECT_STREQ(tev_ETS_MallocFailure.description, "Couldn't allocated dynamic memory");
  EXPECT_STREQ(tev_ETS_CantCondition.description, "Condition variables not available to kernel");
}

TEST(ErrorTypesDeathTest, IndexOutsideTheTableFailsAnAssertion) {
  for (int index : {-1, 46}) {
    EXPECT_EXIT(tev_GetErrorTypeDetails(index),
                testing::ExitedWithCode(tevtest::assertion_failure_status),
                "clue: uninitialized tev_Error\\?");
  }
  EXPECT_EXIT(tev_FreeErrp(nullptr), testing::ExitedWithCode(tevtest::assertion_failure_status),
              "clue: tev_FreeErrp\\(NIL\\)");
  EXPECT_EXIT(tev_ErrorLine(nullptr), testing::ExitedWithCode(tevtest::assertion_failure_status),
              "clue: tev_ErrorLine\\(NIL\\)");
}

// Ownership differs by member: the text of BadProtocolInfo and of MalformedKernelObject is freed,
// while the latter's word and KernelBroken's what are left alone. Freed blocks are recognised by
// their addresses in the kernel's trace, so not_heap, used in both unowned places, must not appear
// there.
TEST(FreeingErrors, FreesOnlyTheHeapTextAndKeepsTheType) {
  tev_Error info = error_of(tev_ErrorType_BadProtocolInfo);
  char* text = static_cast<char*>(tev_malloc(8));
  info.members.BadProtocolInfo.text = text;
  static char not_heap[] = "static";
  char* second = static_cast<char*>(tev_malloc(8));
  tev_Error malformed = error_of(tev_ErrorType_MalformedKernelObject);
  malformed.members.MalformedKernelObject.word = reinterpret_cast<uintptr_t>(not_heap);
  malformed.members.MalformedKernelObject.text = second;

  tevtest::capture_diagnostics();
  tev_SetDebugLevel(0x1);  // MALLOC: every free is traced
  tevtest::captured_output().clear();
  tev_FreeErrp(&info);
  tev_FreeErrp(&malformed);
  tev_Error plain = error_of(tev_ErrorType_KernelBroken);
  plain.members.KernelBroken.what = not_heap;
  tev_FreeErrp(&plain);

  const std::string& out = tevtest::captured_output();
  char expected[64];
  std::snprintf(expected, sizeof expected, "tev_free(%p)", static_cast<void*>(text));
  EXPECT_NE(out.find(expected), std::string::npos) << out;
  std::snprintf(expected, sizeof expected, "tev_free(%p)", static_cast<void*>(second));
  EXPECT_NE(out.find(expected), std::string::npos) << out;
  std::snprintf(expected, sizeof expected, "tev_free(%p)", static_cast<void*>(not_heap));
  EXPECT_EQ(out.find(expected), std::string::npos) << out;
  EXPECT_EQ(info.type, tev_ErrorType_BadProtocolInfo);
  EXPECT_EQ(malformed.type, tev_ErrorType_MalformedKernelObject);
}

TEST(ErrorValues, ClearingMakesSuccessAndDuplicatingCopiesTheWholeValue) {
  tev_Error e = error_of(tev_ErrorType_comm_failure, 4, "x.c", 9);
  tev_Error* copy = tev_ErrDup(&e);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(std::memcmp(copy, &e, sizeof e), 0);
  tev_FreeNestedErr(copy);
  tev_FreeNestedErr(nullptr);

  TEV_CLER(e);
  EXPECT_FALSE(TEV_ERRNOK(e));
  EXPECT_EQ(tev_ErrorFile(&e), nullptr);
  EXPECT_NE(tev_ErrpQua_success(&e), nullptr);
  EXPECT_EQ(tev_success_err.type, tev_ErrorType_success);
  EXPECT_EQ(tev_success_err.file, nullptr);
  for (uintptr_t word : tev_success_err.members.words) EXPECT_EQ(word, 0u);
}

struct SeenRaise {
  int type = -1;
  std::string file;
  int line = 0;
};
// Carries the arguments from note_raise to the test, as the hook is a plain function. Type -1
// means that no raise was seen.
SeenRaise seen;

void note_raise(int type, const char* file, int line) {
  seen = {type, file, line};
}

TEST(Raising, TellsTheHookAndStoresTheCallersPosition) {
  EXPECT_EQ(tev_SetRaiseDebugHook(note_raise), note_raise);
  tev_Error err = TEV_INIT_NO_ERR;
  // The raise must stay on the line directly after this one, because its stored position is
  // compared with this number.
  const int line = __LINE__ + 1;
  void* answer = tevk::raise(&err, tevk::bad_param::some_raise);
  EXPECT_EQ(answer, nullptr);
  EXPECT_EQ(err.type, tev_ErrorType_bad_param);
  EXPECT_EQ(err.members.bad_param.minor, 25u);
  EXPECT_STREQ(err.file, __FILE__);
  EXPECT_EQ(err.line, line);
  EXPECT_EQ(seen.type, tev_ErrorType_bad_param);
  EXPECT_EQ(seen.file, __FILE__);
  EXPECT_EQ(seen.line, line);

  // The result of raise becomes false here and a null pointer above, so a failing function can
  // return it directly in either case.
  const bool ok = tevk::raise(&err, tev_ErrorType_KernelBroken, {.KernelBroken = {"no protocol"}});
  EXPECT_FALSE(ok);
  EXPECT_STREQ(err.members.KernelBroken.what, "no protocol");

  tev_SetRaiseDebugHook(nullptr);
  seen = {};
  (void)TEV_ERR_CONS1(no_memory, &err, minor, 40, 0);
  EXPECT_EQ(seen.type, -1);
  EXPECT_EQ(err.members.no_memory.minor, 40u);
}

// The macro's clue names its argument as written, nowhere, whereas the function's clue names its
// own parameter, err.
TEST(RaisingDeathTest, ANullErrorPointerFailsAnAssertion) {
  tev_Error* nowhere = nullptr;
  EXPECT_EXIT((void)TEV_ERR_CONS1(bad_param, nowhere, minor, 1, 0),
              testing::ExitedWithCode(tevtest::assertion_failure_status), "clue: nowhere is null");
  EXPECT_EXIT(tevk::raise(nullptr, tevk::internal::check_failed),
              testing::ExitedWithCode(tevtest::assertion_failure_status), "clue: err is null");
}

}  // namespace
