// The generated marshalling functions over a wire in memory: every value comes back as it was
// written, a message cut short at any byte is an error that leaves nothing behind, and NULLs and
// limits are handled as the type says.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

extern "C" {
#include "fake_wire.h"
#include "wire.h"
}

namespace {

struct Wire {
  Wire() : w(std::make_unique<FakeWire>()) {
    w->cut = SIZE_MAX;
    fake_wire_call(w.get(), &call);
  }
  void rewind(size_t cut = SIZE_MAX) {
    w->position = 0;
    w->cut = cut;
  }
  std::unique_ptr<FakeWire> w;
  tev_Call call = nullptr;
  tev_Error err = TEV_INIT_NO_ERR;
};

// The storage of a sample value; the value points into it.
struct Sample {
  tev_character wide[4] = {'w', 'i', 'd', 0};
  char text[8] = "text";
  char name0[8] = "n0";
  char name1[8] = "n1";
  CORBA_octet bytes[3] = {1, 2, 255};
  CORBA_long numbers[2] = {-7, 1 << 30};
  CORBA_long maybe = 42;
  char plus[8] = "plus";
  char root[8] = "root";
  char child[8] = "child";
  char kid[8] = "kid";
  wire_Node child_node{};
  wire_Node kid_nodes[2]{};
  wire_Everything value{};

  Sample() {
    wire_Everything& v = value;
    v.b = 200, v.z = 1, v.k = 0x263a, v.j = 'j', v.a = -300, v.i = -70000;
    v.l = -(1LL << 40), v.d = 65000, v.e = 4000000000u, v.f = 1ULL << 63;
    v.h = -2.5e300, v.g = 1.25f, v.c = wire_blue;
    v.w = wide, v.t = text;
    v.bytes = {3, 3, bytes};
    v.n = {2, 2, numbers};
    for (int r = 0; r < 2; ++r)
      for (int c = 0; c < 3; ++c) v.grid[r][c] = static_cast<CORBA_short>(r * 10 - c);
    v.names[0] = name0, v.names[1] = name1;
    // Rows of bytes and characters travel as fixed vectors: every element, none dropped.
    for (int r = 0; r < 2; ++r)
      for (int c = 0; c < 3; ++c) v.plane[r][c] = static_cast<CORBA_octet>(250 + r * 3 + c);
    std::memcpy(v.tags, "ab\0dwxyz", 8);
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 2; ++c) v.glyphs[r][c] = static_cast<tev_character>(0x2600 + r * 2 + c);
    v.m = &maybe;
    v.s._d = 2, v.s._u.plus = plus;
    child_node = {child, wire_red, nullptr, {0, 0, nullptr}};
    kid_nodes[0] = {kid, wire_green, nullptr, {0, 0, nullptr}};
    kid_nodes[1] = {kid, wire_blue, &child_node, {0, 0, nullptr}};
    v.node = {root, wire_green, &child_node, {2, 2, kid_nodes}};
  }
};

void expect_same_node(const wire_Node& a, const wire_Node& b, const std::string& where) {
  EXPECT_STREQ(a.label, b.label) << where;
  EXPECT_EQ(a.colour, b.colour) << where;
  ASSERT_EQ(a.next == nullptr, b.next == nullptr) << where;
  if (a.next != nullptr) expect_same_node(*a.next, *b.next, where + ".next");
  ASSERT_EQ(a.kids._length, b.kids._length) << where;
  for (unsigned long i = 0; i < a.kids._length; ++i)
    expect_same_node(a.kids._buffer[i], b.kids._buffer[i], where + ".kids");
}

