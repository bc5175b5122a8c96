// CDR values: alignment from the packet's position, both byte orders on input, the exact wire
// form of each kind, and counts from the peer that must not be trusted.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cdr_slots.hh"
#include "packet.hh"
#include "tevkern.h"
#include "transport_io.hh"
#include "trickle.hh"

namespace {

using Bytes = std::vector<tev_byte>;
using tevk::cdr::big_endian;
using tevk::cdr::little_endian;

// The slot table is built once, on the first call, and shared by the tests from then on. It starts
// out value-initialised and gets the CDR value slots and nothing else, so a test can use just
// those.
tev_Protocol cdr() {
  static tev_Protocol_s protocol = [] {
    tev_Protocol_s p{};
    tevk::iiop::fill_cdr_value_slots(&p);
    return p;
  }();
  return &protocol;
}

// A call whose packet writes into a fresh buffer transport, starting at a given position.
struct Writer {
  // The slots take a call, not a packet. They reach the packet through ca_prdata, and no more than
  // that and ca_transport is set here.
  tev_Call_s call{};
  tev_IIOPPacket packet;

  // The position stands for octets already sent. It counts for alignment but puts nothing in the
  // buffer, so at 5 a u32 yields three pads and four octets.
  explicit Writer(tev_cardinal position = 0) {
    tev_Error err = TEV_INIT_NO_ERR;
    // A buffer full of stale octets, so that pads that are not written as zero show.
    call.ca_transport = _tev_BufferTransport(64, nullptr, &err);
    // The fill has to come before the first write. The 64 octets are a starting size, as one test
    // below writes over 70000.
    std::memset(call.ca_transport->tr_outBuff, 0xAA, 64);
    packet = tevk::cdr::make_packet(call.ca_transport, little_endian, position, &err);
    call.ca_prdata = packet;
  }
  // Closing the transport is what hands over the octets, so this can be called once and nothing
  // can be written afterwards. The packet outlives it, and its position can still be read.
  Bytes bytes() {
    tev_Error err = TEV_INIT_NO_ERR;
    tev_cardinal length = 0;
    tev_byte* out = nullptr;
    EXPECT_TRUE(_tev_CloseBufferTransport(call.ca_transport, &length, &out, &err));
    // Null tells the destructor that the transport is already closed.
    call.ca_transport = nullptr;
    Bytes result(out, out + length);
    tev_free(out);
    return result;
  }
  ~Writer() {
    // A test that sized values, or stopped early, never took its octets. Taking them here closes
    // the transport and frees its buffer.
    if (call.ca_transport) bytes();
    tevk::cdr::destroy_packet(packet);
  }
};

// A call whose packet reads the given octets, handed out one octet per transport read when
// trickle is set, so that every value crosses the slow paths of the buffered I/O.
struct Reader {
  Bytes bytes;  // what the buffer transport reads, in place
  std::optional<tevt::Trickle> trickle;
  // Stays null when the octets are trickled, which tells the destructor that there is no buffer
  // transport to close.
  tev_Transport buffer = nullptr;
  tev_Call_s call{};
  tev_IIOPPacket packet;

