// XDR values: exact bytes, round trips, limits, and counts from the peer that must not be trusted.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tevkern.h"
#include "transport_io.hh"
#include "trickle.hh"
#include "xdr.hh"

namespace {

using Bytes = std::vector<tev_byte>;

// The slots are filled once, on the first call, and the static object keeps the returned pointer
// valid for the whole run. The tests only call through it, so they can share one table.
tev_Protocol xdr() {
  static tev_Protocol_s protocol = [] {
    tev_Protocol_s p{};
    tevk::fill_xdr_value_slots(&p);
    return p;
  }();
  return &protocol;
}

// Runs write against a fresh buffer transport of `size` bytes and answers the bytes written. The
// buffer starts full of stale bytes, so that padding that is not written as zeros shows.
Bytes written(const std::function<void(tev_Call, tev_Error*)>& write, tev_Error* err,
              tev_cardinal size = 8) {
  // The call is zeroed apart from its transport, which is all that the tests here set in one.
  tev_Call_s call{};
  call.ca_transport = _tev_BufferTransport(size, nullptr, err);
  std::memset(call.ca_transport->tr_outBuff, 0xAA, size);
  write(&call, err);
  // Closing reports into an error of its own, so that err still holds what write left there when
  // the caller looks at it.
  tev_Error close_err = TEV_INIT_NO_ERR;
  tev_cardinal length = 0;
  tev_byte* bytes = nullptr;
  EXPECT_TRUE(_tev_CloseBufferTransport(call.ca_transport, &length, &bytes, &close_err));
  // Closing hands over the block of written bytes, which must be given back with tev_free. They
  // are copied first, so that callers get a plain value to compare.
  Bytes result(bytes, bytes + length);
  tev_free(bytes);
  return result;
}

using tevt::Trickle;

// A call whose transport reads from a private copy of a message. It is built in place and not
// copied, because its destructor closes the transport and frees the storage.
struct Reader {
  tev_Transport transport;
  tev_Call_s call{};
  tev_byte* storage;