void expect_same(const wire_Everything& a, const wire_Everything& b) {
  EXPECT_EQ(a.b, b.b);
  EXPECT_EQ(a.z, b.z);
  EXPECT_EQ(a.k, b.k);
  EXPECT_EQ(a.j, b.j);
  EXPECT_EQ(a.a, b.a);
  EXPECT_EQ(a.i, b.i);
  EXPECT_EQ(a.l, b.l);
  EXPECT_EQ(a.d, b.d);
  EXPECT_EQ(a.e, b.e);
  EXPECT_EQ(a.f, b.f);
  EXPECT_EQ(a.h, b.h);
  EXPECT_EQ(a.g, b.g);
  EXPECT_EQ(a.c, b.c);
  ASSERT_NE(b.w, nullptr);
  EXPECT_EQ(std::memcmp(a.w, b.w, 4 * sizeof(tev_character)), 0);
  EXPECT_STREQ(a.t, b.t);
  ASSERT_EQ(a.bytes._length, b.bytes._length);
  EXPECT_EQ(std::memcmp(a.bytes._buffer, b.bytes._buffer, a.bytes._length), 0);
  ASSERT_EQ(a.n._length, b.n._length);
  for (unsigned long i = 0; i < a.n._length; ++i) EXPECT_EQ(a.n._buffer[i], b.n._buffer[i]);
  EXPECT_EQ(std::memcmp(a.grid, b.grid, sizeof a.grid), 0);
  EXPECT_STREQ(a.names[0], b.names[0]);
  EXPECT_STREQ(a.names[1], b.names[1]);
  EXPECT_EQ(std::memcmp(a.plane, b.plane, sizeof a.plane), 0);
  EXPECT_EQ(std::memcmp(a.tags, b.tags, sizeof a.tags), 0);
  EXPECT_EQ(std::memcmp(a.glyphs, b.glyphs, sizeof a.glyphs), 0);
  ASSERT_NE(b.m, nullptr);
  EXPECT_EQ(*a.m, *b.m);
  EXPECT_EQ(a.s._d, b.s._d);
  EXPECT_STREQ(a.s._u.plus, b.s._u.plus);
  expect_same_node(a.node, b.node, "node");
}

TEST(GeneratedMarshalling, EveryValueArrivesAsItWasSent) {
  Sample sample;
  Wire wire;
  _wire_Everything__Output(wire.call, &sample.value, &wire.err);
  ASSERT_FALSE(TEV_ERRNOK(wire.err));
  EXPECT_GT(_wire_Everything__SizeOf(wire.call, &sample.value, &wire.err), 0u);
  ASSERT_FALSE(TEV_ERRNOK(wire.err));

  wire.rewind();
  wire_Everything* made = _wire_Everything__Input(wire.call, nullptr, &wire.err);
  ASSERT_FALSE(TEV_ERRNOK(wire.err));
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(wire.w->position, wire.w->length);
  expect_same(sample.value, *made);
  wire_Everything__Free(made);
  tev_free(made);

  // Into storage of the caller's, as a true stub reads its arguments.
  wire.rewind();
  wire_Everything held{};
  EXPECT_EQ(_wire_Everything__Input(wire.call, &held, &wire.err), &held);
  ASSERT_FALSE(TEV_ERRNOK(wire.err));
  expect_same(sample.value, held);
  wire_Everything__Free(&held);
}

TEST(GeneratedMarshalling, AMessageCutShortAnywhereIsAnErrorThatLeavesNothing) {
  Sample sample;
  Wire wire;
  _wire_Everything__Output(wire.call, &sample.value, &wire.err);
  ASSERT_FALSE(TEV_ERRNOK(wire.err));
  const size_t length = wire.w->length;
  for (size_t cut = 0; cut < length; ++cut) {
    wire.rewind(cut);
    EXPECT_EQ(_wire_Everything__Input(wire.call, nullptr, &wire.err), nullptr) << cut;
    EXPECT_TRUE(TEV_ERRNOK(wire.err)) << cut;

    // Storage of the caller's comes back empty, so that freeing it again is harmless.
    wire.rewind(cut);
    wire_Everything held{};
    _wire_Everything__Input(wire.call, &held, &wire.err);
    EXPECT_TRUE(TEV_ERRNOK(wire.err)) << cut;
    EXPECT_EQ(held.t, nullptr) << cut;
    EXPECT_EQ(held.node.kids._buffer, nullptr) << cut;
    wire_Everything__Free(&held);
  }
  // Leaks would be reported by the leak checker when the test ends.
}