  // To read back what a Writer produced, the position must equal the Writer's start, or the pads
  // are looked for in the wrong places.
  Reader(Bytes b, int order, bool one_at_a_time = false, tev_cardinal position = 0)
      : bytes(std::move(b)) {
    tev_Error err = TEV_INIT_NO_ERR;
    if (one_at_a_time) {
      trickle.emplace(bytes);
      call.ca_transport = &trickle->transport;
    } else {
      // The transport reads from the vector's own storage, so bytes must not be resized or
      // reassigned while the Reader lives.
      buffer = _tev_BufferTransport(static_cast<tev_cardinal>(bytes.size()), bytes.data(), &err);
      call.ca_transport = buffer;
    }
    packet = tevk::cdr::make_packet(call.ca_transport, order, position, &err);
    call.ca_prdata = packet;
  }
  ~Reader() {
    tev_Error err = TEV_INIT_NO_ERR;
    // Neither length nor buffer is asked for, since the octets belong to the bytes member.
    if (buffer) _tev_CloseBufferTransport(buffer, nullptr, nullptr, &err);
    tevk::cdr::destroy_packet(packet);
  }
};

// Builds the octets of a little-endian u32, low octet first: 100001 is 0x186A1 and gives A1 86 01
// 00.
Bytes le32(uint32_t v) {
  return {static_cast<tev_byte>(v), static_cast<tev_byte>(v >> 8), static_cast<tev_byte>(v >> 16),
          static_cast<tev_byte>(v >> 24)};
}

// Each case checks the octets and the position reached. For a u32 at 5, three zero pads lead to 8
// and the value ends at 12.
TEST(Cdr, ValuesAreAlignedFromThePositionWithZeroPads) {
  tev_Protocol p = cdr();
  tev_longreal quad;
  // Sixteen different octets show that a long real goes out in the order it is stored, while
  // integers are reversed for little-endian.
  for (int i = 0; i < 16; ++i) quad.bytes[i] = static_cast<tev_byte>(i + 1);
  const tev_byte two[] = {7, 8};
  const struct {
    const char* what;
    tev_cardinal start;
    std::function<void(tev_Call, tev_Error*)> write;
    Bytes expected;
    // A position, not a size: the start plus pads and value. It equals start plus expected.size()
    // in each case.
    tev_cardinal end;
  } cases[] = {
      {"u32 at 5",
       5,
       [&](tev_Call c, tev_Error* e) { p->pr_output_cardinal(c, 0x01020304, e); },
       {0, 0, 0, 4, 3, 2, 1},
       12},
      {"u64 at 12",
       12,
       [&](tev_Call c, tev_Error* e) { p->pr_output_long_cardinal(c, 0x0102030405060708ull, e); },
       {0, 0, 0, 0, 8, 7, 6, 5, 4, 3, 2, 1},
       24},
      {"2-octet discriminant at 1",
       1,
       [&](tev_Call c, tev_Error* e) { p->pr_output_union(c, 0x0102, 2, e); },
       {0, 2, 1},
       4},
      {"long real after a pad of 7",
       1,
       [&](tev_Call c, tev_Error* e) { p->pr_output_long_real(c, quad, e); },
       {0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16},
       24},
      {"string ab",
       0,
       [&](tev_Call c, tev_Error* e) { p->pr_output_string(c, "ab", 2, 0, e); },
       {3, 0, 0, 0, 'a', 'b', 0},
       7},
      {"boolean, short, enum",
       0,
       [&](tev_Call c, tev_Error* e) {
         // Any true value goes out as 1, so 5 becomes 1. The short then needs one pad to reach 2,
         // and the enum takes four octets from 4.
         p->pr_output_boolean(c, 5, e);
         p->pr_output_short_integer(c, -2, e);
         p->pr_output_enum(c, 3, e);
       },
       {1, 0, 0xFE, 0xFF, 3, 0, 0, 0},
       8},
      {"opaque then bytes",
       0,
       [&](tev_Call c, tev_Error* e) {
         // An opaque value has neither count nor alignment of its own. After its two octets, two
         // pads bring the count of the octet sequence to 4, and its one octet ends at 9.
         p->pr_output_opaque(c, two, 2, e);
         p->pr_output_bytes(c, two, 1, 0, e);
       },
       {7, 8, 0, 0, 1, 0, 0, 0, 7},
       9},
      {"real",
       4,
       [&](tev_Call c, tev_Error* e) { p->pr_output_real(c, 1.0, e); },
       {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F},
       16},
  };
  for (const auto& c : cases) {
    // A new Writer for each case, because bytes() uses up the transport.
    Writer w(c.start);
    tev_Error err = TEV_INIT_NO_ERR;
    c.write(&w.call, &err);
    EXPECT_EQ(err.type, tev_ErrorType_success) << c.what;
    EXPECT_EQ(w.packet->pk_position, c.end) << c.what;
    EXPECT_EQ(w.bytes(), c.expected) << c.what;
  }
}

// Sizing moves pk_position just as writing would, though no octet is written. The calls therefore
// depend on their order: from 1 the position goes to 8, 9, 12, 19 and 40.
TEST(Cdr, SizesFollowTheAlignmentOfWhatWasSizedBefore) {
  tev_Protocol p = cdr();
  Writer w(1);
  tev_Error err = TEV_INIT_NO_ERR;
  EXPECT_EQ(p->pr_size_of_cardinal(&w.call, 0, &err), 7u);  // 3 pad + 4
  EXPECT_EQ(p->pr_size_of_byte(&w.call, 0, &err), 1u);
  EXPECT_EQ(p->pr_size_of_union(&w.call, 0, 2, &err), 3u);  // 1 pad + 2
  // At 12 the count needs no pad: 4 for the count, 2 for the text and 1 for the NUL.
  EXPECT_EQ(p->pr_size_of_string(&w.call, "ab", 2, 0, &err), 7u);
  EXPECT_EQ(p->pr_size_of_long_real(&w.call, tev_longreal{}, &err), 21u);  // 5 pad + 16
  EXPECT_EQ(w.packet->pk_position, 40u);
  EXPECT_EQ(err.type, tev_ErrorType_success);
}

TEST(Cdr, BigEndianInputIsReadInItsOwnOrder) {
  // The values sit at 0, 4, 8, 16 and 24. The string ends at 23, so the last pad is needed for the
  // 8-octet integer.
  const Bytes message = {0x01, 0x02, 0x03, 0x04,                   // u32
                         0xFF, 0xFE,                               // s16 -2
                         0,    0,                                  // pad to 8
                         0x3F, 0xF0, 0,    0,    0,   0,   0, 0,   // double 1.0
                         0,    0,    0,    3,    'h', 'i', 0,      // string
                         0,                                        // pad to 24
                         0x80, 0,    0,    0,    0,   0,   0, 1};  // s64
  for (bool trickle : {false, true}) {
    Reader r(message, big_endian, trickle);
    tev_Protocol p = cdr();
    tev_Error err = TEV_INIT_NO_ERR;
    tev_cardinal u = 0;
    tev_shortinteger s = 0;
    tev_real d = 0;
    char* text = nullptr;
    tev_cardinal length = 0;
    tev_longinteger big = 0;
    p->pr_input_cardinal(&r.call, &u, &err);
    p->pr_input_short_integer(&r.call, &s, &err);
    p->pr_input_real(&r.call, &d, &err);
    // The count of 3 on the wire includes the NUL, while the length handed back is 2. A limit of 0
    // sets no limit for this string, but IIOPMaxStringSize still holds.
    p->pr_input_string(&r.call, &text, &length, 0, &err);
    p->pr_input_long_integer(&r.call, &big, &err);
    EXPECT_EQ(err.type, tev_ErrorType_success) << trickle;
    EXPECT_EQ(u, 0x01020304u);
    EXPECT_EQ(s, -2);
    EXPECT_EQ(d, 1.0);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "hi");
    EXPECT_EQ(length, 2u);
    // Only the first and last octets are set, and they differ, so a value read in the wrong order
    // could not pass.
    EXPECT_EQ(big, INT64_MIN + 1);
    // The text was allocated by the read and belongs to the caller.
    tev_free(text);
  }
}

