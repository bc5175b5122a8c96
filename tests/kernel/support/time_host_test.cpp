/*
 * Checks the kernel's time arithmetic, host lookup, invented identifiers and SIGPIPE claim. The
 * time cases compare plain seconds-and-ticks values, while the host and identifier cases steer the
 * kernel through test hooks that change state for the whole process. The two are linked: the
 * host's address text becomes the first part of an identifier, with "unknownhost" in its place
 * when the lookup fails.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "captured_output.hh"
#include "host.hh"
#include "tevkern.h"
#include "tevkern_testing.h"

namespace {

tev_FineTime ft(tev_integer seconds, tev_cardinal ticks) {
  return {seconds, ticks};
}

// Compares fields, not durations: ft(1, 1000) and ft(2, 0) count as different, so a result whose
// ticks were not carried fails.
bool same(tev_FineTime a, tev_FineTime b) {
  return a.seconds == b.seconds && a.ticks == b.ticks;
}

TEST(FineTime, ArithmeticCarriesAndBorrowsTicks) {
  // 600 + 500 is 1100 ticks, which is one more second and 100 left over.
  EXPECT_TRUE(same(tev_FineTime_Add(ft(1, 600), ft(0, 500)), ft(2, 100)));
  EXPECT_TRUE(same(tev_FineTime_Add(ft(1, 400), ft(0, 500)), ft(1, 900)));
  EXPECT_TRUE(same(tev_FineTime_Sub(ft(2, 100), ft(0, 500)), ft(1, 600)));
  EXPECT_TRUE(same(tev_FineTime_Sub(ft(2, 600), ft(1, 500)), ft(1, 100)));
  EXPECT_TRUE(same(tev_FineTime_Mul(ft(1, 500), 2.0f), ft(3, 0)));
  EXPECT_TRUE(same(tev_FineTime_Mul(ft(0, 200), 0.5f), ft(0, 100)));
  EXPECT_EQ(tev_FineTimeRate, 1000u);
}

TEST(FineTime, FromDoubleFloorsTheSeconds) {
  const struct {
    double value;
    tev_integer seconds;
    tev_cardinal ticks;
  } cases[] = {{2.5, 2, 500}, {-0.25, -1, 750}, {0, 0, 0}, {3.0009, 3, 0}, {-2, -2, 0}};
  for (const auto& c : cases) {
    EXPECT_TRUE(same(tev_FineTime_FromDouble(c.value), ft(c.seconds, c.ticks))) << c.value;
  }
}

TEST(FineTime, ComparisonOrdersBySecondsThenTicks) {
  EXPECT_LT(tev_FineTime_Cmp(ft(5, 10), ft(5, 20)), 0);
  EXPECT_GT(tev_FineTime_Cmp(ft(6, 0), ft(5, 999)), 0);
  EXPECT_EQ(tev_FineTime_Cmp(ft(6, 7), ft(6, 7)), 0);
  // The difference of these seconds does not fit in 32 bits, so a comparison that merely
  // subtracted them could get the sign wrong.
  EXPECT_LT(tev_FineTime_Cmp(ft(-2147483647 - 1, 0), ft(2147483647, 0)), 0);
}

TEST(FineTime, RescaleTreatsZeroAsTwoToThe32) {
  EXPECT_EQ(tev_rescale(250, 1000, 1000000), 250000u);
  EXPECT_EQ(tev_rescale(7, 1000, 1000), 7u);
  EXPECT_EQ(tev_rescale(1, 0, 0), 1u);
  EXPECT_EQ(tev_rescale(999, 1000, 3), 2u);
  EXPECT_EQ(tev_rescale(1u << 31, 0, 8), 4u);
  EXPECT_EQ(tev_rescale(3, 1, 0), 0xFFFFFFFFu);  // past 32 bits: clamped
}

TEST(FineTime, NowFollowsTheClock) {
  const tev_FineTime before = tev_FineTime_Now();
  const tev_CoarseTime coarse = tev_CoarseTime_Now();
  _tev_test_AdvanceClock(3600 * 1000);
  const tev_FineTime after = tev_FineTime_Now();
  EXPECT_LT(after.ticks, 1000u);
  EXPECT_GE(tev_FineTime_Cmp(tev_FineTime_Sub(after, before), ft(3600, 0)), 0);
  // The minute of slack allows for real time passing between the two readings.
  EXPECT_LT(tev_FineTime_Cmp(tev_FineTime_Sub(after, before), ft(3660, 0)), 0);
  EXPECT_GE(tev_CoarseTime_Now(), coarse + 3600);
}

TEST(Host, AddressTextIsCachedWithTheName) {
  tev_Error err = TEV_INIT_NO_ERR;
  const char* name = nullptr;
  tev_cardinal address = 0;
  const char* text = _tev_CurrentHostIPAddrString(&name, &address, &err);
  ASSERT_NE(text, nullptr) << tev_GetErrorTypeDetails(err.type)->name;
  EXPECT_FALSE(TEV_ERRNOK(err));
  EXPECT_TRUE(std::regex_match(text, std::regex(R"(\d+\.\d+\.\d+\.\d+)"))) << text;
  EXPECT_STREQ(name, _tev_CurrentHostName());
  EXPECT_NE(address, 0u);
  // Compares pointers, not characters: the second call must return the very same string. Both
  // out-parameters may be null.
  EXPECT_EQ(_tev_CurrentHostIPAddrString(nullptr, nullptr, &err), text);
}

TEST(Host, MissingNameIsReportedAndNothingIsKept) {
  tevtest::capture_diagnostics();
  _tev_test_FailHostLookups(tev_TRUE);
  tev_Error err = TEV_INIT_NO_ERR;
  EXPECT_EQ(_tev_CurrentHostIPAddrString(nullptr, nullptr, &err), nullptr);
  EXPECT_EQ(err.type, tev_ErrorType_internal);
  EXPECT_EQ(err.members.internal.minor, 21u);
  EXPECT_THAT(tevtest::captured_output(),
              testing::StartsWith("no hostname for this machine! WSAGetLastError() = "));

  char* id = tev_InventID();
  EXPECT_THAT(id, testing::StartsWith("unknownhost."));
  tev_free(id);

  // Lookups must work again before the calls below, which show that the earlier failure was not
  // remembered.
  _tev_test_FailHostLookups(tev_FALSE);
  EXPECT_NE(_tev_CurrentHostIPAddrString(nullptr, nullptr, &err), nullptr);
  id = tev_InventID();
  EXPECT_THAT(id, testing::Not(testing::StartsWith("unknownhost.")));
  tev_free(id);
}

TEST(Identifiers, AreAddressProcessSecondsAndANumberThatDiffers) {
  char* first = tev_InventID();
  char* second = tev_InventID();
  const std::regex form(R"(([0-9.]+|unknownhost)\.([0-9a-f]+)\.([0-9a-f]+)\.([0-9a-f]+))");
  // The matches point into the identifiers' own characters, so both strings are freed only after
  // the last look at a and b.
  std::cmatch a, b;
  ASSERT_TRUE(std::regex_match(first, a, form)) << first;
  ASSERT_TRUE(std::regex_match(second, b, form)) << second;
  EXPECT_EQ(std::stoul(a[2].str(), nullptr, 16), static_cast<unsigned long>(getpid()));
  EXPECT_EQ(a[2], b[2]);
  EXPECT_NE(a[4], b[4]);
  tev_free(first);
  tev_free(second);

  _tev_test_FailAllocations(1);
  EXPECT_EQ(tev_InventID(), nullptr);
}

TEST(Identifiers, AreDistinctWhenInventedByManyThreadsAtOnce) {
  tevtest::capture_diagnostics();
  tev_SetDebugLevel(0x1);  // every allocation traced, from every thread
  constexpr int threads = 4;
  constexpr int each = 50;
  // Sized before any thread starts and never resized; each thread appends only to its own inner
  // vector, so no lock is needed.
  std::vector<std::vector<std::string>> ids(threads);
  std::vector<std::thread> inventors;
  for (int t = 0; t < threads; ++t) {
    inventors.emplace_back([&ids, t] {
      for (int i = 0; i < each; ++i) {
        char* id = tev_InventID();
        ids[t].emplace_back(id);
        tev_free(id);
      }
    });
  }
  for (std::thread& inventor : inventors) inventor.join();
  tev_SetDebugLevel(0);
  std::set<std::string> distinct;
  for (const auto& list : ids) distinct.insert(list.begin(), list.end());
  EXPECT_EQ(distinct.size(), size_t{threads * each});
}

TEST(Identifiers, BrokenPipesAreTakenInChargeOnce) {
  // Holds only if nothing earlier in the same process has made this call.
  EXPECT_TRUE(tev_SIGPIPE_Handled());
  EXPECT_FALSE(tev_SIGPIPE_Handled());
  EXPECT_FALSE(tev_SIGPIPE_Handled());
}

}  // namespace