  // The one extra byte keeps the allocation from having size zero when the message is empty. The
  // transport is told the true size, so that byte is never part of the message.
  explicit Reader(Bytes bytes) : storage(static_cast<tev_byte*>(tev_malloc(bytes.size() + 1))) {
    std::memcpy(storage, bytes.data(), bytes.size());
    tev_Error err = TEV_INIT_NO_ERR;
    transport = _tev_BufferTransport(static_cast<tev_cardinal>(bytes.size()), storage, &err);
    call.ca_transport = transport;
  }
  // The transport goes first because it reads from storage. It is not asked to hand any bytes
  // back, so the block is freed here.
  ~Reader() {
    tev_Error err = TEV_INIT_NO_ERR;
    _tev_CloseBufferTransport(transport, nullptr, nullptr, &err);
    tev_free(storage);
  }
};

TEST(Xdr, ValuesHaveTheirExactWireForm) {
  tev_Protocol p = xdr();
  // One character for each UTF-8 length: 0x41 takes one byte, 0xE9 two (C3 A9) and 0x20AC three
  // (E2 82 AC). The wide string case therefore expects a count of 3, then a byte count of 6, then
  // six bytes and two zeros of padding.
  const tev_character wide[] = {0x41, 0xE9, 0x20AC};
  const tev_byte six[] = {1, 2, 3, 4, 5, 6};
  tev_longreal quad;
  // Sixteen different bytes, so that any swap or reordering on the way out shows in the long real
  // case.
  for (int i = 0; i < 16; ++i) quad.bytes[i] = static_cast<tev_byte>(i);
  // The writers capture p, wide, six and quad by reference, so they can run only inside this test.
  const struct {
    const char* what;
    std::function<void(tev_Call, tev_Error*)> write;
    Bytes expected;
  } cases[] = {
      {"string",
       [&](tev_Call c, tev_Error* e) { p->pr_output_string(c, "hello", 5, 0, e); },
       {0, 0, 0, 5, 'h', 'e', 'l', 'l', 'o', 0, 0, 0}},
      {"empty string",
       [&](tev_Call c, tev_Error* e) { p->pr_output_string(c, "", 0, 0, e); },
       {0, 0, 0, 0}},
      {"short integer",
       [&](tev_Call c, tev_Error* e) { p->pr_output_short_integer(c, -2, e); },
       {0xFF, 0xFF, 0xFF, 0xFE}},
      {"byte", [&](tev_Call c, tev_Error* e) { p->pr_output_byte(c, 0x41, e); }, {0, 0, 0, 0x41}},
      {"short character",
       [&](tev_Call c, tev_Error* e) { p->pr_output_short_character(c, '\xE9', e); },
       {0, 0, 0, 0xE9}},
      {"character",
       [&](tev_Call c, tev_Error* e) { p->pr_output_character(c, 0x3A9, e); },
       {0, 0, 0x03, 0xA9}},
      {"real",
       [&](tev_Call c, tev_Error* e) { p->pr_output_real(c, 1.0, e); },
       {0x3F, 0xF0, 0, 0, 0, 0, 0, 0}},
      {"short real",
       [&](tev_Call c, tev_Error* e) { p->pr_output_short_real(c, -2.0f, e); },
       {0xC0, 0, 0, 0}},
      {"long integer",
       [&](tev_Call c, tev_Error* e) { p->pr_output_long_integer(c, -2, e); },
       {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE}},
      {"long cardinal",
       [&](tev_Call c, tev_Error* e) { p->pr_output_long_cardinal(c, 0x0102030405060708ull, e); },
       {1, 2, 3, 4, 5, 6, 7, 8}},
      {"long real", [&](tev_Call c, tev_Error* e) { p->pr_output_long_real(c, quad, e); },
       Bytes(quad.bytes, quad.bytes + 16)},
      {"boolean as given",
       [&](tev_Call c, tev_Error* e) { p->pr_output_boolean(c, 2, e); },
       {0, 0, 0, 2}},
      {"enum",
       [&](tev_Call c, tev_Error* e) { p->pr_output_enum(c, 0xFFFF, e); },
       {0, 0, 0xFF, 0xFF}},
      {"opaque",
       [&](tev_Call c, tev_Error* e) { p->pr_output_opaque(c, six, 6, e); },
       {1, 2, 3, 4, 5, 6, 0, 0}},
      {"bytes",
       [&](tev_Call c, tev_Error* e) { p->pr_output_bytes(c, six, 1, 0, e); },
       {0, 0, 0, 1, 1, 0, 0, 0}},
      {"wide string",
       [&](tev_Call c, tev_Error* e) { p->pr_output_wstring(c, wide, 3, 0, e); },
       {0, 0, 0, 3, 0, 0, 0, 6, 0x41, 0xC3, 0xA9, 0xE2, 0x82, 0xAC, 0, 0}},
      {"sequence header and union",
       [&](tev_Call c, tev_Error* e) {
         // The count 3 is within the limit 8 and takes four bytes, the record start adds nothing,
         // and the union's 0x0102 fills another four. That makes eight bytes in all.
         p->pr_output_sequence(c, 3, 8, e);
         p->pr_output_record(c, e);
         p->pr_output_union(c, 0x0102, 2, e);
       },
       {0, 0, 0, 3, 0, 0, 1, 2}},
  };
  // In a small buffer the longer values go through the transport; in a large one, in place.
  for (tev_cardinal size : {8u, 64u})
    for (const auto& c : cases) {
      tev_Error err = TEV_INIT_NO_ERR;
      // "hello" needs 4 + 5 + 3 = 12 bytes, which outgrows a buffer of 8 but not one of 64. The
      // result must be the same for both, with no stale 0xAA in the padding.
      EXPECT_EQ(written(c.write, &err, size), c.expected) << c.what << " in " << size;
      EXPECT_EQ(err.type, tev_ErrorType_success) << c.what << " in " << size;
    }
}

// Every kind written, then read back both from one buffer and one byte at a time.
TEST(Xdr, EveryKindReadsBackWhateverTheChunking) {
  tev_Protocol p = xdr();
  // These sit on the borders between UTF-8 lengths: 0x7F is the last of one byte, 0x80 and 0x7FF
  // the first and last of two, 0x800 and 0xFFFF the first and last of three. Together they take 1
  // + 2 + 2 + 3 + 3 = 11 bytes.
  const tev_character wide[] = {0x7F, 0x80, 0x7FF, 0x800, 0xFFFF};
  std::string long_text(70000, 'x');  // crosses the growth steps of a counted read
  tev_Error err = TEV_INIT_NO_ERR;
  // XDR carries no type marks, so read_all must ask for the same kinds in the same order. A value
  // added here needs its read at the same place there.
  const Bytes message = written(
      [&](tev_Call c, tev_Error* e) {
        p->pr_output_integer(c, -123456, e);
        p->pr_output_short_integer(c, -300, e);
        p->pr_output_short_cardinal(c, 65000, e);
        p->pr_output_real(c, -0.15625, e);
        // The value is 0x8000000000000005, whose halves differ, so exchanged halves would not read
        // back equal.
        p->pr_output_long_integer(c, INT64_MIN + 5, e);
        p->pr_output_string(c, long_text.data(), 70000, 0, e);
        // Here the limit equals the length, which must still pass: only a count above the limit is
        // refused.
        p->pr_output_wstring(c, wide, 5, 5, e);
        p->pr_output_wstring_vec(c, wide, 5, e);
        p->pr_output_string_vec(c, "abc", 3, e);
        p->pr_output_bytes(c, nullptr, 0, 0, e);
        // A value with a known pattern ends the message. It reads back right only if the values
        // before it, padding included, took exactly their own bytes.
        p->pr_output_cardinal(c, 0xDEADBEEF, e);
      },
      &err);
  ASSERT_EQ(err.type, tev_ErrorType_success);

  // The same reads run over both transports. Pointers that start null receive a new block, to be
  // released with tev_free, while those that start at an array have it filled in place.
  auto read_all = [&](tev_Call c) {
    tev_Error e = TEV_INIT_NO_ERR;
    tev_integer i = 0;
    tev_shortinteger si = 0;
    tev_shortcardinal sc = 0;
    tev_real r = 0;
    tev_longinteger li = 0;
    char* s = nullptr;
    tev_cardinal n = 0;
    tev_character* w = nullptr;
    tev_character wv[5] = {};
    tev_character* wv_p = wv;
    char sv[3];
    char* sv_p = sv;
    // The odd address and the count 9 are there to be overwritten: an empty value must set null
    // and 0, not merely leave its outputs alone.
    tev_byte* b = reinterpret_cast<tev_byte*>(1);
    tev_cardinal bn = 9, last = 0;
    p->pr_input_integer(c, &i, &e);
    p->pr_input_short_integer(c, &si, &e);
    p->pr_input_short_cardinal(c, &sc, &e);
    p->pr_input_real(c, &r, &e);
    p->pr_input_long_integer(c, &li, &e);
    p->pr_input_string(c, &s, &n, 0, &e);
    // ASSERT stops here before s is used after a failed read. Inside a lambda it leaves only
    // read_all, not the whole test.
    ASSERT_EQ(e.type, tev_ErrorType_success);
    EXPECT_EQ(std::string(s, n), long_text);
    // The terminating NUL lies after the n counted characters and is added by the reader, since it
    // is not on the wire.
    EXPECT_EQ(s[n], '\0');
    tev_free(s);
    p->pr_input_wstring(c, &w, &n, 5, &e);
    ASSERT_EQ(e.type, tev_ErrorType_success);
    EXPECT_EQ(std::vector<tev_character>(w, w + n), std::vector<tev_character>(wide, wide + 5));
    tev_free(w);
    p->pr_input_wstring_vec(c, &wv_p, 5, &e);
    p->pr_input_string_vec(c, &sv_p, 3, &e);
    p->pr_input_bytes(c, &b, &bn, 0, &e);
    p->pr_input_cardinal(c, &last, &e);
    ASSERT_EQ(e.type, tev_ErrorType_success);
    EXPECT_EQ(i, -123456);
    EXPECT_EQ(si, -300);
    EXPECT_EQ(sc, 65000);
    EXPECT_EQ(r, -0.15625);
    EXPECT_EQ(li, INT64_MIN + 5);
    EXPECT_EQ(std::vector<tev_character>(wv, wv + 5), std::vector<tev_character>(wide, wide + 5));
    EXPECT_EQ(std::string(sv, 3), "abc");
    EXPECT_EQ(b, nullptr);
    EXPECT_EQ(bn, 0u);
    EXPECT_EQ(last, 0xDEADBEEF);
  };
  Reader whole(message);
  read_all(&whole.call);
  Trickle trickle(message);
  tev_Call_s call{};
  call.ca_transport = &trickle.transport;
  read_all(&call);
  // The last byte of the message was taken, so nothing was left over after the final value.
  EXPECT_EQ(trickle.next, message.size());
}

TEST(Xdr, LimitsAreCheckedBeforeAnyDataMoves) {
  tev_Protocol p = xdr();
  tev_Error err = TEV_INIT_NO_ERR;
  // Ten elements against a limit of 8: the error is raised before the count is written, so the
  // output is empty.
  EXPECT_TRUE(
      written([&](tev_Call c, tev_Error* e) { p->pr_output_sequence(c, 10, 8, e); }, &err).empty());
  EXPECT_EQ(err.type, tev_ErrorType_bad_param);
  EXPECT_EQ(err.members.bad_param.minor, 15u);
  EXPECT_TRUE(
      written([&](tev_Call c, tev_Error* e) { p->pr_output_string(c, "hello", 5, 4, e); }, &err)
          .empty());
  EXPECT_EQ(err.members.bad_param.minor, 15u);

  // A count over the limit fails at once, although none of its characters follow.
  const struct {
    // In the first three cases 0x012C is a count of 300 against a limit of 255.
    const char* what;
    Bytes message;
    std::function<void(tev_Call, tev_Error*)> read;
  } cases[] = {
      {"string",
       {0, 0, 0x01, 0x2C},
       [&](tev_Call c, tev_Error* e) {
         char* s = nullptr;
         tev_cardinal n = 0;
         p->pr_input_string(c, &s, &n, 255, e);
         EXPECT_EQ(s, nullptr);
       }},
      {"bytes",
       {0, 0, 0x01, 0x2C},
       [&](tev_Call c, tev_Error* e) {
         tev_byte* b = nullptr;
         tev_cardinal n = 0;
         p->pr_input_bytes(c, &b, &n, 255, e);
       }},
      {"sequence",
       {0, 0, 0x01, 0x2C},
       [&](tev_Call c, tev_Error* e) {
         // Starting from 7 shows that a refused count is not stored.
         tev_cardinal n = 7;
         p->pr_input_sequence(c, &n, 255, e);
         EXPECT_EQ(n, 7u);
       }},
      {"wide string",
       {0, 0, 0, 6, 0, 0, 0, 6, 'a', 'b', 'c', 'd', 'e', 'f', 0, 0},
       [&](tev_Call c, tev_Error* e) {
         tev_character* w = nullptr;
         tev_cardinal n = 0;
         // All six characters are present here, so the refusal can come only from the limit of 5.
         p->pr_input_wstring(c, &w, &n, 5, e);
         EXPECT_EQ(w, nullptr);
       }},
  };
  for (const auto& c : cases) {
    Reader reader(c.message);
    tev_Error e = TEV_INIT_NO_ERR;
    c.read(&reader.call, &e);
    EXPECT_EQ(e.type, tev_ErrorType_marshal) << c.what;
    // Minor 3 stands for the limit. Trying to read the absent data first would end in minor 0, as
    // in the next test, so this value proves the order of the checks.
    EXPECT_EQ(e.members.marshal.minor, 3u) << c.what;
  }
}

TEST(Xdr, AHugeCountWithoutItsBytesEndsAtTheEndOfTheMessage) {
  tev_Protocol p = xdr();
  // Rounding up to a multiple of four adds up to 3, and 0xFFFFFFFD + 3 already wraps to 0 in 32
  // bits. Adding one for the NUL wraps 0xFFFFFFFF in the same way. 0x7FFFFFFF is the largest count
  // that is still positive as a signed number.
  for (tev_cardinal count : {0xFFFFFFFFu, 0xFFFFFFFDu, 0x7FFFFFFFu}) {
    Reader reader({static_cast<tev_byte>(count >> 24), static_cast<tev_byte>(count >> 16),
                   static_cast<tev_byte>(count >> 8), static_cast<tev_byte>(count), 'a', 'b'});
    tev_Error err = TEV_INIT_NO_ERR;
    char* s = nullptr;
    tev_cardinal n = 0;
    // A limit of 0 means no limit, so the count itself is accepted and the read has to stop for
    // want of bytes.
    p->pr_input_string(&reader.call, &s, &n, 0, &err);
    EXPECT_EQ(err.type, tev_ErrorType_marshal);
    EXPECT_EQ(err.members.marshal.minor, 0u);
    tev_free(s);  // what had arrived is the caller's
  }
}

// A string that fits the caller's room with its NUL is read there, a longer one into a block of
// its own; either way the value after it reads right. The limit and the message's end still hold.
TEST(Xdr, ShortStringsAreReadIntoTheCallersRoom) {
  const auto read_in = [](tev_Call c, char* room, tev_cardinal size, char** s, tev_cardinal* n,
                          tev_cardinal limit, tev_Error* e) {
    // Called on the template directly, not through the protocol's table like the other reads.
    tevk::ValueSlots<tevk::Xdr>::input_string_in(c, room, size, s, n, limit, e);
  };
  tev_Protocol p = xdr();
  const struct {
    std::string text;
    // With room for 8, seven characters and their NUL just fit. Eight characters would need 9, so
    // they get a block.
    bool in_room;
  } cases[] = {{"", true}, {"abcdefg", true}, {"abcdefgh", false}, {"abcdefghijklm", false}};
  for (const auto& c : cases)
    for (bool trickle : {false, true}) {
      SCOPED_TRACE(c.text + (trickle ? ", trickled" : ""));
      tev_Error err = TEV_INIT_NO_ERR;
      const Bytes message = written(
          [&](tev_Call call, tev_Error* e) {
            p->pr_output_string(call, c.text.data(), static_cast<tev_cardinal>(c.text.size()), 0,
                                e);
            p->pr_output_cardinal(call, 7, e);
          },
          &err);
      Reader whole(message);
      Trickle slow(message);
      tev_Call_s slow_call{};
      slow_call.ca_transport = &slow.transport;
      tev_Call call = trickle ? &slow_call : &whole.call;
      char room[8];
      // The fill is not zero, so a NUL found at s[length] must have been written by the read.
      std::memset(room, 'Z', sizeof room);
      char* s = nullptr;
      tev_cardinal length = 99;
      read_in(call, room, sizeof room, &s, &length, 0, &err);
      ASSERT_EQ(err.type, tev_ErrorType_success);
      EXPECT_EQ(std::string(s, length), c.text);
      EXPECT_EQ(s[length], '\0');
      EXPECT_EQ(s == room, c.in_room);
      // Only a separate block may be freed: room is on the stack.
      if (s != room) tev_free(s);
      tev_cardinal after = 0;
      p->pr_input_cardinal(call, &after, &err);
      EXPECT_EQ(after, 7u);
    }

  // Over the limit, or cut short by the message's end, a short string is refused as a long one is.
  const struct {
    const char* what;
    Bytes message;
    // As elsewhere 0 means no limit, so the second case fails on its missing bytes alone: it
    // announces five and brings two.
    tev_cardinal limit;
    tev_cardinal minor;
  } refused[] = {
      {"over the limit", {0, 0, 0, 5, 'a', 'b', 'c', 'd', 'e', 0, 0, 0}, 4, 3},
      {"cut short", {0, 0, 0, 5, 'a', 'b'}, 0, 0},
  };
  for (const auto& r : refused) {
    Reader reader(r.message);
    tev_Error err = TEV_INIT_NO_ERR;
    char room[8];
    char* s = nullptr;
    tev_cardinal length = 99;
    read_in(&reader.call, room, sizeof room, &s, &length, r.limit, &err);
    EXPECT_EQ(err.type, tev_ErrorType_marshal) << r.what;
    EXPECT_EQ(err.members.marshal.minor, r.minor) << r.what;
    // A refused read leaves the caller's length as it was.
    EXPECT_EQ(length, 99u) << r.what;
  }
}

TEST(Xdr, FixedInputStaysInsideTheCallersBuffer) {
  tev_Protocol p = xdr();
  Reader reader({1, 2, 3, 4, 5, 6, 0, 0, 0, 0, 0, 0x2A});
  tev_byte buffer[8];
  std::memset(buffer, 0xEE, sizeof buffer);
  // A pointer that is not null names the caller's own buffer, and the six bytes go there.
  tev_byte* into = buffer;
  tev_Error err = TEV_INIT_NO_ERR;
  p->pr_input_opaque(&reader.call, &into, 6, &err);
  // Six bytes are padded to eight on the wire. The two padding bytes are consumed but not stored,
  // so the last two of the buffer keep 0xEE.
  EXPECT_EQ(Bytes(buffer, buffer + 8), (Bytes{1, 2, 3, 4, 5, 6, 0xEE, 0xEE}));
  tev_cardinal next = 0;
  p->pr_input_cardinal(&reader.call, &next, &err);
  EXPECT_EQ(next, 0x2Au);  // the padding was read past
}

TEST(Xdr, BadUtf8AndWrongFixedLengthsAreMarshalErrors) {
  tev_Protocol p = xdr();
  const struct {
    // Each message is a character count, a byte count, then the bytes and their padding. In the
    // first, 0xC3 opens a two-byte character although the byte count is only 1.
    Bytes message;
    // The fixed form still carries its count on the wire, which is how 2 can be found to differ
    // from the 3 asked for.
    tev_cardinal fixed;  // 0: a counted wide string
    tev_cardinal minor;
  } cases[] = {
      {{0, 0, 0, 1, 0, 0, 0, 1, 0xC3, 0, 0, 0}, 0, 10},   // cut short
      {{0, 0, 0, 1, 0, 0, 0, 2, 'a', 'b', 0, 0}, 0, 10},  // bytes left over
      {{0, 0, 0, 5, 0, 0, 0, 2, 'a', 'b', 0, 0}, 0, 10},  // more characters than bytes
      {{0, 0, 0, 2, 0, 0, 0, 2, 'a', 'b', 0, 0}, 3, 2},   // not the fixed length
  };
  for (const auto& c : cases) {
    Reader reader(c.message);
    tev_Error err = TEV_INIT_NO_ERR;
    tev_character* w = nullptr;
    tev_cardinal n = 0;
    if (c.fixed)
      p->pr_input_wstring_vec(&reader.call, &w, c.fixed, &err);
    else
      p->pr_input_wstring(&reader.call, &w, &n, 0, &err);
    EXPECT_EQ(err.type, tev_ErrorType_marshal);
    EXPECT_EQ(err.members.marshal.minor, c.minor);
    // A wide string that fails leaves nothing for the caller to free, unlike the counted string
    // cut short above.
    EXPECT_EQ(w, nullptr);
  }
}

}  // namespace