// Every kind written, then read back from one buffer and one octet at a time.
TEST(Cdr, EveryKindReadsBackWhateverTheChunking) {
  tev_Protocol p = cdr();
  // The last character does not fit in one octet, so a path that kept just the low octet would
  // turn 0x20AC into 0xAC and fail.
  const tev_character wide[] = {0x41, 0xE9, 0x20AC};
  tev_longreal quad;
  for (int i = 0; i < 16; ++i) quad.bytes[i] = static_cast<tev_byte>(0xF0 + i);
  const std::string text(70000, 'x');  // crosses the growth steps of a counted read
  // An odd start makes pads necessary early: the byte goes at 3, and the long real is then padded
  // from 4 to 8.
  Writer w(3);
  tev_Error err = TEV_INIT_NO_ERR;
  tev_Call c = &w.call;
  p->pr_output_byte(c, 0x41, &err);
  p->pr_output_long_real(c, quad, &err);
  p->pr_output_short_real(c, -2.5f, &err);
  p->pr_output_character(c, 0x3A9, &err);
  p->pr_output_wstring(c, wide, 3, 0, &err);
  p->pr_output_string(c, text.data(), 70000, 0, &err);
  p->pr_output_optional(c, 1, &err);
  // With all 16 bits set, a sign extension on the way through the 4-octet enum would show.
  p->pr_output_enum(c, 0xFFFF, &err);
  // The discriminant's width is not on the wire. Writer and reader must both pass 1, or what
  // follows is misread.
  p->pr_output_union(c, 9, 1, &err);
  // This writes the count alone. No elements follow, and the reader goes straight on to the next
  // value.
  p->pr_output_sequence(c, 2, 0, &err);
  p->pr_output_string_vec(c, "abc", 3, &err);
  p->pr_output_long_cardinal(c, 0x0102030405060708ull, &err);
  ASSERT_EQ(err.type, tev_ErrorType_success);
  // Taken once and kept, since both passes below read the same message.
  const Bytes message = w.bytes();

  for (bool trickle : {false, true}) {
    Reader r(message, little_endian, trickle, 3);
    tev_Call in = &r.call;
    tev_byte b = 0;
    tev_longreal q{};
    tev_shortreal f = 0;
    tev_character ch = 0;
    tev_character* ws = nullptr;
    tev_cardinal wn = 0;
    char* s = nullptr;
    tev_cardinal sn = 0;
    tev_boolean present = 0;
    tev_shortcardinal e = 0;
    tev_cardinal disc = 0, count = 0;
    // The characters are read into this room through vp. The fourth octet stays zero and ends the
    // string for the comparison below.
    char vec[4] = {};
    char* vp = vec;
    tev_longcardinal lc = 0;
    p->pr_input_byte(in, &b, &err);
    p->pr_input_long_real(in, &q, &err);
    p->pr_input_short_real(in, &f, &err);
    p->pr_input_character(in, &ch, &err);
    p->pr_input_wstring(in, &ws, &wn, 0, &err);
    p->pr_input_string(in, &s, &sn, 70000, &err);  // exactly the limit is accepted
    p->pr_input_optional(in, &present, &err);
    p->pr_input_enum(in, &e, &err);
    p->pr_input_union(in, &disc, 1, &err);
    p->pr_input_sequence(in, &count, 0, &err);
    p->pr_input_string_vec(in, &vp, 3, &err);
    p->pr_input_long_cardinal(in, &lc, &err);
    EXPECT_EQ(err.type, tev_ErrorType_success) << trickle;
    EXPECT_EQ(b, 0x41);
    EXPECT_EQ(std::memcmp(q.bytes, quad.bytes, 16), 0);
    EXPECT_EQ(f, -2.5f);
    EXPECT_EQ(ch, 0x3A9);
    // An assertion, because the comparison on the next line reads three characters through ws.
    ASSERT_EQ(wn, 3u);
    EXPECT_EQ(std::memcmp(ws, wide, sizeof wide), 0);
    ASSERT_EQ(sn, 70000u);
    EXPECT_EQ(std::string(s, sn), text);
    EXPECT_TRUE(present);
    EXPECT_EQ(e, 0xFFFF);
    EXPECT_EQ(disc, 9u);
    EXPECT_EQ(count, 2u);
    EXPECT_STREQ(vec, "abc");
    EXPECT_EQ(lc, 0x0102030405060708ull);
    // Ending at the start plus the message size shows that every octet, pads included, was
    // consumed and none read twice.
    EXPECT_EQ(r.packet->pk_position, 3 + message.size());
    tev_free(ws);
    tev_free(s);
  }
}