// An InOut array arrives in the caller's storage, which still holds the caller's own strings (here
// on the stack, so that freeing one is caught): a cut leaves none of them to be freed by anyone.
TEST(GeneratedMarshalling, ACutArrayInTheCallersStorageFreesNothingOfTheCallers) {
  char mine0[] = "mine0";
  char mine1[] = "mine1";
  char sent0[] = "sent0";
  char sent1[] = "sent1";
  wire_Names sent = {sent0, sent1};
  Wire wire;
  _wire_Names__Output(wire.call, sent, &wire.err);
  ASSERT_FALSE(TEV_ERRNOK(wire.err));
  const size_t length = wire.w->length;
  for (size_t cut = 0; cut < length; ++cut) {
    wire.rewind(cut);
    wire_Names held = {mine0, mine1};
    _wire_Names__Input(wire.call, held, &wire.err);
    EXPECT_TRUE(TEV_ERRNOK(wire.err)) << cut;
    tev_FreeErrp(&wire.err);
    EXPECT_EQ(held[0], nullptr) << cut;
    EXPECT_EQ(held[1], nullptr) << cut;
    wire_Names__Free(&held);
  }
  wire.rewind();
  wire_Names held = {mine0, mine1};
  _wire_Names__Input(wire.call, held, &wire.err);
  ASSERT_FALSE(TEV_ERRNOK(wire.err));
  EXPECT_STREQ(held[0], "sent0");
  EXPECT_STREQ(held[1], "sent1");
  wire_Names__Free(&held);
}

TEST(GeneratedMarshalling, ANegativeDiscriminantTakesItsOwnArm) {
  Wire wire;
  wire_Signed sent{};
  sent._d = -1;
  sent._u.minus = 0.5;
  _wire_Signed__Output(wire.call, &sent, &wire.err);
  ASSERT_FALSE(TEV_ERRNOK(wire.err));
  wire.rewind();
  wire_Signed got{};
  _wire_Signed__Input(wire.call, &got, &wire.err);
  ASSERT_FALSE(TEV_ERRNOK(wire.err));
  EXPECT_EQ(got._d, -1);
  EXPECT_EQ(got._u.minus, 0.5);
}

TEST(GeneratedMarshalling, NullValuesAreRefusedUnlessTheTypeAllowsThem) {
  Wire wire;
  _wire_Node__Output(wire.call, nullptr, &wire.err);
  EXPECT_EQ(wire.err.type, tev_ErrorType_bad_param);
  EXPECT_EQ(_wire_Numbers__SizeOf(wire.call, nullptr, &wire.err), 0u);
  EXPECT_EQ(wire.err.type, tev_ErrorType_bad_param);
  EXPECT_EQ(wire.w->length, 0u);

  // An absent optional and a NULL wide string travel, as nothing and as an empty string.
  _wire_Maybe__Output(wire.call, nullptr, &wire.err);
  ASSERT_FALSE(TEV_ERRNOK(wire.err));
  _wire_Wide__Output(wire.call, nullptr, &wire.err);
  ASSERT_FALSE(TEV_ERRNOK(wire.err));
  wire.rewind();
  wire_Maybe maybe = nullptr;
  _wire_Maybe__Input(wire.call, &maybe, &wire.err);
  ASSERT_FALSE(TEV_ERRNOK(wire.err));
  EXPECT_EQ(maybe, nullptr);
  wire_Wide wide = _wire_Wide__Input(wire.call, nullptr, &wire.err);
  ASSERT_FALSE(TEV_ERRNOK(wire.err));
  ASSERT_NE(wide, nullptr);
  EXPECT_EQ(wide[0], 0);
  tev_free(wide);
}

TEST(GeneratedMarshalling, ABoundedStringKeepsItsLimitBothWays) {
  Wire wire;
  char fits[] = "twelve chars";
  _wire_Name__Output(wire.call, fits, &wire.err);
  ASSERT_FALSE(TEV_ERRNOK(wire.err));
  EXPECT_EQ(wire.w->last_limit, 12u);
  char longer[] = "thirteen char";
  _wire_Name__Output(wire.call, longer, &wire.err);
  EXPECT_TRUE(TEV_ERRNOK(wire.err));

  // A peer that sends more than the limit is refused by the reader.
  _tev_CString__Output(wire.call, longer, &wire.err);
  ASSERT_FALSE(TEV_ERRNOK(wire.err));
  wire.rewind();
  wire_Name got = nullptr;
  _wire_Name__Input(wire.call, &got, &wire.err);
  ASSERT_FALSE(TEV_ERRNOK(wire.err));
  EXPECT_STREQ(got, fits);
  EXPECT_EQ(wire.w->last_limit, 12u);
  wire_Name__Free(&got);
  EXPECT_EQ(_wire_Name__Input(wire.call, &got, &wire.err), nullptr);
  EXPECT_TRUE(TEV_ERRNOK(wire.err));
}

}  // namespace
