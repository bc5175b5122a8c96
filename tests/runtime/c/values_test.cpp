// The kernel call behind each signature letter, over the Sun RPC encoding.

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstring>
#include <vector>

#include "buffer_call.hh"
#include "tevchdrs.h"
#include "values.hh"

namespace {

using tevt::BufferCall;
using tevt::Bytes;

// Sizes and writes the values as a generic call does; answers what was written.
Bytes send(const char* signature, ...) {
  BufferCall c;
  tev_Error err = TEV_INIT_NO_ERR;
  tevc::VarArgs args;
  va_start(args.list, signature);
  const char* cursor = signature;
  const tevc::Walk walk = tevc::walk_in_values(cursor, args, [&](const tevc::InValue& value) {
    (void)tevc::size_of(&c.call, value, &err);
    if (!TEV_ERRNOK(err)) tevc::output(&c.call, value, &err);
    return !TEV_ERRNOK(err);
  });
  va_end(args.list);
  EXPECT_EQ(walk, tevc::Walk::done) << signature;
  return c.written();
}

// Reads the targets after the signature's colon from bytes; answers the error of the first failure.
tev_Error receive(Bytes bytes, const char* signature, ...) {
  BufferCall c(std::move(bytes));
  tev_Error err = TEV_INIT_NO_ERR;
  tevc::VarArgs args;
  va_start(args.list, signature);
  const char* cursor = std::strchr(signature, ':') + 1;
  (void)tevc::walk_out_targets(cursor, args, [&](const tevc::OutTarget& target) {
    tevc::input(&c.call, target, &err);
    return !TEV_ERRNOK(err);
  });
  va_end(args.list);
  return err;
}

enum Colour { red, green, blue = 3 };

TEST(Values, NarrowKindsGoOutAtTheirOwnWidth) {
  CORBA_short a = -2;
  CORBA_unsigned_short d = 65535;
  CORBA_boolean n = tev_TRUE;
  Colour o = blue;
  CORBA_float g = 1.0f;
  EXPECT_EQ(send("adnog", a, d, n, o, g), (Bytes{0xff, 0xff, 0xff, 0xfe, 0, 0, 0xff, 0xff, 0, 0,
                                                 0,    1,    0,    0,    0, 3, 0x3f, 0x80, 0, 0}));
}

TEST(Values, InOutValuesGoOutThroughTheirPointers) {
  CORBA_long b = -1;
  const char* q = "ab";
  tev_longcardinal f = 0x0102030405060708ull;
  EXPECT_EQ(send("BQF", &b, &q, tev_cardinal{8}, &f),
            (Bytes{0xff, 0xff, 0xff, 0xff, 0, 0, 0, 2, 'a', 'b', 0, 0, 1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(Values, ANullStringGoesOutEmptySoThatLaterValuesKeepTheirPlaces) {
  const char* none = nullptr;
  const tev_character* no_wide = nullptr;
  const tev_character empty_wide[1] = {0};
  const Bytes sent = send("qrb", none, tev_cardinal{0}, no_wide, tev_cardinal{0}, 7);
  EXPECT_EQ(sent, send("qrb", "", tev_cardinal{0}, empty_wide, tev_cardinal{0}, 7));
  EXPECT_EQ(Bytes(sent.end() - 4, sent.end()), (Bytes{0, 0, 0, 7}));
}

TEST(Values, AStringOverItsLimitIsRefused) {
  BufferCall c;
  tev_Error err = TEV_INIT_NO_ERR;
  tevc::InValue value;
  value.letter = 'q';
  value.pointer = "hello";
  value.limit = 4;
  tevc::output(&c.call, value, &err);
  EXPECT_EQ(err.type, tev_ErrorType_bad_param);
}

TEST(Values, AnEnumerationIsReadIntoAllOfItsThirtyTwoBits) {
  tev_cardinal colour = 0xffffffffu;
  tev_Error err = receive({0, 0, 0, 3}, ":o", &colour);
  EXPECT_FALSE(TEV_ERRNOK(err));
  EXPECT_EQ(colour, 3u);
}

TEST(Values, ABooleanStoresOneByte) {
  CORBA_boolean flags[2] = {0x55, 0x55};
  tev_Error err = receive({0, 0, 0, 1}, ":n", &flags[0]);
  EXPECT_FALSE(TEV_ERRNOK(err));
  EXPECT_EQ(flags[0], 1);
  EXPECT_EQ(flags[1], 0x55);
}

TEST(Values, AnInOutStringIsFreedBeforeTheNewOneIsReadAndAnOutStringIsNot) {
  char* in_out = static_cast<char*>(tev_malloc(4));
  std::strcpy(in_out, "old");
  char kept[] = "caller's";
  char* out = kept;
  tev_Error err = receive({0, 0, 0, 1, 'x', 0, 0, 0, 0, 0, 0, 2, 'y', 'z', 0, 0}, ":Qq", &in_out,
                          tev_cardinal{0}, &out, tev_cardinal{0});
  ASSERT_FALSE(TEV_ERRNOK(err));
  EXPECT_STREQ(in_out, "x");
  EXPECT_STREQ(out, "yz");
  EXPECT_STREQ(kept, "caller's");
  tev_free(in_out);
  tev_free(out);
}

TEST(Values, AStringCutShortIsFreedAndLeavesItsTargetNull) {
  char* text = static_cast<char*>(tev_malloc(1));
  *text = 0;
  tev_Error err = receive({0, 0, 0, 5, 'a'}, ":Q", &text, tev_cardinal{0});
  EXPECT_TRUE(TEV_ERRNOK(err));
  EXPECT_EQ(text, nullptr);
  tev_FreeErrp(&err);
}

struct Pair {
  CORBA_long x;
};

// Typed as the runtime calls them.
void* input_pair(tev_Call call, void* into, tev_Error* err) {
  EXPECT_EQ(into, nullptr);
  auto* pair = static_cast<Pair*>(tev_must_malloc(sizeof(Pair)));
  tev_InputInteger(call, &pair->x, err);
  return pair;
}

void input_pair_in_place(tev_Call call, void* into, tev_Error* err) {
  tev_InputInteger(call, &static_cast<Pair*>(into)->x, err);
}

TEST(Values, CalleeAllocatedValuesAreStoredAndOthersFilledInPlace) {
  Pair* allocated = nullptr;
  Pair in_place{0};
  CORBA_double result = 0;
  tev_Error err = receive({0x40, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9, 0, 0, 0, 4}, ":hyz", &result,
                          &allocated, input_pair, &in_place, input_pair_in_place);
  ASSERT_FALSE(TEV_ERRNOK(err));
  EXPECT_EQ(result, 2.0);
  ASSERT_NE(allocated, nullptr);
  EXPECT_EQ(allocated->x, 9);
  EXPECT_EQ(in_place.x, 4);
  tev_free(allocated);
}

TEST(Values, CStringFunctionsAreUnboundedAndFreeWhatTheyRead) {
  BufferCall c;
  tev_Error err = TEV_INIT_NO_ERR;
  EXPECT_EQ(_tev_CString__SizeOf(&c.call, nullptr, &err), 0u);
  _tev_CString__Output(&c.call, const_cast<char*>("abcde"), &err);
  const Bytes bytes = c.written();
  EXPECT_EQ(bytes, (Bytes{0, 0, 0, 5, 'a', 'b', 'c', 'd', 'e', 0, 0, 0}));

  BufferCall in(bytes);
  tev_CString text = nullptr;
  EXPECT_STREQ(_tev_CString__Input(&in.call, &text, &err), "abcde");
  EXPECT_STREQ(text, "abcde");
  tev_CString__Free(&text);
  tev_CString none = nullptr;
  tev_CString__Free(&none);
}

}  // namespace