// Most messages here hold a count and nothing after it, so the error has to come from the count
// itself. Where a pointer is involved, it must still be null, leaving the caller nothing to free.
TEST(Cdr, UntrustedCountsAreRefused) {
  tev_Protocol p = cdr();
  const struct {
    const char* what;
    Bytes message;
    std::function<void(tev_Call, tev_Error*)> read;
    tev_ErrorType type;
    tev_cardinal minor;
  } cases[] = {
      {"octets above IIOPMaxStringSize", le32(100001),
       [&](tev_Call c, tev_Error* e) {
         tev_byte* b = nullptr;
         tev_cardinal n = 0;
         p->pr_input_bytes(c, &b, &n, 0, e);
         EXPECT_EQ(b, nullptr);
       },
       tev_ErrorType_marshal, 3},
      {"string above IIOPMaxStringSize", le32(100001),
       [&](tev_Call c, tev_Error* e) {
         char* s = nullptr;
         tev_cardinal n = 0;
         p->pr_input_string(c, &s, &n, 0, e);
         EXPECT_EQ(s, nullptr);
       },
       tev_ErrorType_marshal, 3},
      {"string above its limit",
       {4, 0, 0, 0, 'a', 'b', 'c', 0},
       [&](tev_Call c, tev_Error* e) {
         char* s = nullptr;
         tev_cardinal n = 0;
         // The limit is on the text without its NUL: a count of 4 means 3 characters, one above 2.
         // The 70000 characters accepted above, with a count of 70001, show the same rule.
         p->pr_input_string(c, &s, &n, 2, e);
         EXPECT_EQ(s, nullptr);
       },
       tev_ErrorType_marshal,
       3},
      {"string count of 0", le32(0),
       [&](tev_Call c, tev_Error* e) {
         char* s = nullptr;
         tev_cardinal n = 0;
         // Even an empty string has a count of 1 for its NUL, so 0 is malformed rather than empty.
         p->pr_input_string(c, &s, &n, 0, e);
         EXPECT_EQ(s, nullptr);
       },
       tev_ErrorType_marshal, 5},
      {"union of 3 octets", le32(0),
       [&](tev_Call c, tev_Error* e) {
         tev_cardinal d = 0;
         // The width comes from the caller, not from the peer, hence bad_param instead of a
         // marshal error.
         p->pr_input_union(c, &d, 3, e);
       },
       tev_ErrorType_bad_param, 16},
      {"sequence above its limit", le32(9),
       [&](tev_Call c, tev_Error* e) {
         tev_cardinal n = 0;
         p->pr_input_sequence(c, &n, 8, e);
       },
       tev_ErrorType_marshal, 3},
  };
  for (const auto& c : cases) {
    Reader r(c.message, little_endian);
    tev_Error err = TEV_INIT_NO_ERR;
    c.read(&r.call, &err);
    EXPECT_EQ(err.type, c.type) << c.what;
    EXPECT_EQ(err.members.marshal.minor, c.minor) << c.what;
  }

  // An empty octet sequence reads without allocation.
  Reader r(le32(0), little_endian);
  tev_Error err = TEV_INIT_NO_ERR;
  // A pointer that is not null, and a count of 5 below, show that the call really sets both. The
  // pointer is only a marker and must not be followed or freed.
  tev_byte* b = reinterpret_cast<tev_byte*>(&r);
  tev_cardinal n = 5;
  p->pr_input_bytes(&r.call, &b, &n, 0, &err);
  EXPECT_EQ(err.type, tev_ErrorType_success);
  EXPECT_EQ(b, nullptr);
  EXPECT_EQ(n, 0u);
}

