// The marshalling interface over the Sun RPC protocol.

#include <gtest/gtest.h>

#include <vector>

#include "buffer_call.hh"
#include "marshal.hh"
#include "tevkern.h"

namespace {

using tevt::BufferCall;
using tevt::Bytes;

// The minor code is read from the union member that belongs to bad_param, so it means something
// only when the type check above it holds.
void expect_bad_param(const tev_Error& err, tev_cardinal minor) {
  EXPECT_EQ(err.type, tev_ErrorType_bad_param);
  EXPECT_EQ(err.members.bad_param.minor, minor);
}

// The zeroed call has a null connection, and each function has to report that through err and its
// own result: size 0 or false.
TEST(Marshalling, ACallWithoutAConnectionIsRefused) {
  tev_Call_s call{};
  tev_Error err = TEV_INIT_NO_ERR;
  tev_OutputCardinal(&call, 1, &err);
  expect_bad_param(err, 0);
  EXPECT_EQ(tev_SizeOfWStringVec(&call, nullptr, 3, &err), 0u);
  expect_bad_param(err, 0);
  EXPECT_FALSE(tev_EndRecord(&call, &err));
}

// The limit is inclusive: five characters fail against 4 and pass against 5. A successful call
// also clears err, which still held the earlier refusal, and the refused outputs leave the buffer
// empty.
TEST(Marshalling, LimitsAreCheckedEvenWithoutSizing) {
  BufferCall c;
  tev_Error err = TEV_INIT_NO_ERR;
  tev_OutputString(&c.call, "hello", 5, 4, &err);
  expect_bad_param(err, 0);
  EXPECT_EQ(tev_SizeOfString(&c.call, "hello", 5, 4, &err), 0u);
  expect_bad_param(err, 0);
  EXPECT_EQ(tev_SizeOfString(&c.call, "hello", 5, 5, &err), 0u);  // Sun RPC needs no sizing
  EXPECT_EQ(err.type, tev_ErrorType_success);
  tev_OutputSequence(&c.call, 3, 2, &err);
  expect_bad_param(err, 0);
  EXPECT_TRUE(c.written().empty());
}

TEST(Marshalling, AnEmbeddedNulIsRefusedOnlyWhileDebugging) {
  tev_SetDebugMessageHandler(nullptr);
  for (bool debugging : {false, true}) {
    SCOPED_TRACE(debugging ? "debugging" : "not debugging");
    tev_SetDebugLevel(debugging ? 0x400 : 0);
    BufferCall out;
    tev_Error err = TEV_INIT_NO_ERR;
    // A limit of 0 means no limit, so only the NUL inside the four characters can cause a refusal.
    tev_OutputString(&out.call, "ab\0c", 4, 0, &err);
    if (debugging)
      expect_bad_param(err, 20);
    else
      EXPECT_EQ(err.type, tev_ErrorType_success);

    // A Sun RPC string is a big-endian length and then its bytes; four bytes fill a unit, so no
    // padding follows.
    BufferCall in(Bytes{0, 0, 0, 4, 'a', 'b', 0, 'c'});
    char* s = nullptr;
    tev_cardinal length = 0;
    tev_InputString(&in.call, &s, &length, 0, &err);
    tev_free(s);
    if (debugging) {
      expect_bad_param(err, 20);
    } else {
      EXPECT_EQ(err.type, tev_ErrorType_success);
      EXPECT_EQ(length, 4u);
    }
  }
  // The debug level outlives this test, so it goes back to 0 for the tests that run after it.
  tev_SetDebugLevel(0);
}

TEST(Marshalling, AShortCharacterIsAByte) {
  BufferCall as_char, as_byte;
  tev_Error err = TEV_INIT_NO_ERR;
  tev_OutputShortCharacter(&as_char.call, 'A', &err);
  tev_OutputByte(&as_byte.call, 'A', &err);
  EXPECT_EQ(as_char.written(), as_byte.written());
}

TEST(Marshalling, NestingIsBoundedButDeepListsRead) {
  for (auto [depth, ok] : {std::pair{1000, true}, {4000, true}, {4001, false}}) {
    // Entering a record consumes no input, so these four zero bytes are still there for the
    // cardinal read after all the records end.
    BufferCall c(Bytes(4, 0));
    tev_Error err = TEV_INIT_NO_ERR;
    // The loop stops at the first error, so with depth 4001 it is the last record that fails.
    for (int i = 0; i < depth && !TEV_ERRNOK(err); ++i) tev_InputRecord(&c.call, &err);
    EXPECT_EQ(err.type, ok ? tev_ErrorType_success : tev_ErrorType_marshal) << depth;
    if (!ok) {
      EXPECT_EQ(err.members.marshal.minor, 11u);
      tevk::reset_input_depth(&c.connection);  // the next message starts afresh
      tev_InputRecord(&c.call, &err);
      EXPECT_EQ(err.type, tev_ErrorType_success);
      continue;
    }
    for (int i = 0; i < depth; ++i) EXPECT_TRUE(tev_EndRecord(&c.call, &err));
    // Starting from 9 shows that the 0 was really read.
    tev_cardinal last = 9;
    tev_InputCardinal(&c.call, &last, &err);
    EXPECT_EQ(last, 0u);
  }
}

}  // namespace
