/*
 * Checks how signature letters are turned into typed reads of a variable argument list. A test
 * calls a pass_ function in C, or a recorder directly; the recorder walks the arguments, appends
 * what it reads to a shared vector and stores the outcome in last_walk. The test then compares the
 * recorded values with the constants the C side passed. Because the vectors are shared, tests that
 * fill one clear it at the end.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "signature.hh"
#include "signature_caller.h"

namespace {

_tev_Class_s demo_type{};
std::vector<tevc::InValue> in_values;
std::vector<tevc::OutTarget> out_targets;
tevc::Walk last_walk;

}  // namespace

extern "C" {

// Only the address matters: the tests compare it to see that the class argument came through.
tev_Class demo_class = &demo_type;

void record_in_values(const char* signature, ...) {
  tevc::VarArgs args;
  va_start(args.list, signature);
  const char* cursor = signature;
  last_walk = tevc::walk_in_values(cursor, args, [](const tevc::InValue& value) {
    in_values.push_back(value);
    return true;
  });
  va_end(args.list);
}

void record_out_targets(const char* signature, ...) {
  tevc::VarArgs args;
  va_start(args.list, signature);
  const char* cursor = signature;
  last_walk = tevc::walk_out_targets(cursor, args, [](const tevc::OutTarget& target) {
    out_targets.push_back(target);
    return true;
  });
  va_end(args.list);
}

}  // extern "C"

namespace {

TEST(Signature, EveryInLetterReadsItsValueByItsPromotedCType) {
  pass_every_in_kind();
  ASSERT_EQ(last_walk, tevc::Walk::done);
  ASSERT_EQ(in_values.size(), 18u);
  const auto& v = in_values;
  EXPECT_EQ(v[0].integer, -2);
  EXPECT_EQ(v[1].integer, -70000);
  EXPECT_EQ(v[2].integer, -(1ll << 40));
  EXPECT_EQ(v[3].cardinal, 65535u);
  EXPECT_EQ(v[4].cardinal, 0xfffffffeu);
  EXPECT_EQ(v[5].cardinal, 1ull << 63);
  // The float travels as a double in the variable arguments. Both 1.5 and -2.25 are exact in
  // binary, so plain equality is enough here.
  EXPECT_EQ(v[6].shortreal, 1.5f);
  EXPECT_EQ(v[7].real, -2.25);
  EXPECT_EQ(v[8].longreal.bytes[0], 1);
  EXPECT_EQ(v[8].longreal.bytes[15], 16);
  // Going through unsigned char keeps the expected value non-negative even where char is signed.
  EXPECT_EQ(v[9].cardinal, static_cast<unsigned char>('x'));
  EXPECT_EQ(v[10].cardinal, 0x263au);
  EXPECT_EQ(v[11].cardinal, 0xffu);
  EXPECT_EQ(v[12].cardinal, 1u);
  EXPECT_EQ(v[13].cardinal, 3u);
  EXPECT_EQ(v[14].type, demo_class);
  EXPECT_STREQ(static_cast<const char*>(v[15].pointer), "text");
  EXPECT_EQ(v[15].limit, 0x40u);
  EXPECT_EQ(static_cast<const tev_character*>(v[16].pointer)[0], 0x41);
  EXPECT_EQ(v[16].limit, 0u);
  // The last value lines up only when every word before it was consumed at its size.
  auto size = reinterpret_cast<TEV_C_SizeFn>(v[17].function);
  // Calling the recorded function on the recorded record proves that the two belong together: it
  // returns the record's x, 77.
  EXPECT_EQ(size(nullptr, const_cast<void*>(v[17].pointer), nullptr), 77u);
  // The alphabet here skips l, which has no form as an in value.
  for (size_t i = 0; i < v.size(); ++i) EXPECT_EQ(v[i].letter, "abcdefghijkmnopqrz"[i]);
  in_values.clear();
}

TEST(Signature, InOutLettersReadTheValueThroughTheirPointer) {
  pass_every_in_out_kind();
  ASSERT_EQ(last_walk, tevc::Walk::done);
  ASSERT_EQ(in_values.size(), 9u);
  const auto& v = in_values;
  EXPECT_EQ(v[0].integer, -2);
  EXPECT_EQ(v[1].integer, -(1ll << 40));
  EXPECT_EQ(v[2].shortreal, 1.5f);
  EXPECT_EQ(v[3].longreal.bytes[0], 16);
  EXPECT_EQ(v[4].cardinal, 1u);
  EXPECT_EQ(v[5].cardinal, 3u);
  EXPECT_NE(v[6].pointer, nullptr);
  EXPECT_EQ(v[6].type, demo_class);
  // This is the string itself, not the address of the caller's local pointer, which is gone by
  // now.
  EXPECT_STREQ(static_cast<const char*>(v[7].pointer), "in-out");
  EXPECT_EQ(v[7].limit, 0x10u);
  auto size = reinterpret_cast<TEV_C_SizeFn>(v[8].function);
  EXPECT_EQ(size(nullptr, const_cast<void*>(v[8].pointer), nullptr), 5u);
  in_values.clear();
}

// The targets are addresses of locals in pass_outs, which has already returned, so they must not
// be dereferenced here.
TEST(Signature, OutLettersGiveTheirTargetAndTheWordsOfTheirKind) {
  pass_outs();
  ASSERT_EQ(last_walk, tevc::Walk::done);
  ASSERT_EQ(out_targets.size(), 4u);
  EXPECT_EQ(out_targets[0].letter, 'h');
  EXPECT_FALSE(out_targets[0].in_out);
  // Q in upper case is in-out, while h and y are plain outs.
  EXPECT_TRUE(out_targets[1].in_out);
  EXPECT_EQ(out_targets[1].limit, 0x40u);
  EXPECT_EQ(out_targets[2].letter, 'y');
  EXPECT_NE(out_targets[2].function, nullptr);
  EXPECT_EQ(out_targets[3].letter, '*');
  EXPECT_EQ(out_targets[3].target, nullptr);
  out_targets.clear();
}

TEST(Signature, LettersWithoutAFormInTheirGroupStopTheWalk) {
  // The same letter can be valid in one group and not in the other: y is accepted as an out target
  // above but refused here as an in value. No arguments are passed, so the walk has to stop before
  // reading one.
  const struct {
    const char* signature;
    bool in;
  } table[] = {{"y", true}, {"*", true}, {"l", true}, {"Y", false}, {"x", false}};
  for (auto [signature, in] : table) {
    if (in)
      record_in_values(signature);
    else
      record_out_targets(signature);
    EXPECT_EQ(last_walk, tevc::Walk::bad_letter) << signature;
  }
  EXPECT_TRUE(in_values.empty());
  EXPECT_TRUE(out_targets.empty());
}

TEST(Signature, AWalkEndsAtTheColon) {
  // The colon comes first, so neither the b nor its argument 1 is read, and the walk still counts
  // as done.
  record_in_values(":b", 1);
  EXPECT_EQ(last_walk, tevc::Walk::done);
  EXPECT_TRUE(in_values.empty());
}

}  // namespace