// A short string or octet sequence is read into the caller's room, with its NUL; a longer one
// into a block of its own. Either way the value that follows reads right.
TEST(Cdr, ShortCountedValuesAreReadIntoTheCallersRoom) {
  const struct {
    std::string text;
    // The count with its NUL must be below the room's 8 octets. "abcdef" counts 7 and fits;
    // "abcdefg" counts 8 and gets its own block.
    bool in_room;
  } cases[] = {{"", true}, {"abcdef", true}, {"abcdefg", false}, {"abcdefghijkl", false}};
  for (const auto& c : cases)
    for (bool trickle : {false, true}) {
      SCOPED_TRACE(c.text + (trickle ? ", trickled" : ""));
      Bytes message = le32(static_cast<uint32_t>(c.text.size() + 1));
      message.insert(message.end(), c.text.begin(), c.text.end());
      message.push_back(0);
      while (message.size() % 4) message.push_back(0xEE);
      // The 7 starts at the next multiple of 4, behind pads of 0xEE. For "abcdef" the string ends
      // at 11, one pad follows and the 7 is at 12; a wrong skip would pick up 0xEE.
      for (tev_byte b : le32(7)) message.push_back(b);
      Reader r(message, little_endian, trickle);
      tev_Error err = TEV_INIT_NO_ERR;
      char room[8];
      char* s = nullptr;
      // A stale value, so the empty string shows that the length is written even when it is 0.
      tev_cardinal length = 99;
      ASSERT_TRUE(tevk::cdr::get_string_in(r.packet, room, sizeof room, &s, &length, 0, &err));
      EXPECT_EQ(std::string(s, length), c.text);
      EXPECT_EQ(s[length], 0);
      EXPECT_EQ(s == room, c.in_room);
      // The room is on the stack, so only a block of the read's own may be freed.
      if (s != room) tev_free(s);
      uint32_t after = 0;
      EXPECT_TRUE(tevk::cdr::get<uint32_t>(r.packet, &after, &err));
      EXPECT_EQ(after, 7u);
    }

  // No octets leave no buffer at all.
  Reader r(le32(0), little_endian);
  tev_Error err = TEV_INIT_NO_ERR;
  tev_byte room[8];
  // Starting at room shows that the call resets the pointer, where the empty string above still
  // gets the room for its NUL.
  tev_byte* b = room;
  tev_cardinal n = 5;
  EXPECT_TRUE(tevk::cdr::get_bytes_in(r.packet, room, sizeof room, &b, &n, 0, &err));
  EXPECT_EQ(b, nullptr);
  EXPECT_EQ(n, 0u);
}

