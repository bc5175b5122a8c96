/*
 * Checks the allocation entries, string helpers and owning wrappers, mostly by making allocations
 * fail on purpose. _tev_test_FailAllocations(n) arms the next n attempts to fail, and each attempt
 * uses one up, so a test arms it again before each failure it wants. The raising entries report
 * through a tev_Error, which the tests often fill with an old error first to see that success
 * clears it. Blocks are given back with tev_free, or by their owner.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "captured_output.hh"
#include "memory.hh"
#include "owned.hh"
#include "tev_test_main.hh"
#include "tevkern.h"
#include "tevkern_testing.h"

namespace {

using testing::HasSubstr;
using tevtest::captured_output;

std::vector<char> freers_called;

void freer_a(size_t) {
  freers_called.push_back('a');
}
void freer_b(size_t) {
  freers_called.push_back('b');
}

TEST(Allocation, RaisingFormReportsTheSizeAndTheCallersPosition) {
  tev_Error err = TEV_INIT_NO_ERR;
  _tev_test_FailAllocations(1);
  const int line = __LINE__ + 1;
  EXPECT_EQ(tev_full_MallocE(100, &err, "caller.c", line), nullptr);
  EXPECT_EQ(err.type, tev_ErrorType_no_memory);
  EXPECT_EQ(err.members.no_memory.minor, 100u);
  EXPECT_STREQ(err.file, "caller.c");
  EXPECT_EQ(err.line, line);

  tev_Error untouched = TEV_INIT_NO_ERR;
  _tev_test_FailAllocations(1);
  EXPECT_EQ(tev_full_malloc(100, "caller.c", 1), nullptr);
  EXPECT_FALSE(TEV_ERRNOK(untouched));

  // err still holds the no_memory error from the first call, so this also shows that a successful
  // raising call resets the record and does not leave the old error standing.
  void* block = tev_full_MallocE(100, &err, "caller.c", 1);
  EXPECT_NE(block, nullptr);
  EXPECT_FALSE(TEV_ERRNOK(err));
  tev_free(block);
}

// The entries that allocate: the plain one, the raising one, and the kernel's own raising one.
void* plain_entry(size_t size, tev_Error*, const char* file, int line) {
  return tev_full_malloc(size, file, line);
}
void* kernel_entry(size_t size, tev_Error* err, const char* file, int line) {
  return tevk::allocate(size, err, file, line);
}
// One signature for the three entries lets the tests below loop over them. The plain entry ignores
// the error record, so checks on err have to skip it.
const struct {
  const char* name;
  void* (*allocate)(size_t, tev_Error*, const char*, int);
} entries[] = {{"plain", plain_entry}, {"raising", tev_full_MallocE}, {"kernel", kernel_entry}};

TEST(Allocation, FreersAreAskedNewestFirstUntilTheRetrySucceeds) {
  ASSERT_TRUE(tev_AddFreer(freer_a));
  ASSERT_TRUE(tev_AddFreer(freer_b));
  // The first try and each retry use up one failure. With 2, the first try fails, freer_b is
  // asked, the retry fails, freer_a is asked and the third try succeeds. With 3, that third try
  // fails too and no freer is left to ask, so the caller gets null.
  const struct {
    unsigned failures;
    std::vector<char> called;
    bool succeeds;
  } cases[] = {
      {0, {}, true},
      {1, {'b'}, true},
      {2, {'b', 'a'}, true},
      {3, {'b', 'a'}, false},
  };
  for (const auto& entry : entries) {
    for (const auto& c : cases) {
      freers_called.clear();
      tev_Error err = TEV_INIT_NO_ERR;
      err.type = tev_ErrorType_unknown;
      _tev_test_FailAllocations(c.failures);
      void* block = entry.allocate(32, &err, __FILE__, __LINE__);
      EXPECT_EQ(block != nullptr, c.succeeds) << entry.name << " " << c.failures;
      EXPECT_EQ(freers_called, c.called) << entry.name << " " << c.failures;
      if (entry.allocate != plain_entry) {
        EXPECT_EQ(err.type, c.succeeds ? tev_ErrorType_success : tev_ErrorType_no_memory)
            << entry.name << " " << c.failures;
      }
      tev_free(block);
    }
  }
  _tev_test_FailAllocations(0);
}

TEST(Allocation, TracedAllocationsNameTheirCaller) {
  tevtest::capture_diagnostics();
  for (const auto& entry : entries) {
    // Cleared for each entry, so that a trace left by the one before cannot satisfy the match.
    // Tracing is on just around the allocation.
    captured_output().clear();
    tev_Error err = TEV_INIT_NO_ERR;
    err.type = tev_ErrorType_unknown;
    tev_SetDebugLevel(tevk::debug_bit::MALLOC);
    void* block = entry.allocate(24, &err, "caller.c", 31);
    tev_SetDebugLevel(0);
    ASSERT_NE(block, nullptr) << entry.name;
    if (entry.allocate != plain_entry) {
      EXPECT_FALSE(TEV_ERRNOK(err)) << entry.name;
    }
    EXPECT_THAT(captured_output(), HasSubstr("tev_malloc(24=0x18)@caller.c:31 => ")) << entry.name;
    tev_free(block);
  }
}

TEST(Allocation, FailedReallocationLeavesTheOldBlock) {
  auto* block = static_cast<char*>(tev_malloc(4));
  std::memcpy(block, "abc", 4);
  tev_Error err = TEV_INIT_NO_ERR;
  _tev_test_FailAllocations(1);
  // A null result here does not consume the block: the caller still owns it and its text is
  // intact. The one armed failure is now used up, so the same request succeeds below.
  EXPECT_EQ(tev_full_ReallocE(block, 1 << 20, &err, "r.c", 7), nullptr);
  EXPECT_EQ(err.type, tev_ErrorType_no_memory);
  EXPECT_EQ(err.members.no_memory.minor, 1u << 20);
  EXPECT_STREQ(block, "abc");
  block = static_cast<char*>(tev_realloc(block, 1 << 20));
  ASSERT_NE(block, nullptr);
  EXPECT_STREQ(block, "abc");
  tev_free(block);
}

TEST(Strings, CopiesAndJoinsTreatNullAsEmpty) {
  tev_Error err = TEV_INIT_NO_ERR;
  err.type = tev_ErrorType_unknown;
  EXPECT_EQ(tev_full_StrdupE(nullptr, &err, __FILE__, __LINE__), nullptr);
  EXPECT_FALSE(TEV_ERRNOK(err));

  const struct {
    const char* parts[5];
    const char* joined;
  } cases[] = {
      {{"a", nullptr, "c", nullptr, nullptr}, "ac"},
      {{nullptr, nullptr, nullptr, nullptr, nullptr}, ""},
      {{"tev", ":", "s", "/", "o"}, "tev:s/o"},
  };
  for (const auto& c : cases) {
    // Null parts add nothing, as in "a", null, "c" giving "ac", and joining nothing but nulls
    // gives an empty string that must still be freed. Duplicating null differs: it gives null,
    // without an error.
    char* three = tev_Strcat3E(c.parts[0], c.parts[1], c.parts[2], &err);
    char* five = _tev_Strcat5(c.parts[0], c.parts[1], c.parts[2], c.parts[3], c.parts[4]);
    const std::string expected_three = std::string(c.parts[0] ? c.parts[0] : "") +
                                       (c.parts[1] ? c.parts[1] : "") +
                                       (c.parts[2] ? c.parts[2] : "");
    EXPECT_EQ(three, expected_three);
    EXPECT_STREQ(five, c.joined);
    tev_free(three);
    tev_free(five);
  }
  char* copy = tev_StrdupE("text", &err);
  EXPECT_STREQ(copy, "text");
  tev_free(copy);
  EXPECT_EQ(_tev_Strdup(nullptr), nullptr);

  _tev_test_FailAllocations(1);
  EXPECT_EQ(tev_Strcat3E("ab", "c", nullptr, &err), nullptr);
  EXPECT_EQ(err.type, tev_ErrorType_no_memory);
  // The size asked for is 2 for "ab", 1 for "c", 0 for the null part and 1 for the terminator.
  EXPECT_EQ(err.members.no_memory.minor, 4u);
  _tev_test_FailAllocations(1);
  EXPECT_EQ(_tev_Strcat3("a", "b", "c"), nullptr);
}

TEST(OwnedMemory, RecordsAreZeroedAndFailuresReportTheirSize) {
  struct Record {
    int a;
    void* b;
  };
  tev_Error err = TEV_INIT_NO_ERR;
  tevk::Owned<Record> record = tevk::allocate_zeroed<Record>(&err);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->a, 0);
  EXPECT_EQ(record->b, nullptr);

  _tev_test_FailAllocations(1);
  // The call passes no position, so the line reported is that of the call itself. The failing
  // statement must stay directly below this one.
  const int line = __LINE__ + 1;
  EXPECT_FALSE(tevk::allocate_zeroed<Record>(&err));
  EXPECT_EQ(err.members.no_memory.minor, sizeof(Record));
  EXPECT_EQ(err.line, line);

  tevk::OwnedString copy = tevk::dup_string("owned", &err);
  EXPECT_STREQ(copy.get(), "owned");
  // An empty result alone does not mean failure: for null input it comes with a clear error
  // record, so callers have to look at err to tell the two apart.
  EXPECT_FALSE(tevk::dup_string(nullptr, &err));
  EXPECT_FALSE(TEV_ERRNOK(err));
}

TEST(Allocation, MustMallocGivesTheBlockWhenMemoryComes) {
  void* block = tev_must_malloc(64);
  EXPECT_NE(block, nullptr);
  tev_free(block);
}

TEST(AllocationDeathTest, UnrecoverableAllocationEndsTheProcessWithTheChosenStatus) {
  // The child process alone gets the chosen exit status and the armed failure. 4096 appears in the
  // message in decimal and, as 0x1000, in hexadecimal.
  EXPECT_EXIT(
      {
        tev_SetMemFailureAction(3);
        _tev_test_FailAllocations(1);
        tev_full_must_malloc(4096, "big.c", 12);
      },
      testing::ExitedWithCode(3),
      "TEV 2\\.0alpha8:  unrecoverable failure to allocate dynamic memory \\(4096=0x1000 "
      "bytes requested\\) at line 12 in file big\\.c\\.\nFor information on how to "
      "debug or report this, see the Debugging section of the TEV manual\\.");
}

}  // namespace