// The message's size bounds every read, so that what follows it is never taken for a value.
TEST(Cdr, NothingIsReadPastTheEndOfTheMessage) {
  // A count of 8 octets, of which 4 belong to the message, then the next message.
  const Bytes message = {8, 0, 0, 0, 1, 2, 3, 4, 'G', 'I', 'O', 'P'};
  // Each read returns the pointer it was left with, so the loop can check that a refused value
  // leaves no block behind.
  const std::function<void*(tev_Call, tev_Error*)> reads[] = {
      [](tev_Call c, tev_Error* e) -> void* {
        tev_byte* b = nullptr;
        tev_cardinal n = 0;
        cdr()->pr_input_bytes(c, &b, &n, 0, e);
        return b;
      },
      [](tev_Call c, tev_Error* e) -> void* {
        char* s = nullptr;
        tev_cardinal n = 0;
        cdr()->pr_input_string(c, &s, &n, 0, e);
        return s;
      },
  };
  for (const auto& read : reads) {
    Reader r(message, little_endian);
    // The end is a position like pk_position: 4 octets of count and 4 of data. The count of 8
    // would run to 12, into the next message.
    r.packet->pk_inputEnd = 8;
    tev_Error err = TEV_INIT_NO_ERR;
    EXPECT_EQ(read(&r.call, &err), nullptr);
    EXPECT_EQ(err.type, tev_ErrorType_marshal);
    // The skip goes to the message's end from wherever the failed read stopped, and works although
    // err still holds that failure.
    ASSERT_TRUE(tevk::cdr::skip_to_end(r.packet, &err));
    EXPECT_EQ(r.packet->pk_position, 8u);
    tev_cardinal next = 0;
    // Zero lifts the bound. With 8 left in place, the next read would start at the end and be
    // refused.
    r.packet->pk_inputEnd = 0;
    ASSERT_TRUE(tevk::cdr::get<uint32_t>(r.packet, &next, &err));
    EXPECT_EQ(next, 0x504F4947u);  // "GIOP", untouched by the skip
  }
}

TEST(Cdr, SizingPastIIOPMaxStringSizeFailsWithImpLimit) {
  Writer w;
  tev_Error err = TEV_INIT_NO_ERR;
  // A size of 0 signals the failure, since even an empty sequence takes 4 octets for its count.
  EXPECT_EQ(cdr()->pr_size_of_bytes(&w.call, nullptr, 100001, 0, &err), 0u);
  EXPECT_EQ(err.type, tev_ErrorType_imp_limit);
  // The same err goes in again, so the call has to set success itself. The size is 4 for the count
  // plus 100000, with no pad.
  EXPECT_EQ(cdr()->pr_size_of_bytes(&w.call, nullptr, 100000, 0, &err), 100004u);
  EXPECT_EQ(err.type, tev_ErrorType_success);
  // The setter returns the value it replaces, first 100000 and then the 10 just set. It takes no
  // call or packet, so its effect is not confined to this test.
  EXPECT_EQ(_tev_IIOP_SetMaxStringSize(10), 100000u);
  EXPECT_EQ(_tev_IIOP_SetMaxStringSize(0), 10u);
}

}  // namespace
