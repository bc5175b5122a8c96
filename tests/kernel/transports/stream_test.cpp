// TCP and record marking over real loopback sockets.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "connection.hh"
#include "registry.hh"
#include "tevkern.h"
#include "tevkern_testing.h"
#include "transport_io.hh"

namespace {

using Bytes = std::vector<tev_byte>;

tev_TransportCreator creator_for(std::vector<std::string> elements, tev_Error* err) {
  std::vector<char*> vector;
  for (auto& e : elements) vector.push_back(e.data());
  vector.push_back(nullptr);
  return _tev_GetTransportCreator(vector.data(), err);
}

// A listener on 127.0.0.1 with the given stack, and one client connected to it with another.
struct Link {
  tev_TransportCreator listen_creator = nullptr, connect_creator = nullptr;
  tev_Mooring mooring = nullptr;
  tev_Transport client = nullptr, server = nullptr;
  std::string bound;

  Link(bool server_marks_records, bool client_marks_records) {
    tev_Error err = TEV_INIT_NO_ERR;
    std::vector<std::string> stack = {"tcp_127.0.0.1_0"};
    if (server_marks_records) stack.insert(stack.begin(), "sunrpcrm");
    listen_creator = creator_for(stack, &err);
    tev_TransportInfo tinfo = nullptr;
    tev_integer fds = 0;
    mooring = listen_creator->tcr_create_mooring(listen_creator, &tinfo, true, &fds, nullptr, &err);
    EXPECT_NE(mooring, nullptr);
    EXPECT_EQ(fds, 1);
    bound = tinfo[server_marks_records ? 1 : 0];
    EXPECT_EQ(bound.rfind("tcp_127.0.0.1_", 0), 0u);
    tev_free(tinfo);
    std::vector<std::string> remote = {bound};
    if (client_marks_records) remote.insert(remote.begin(), "sunrpcrm");
    connect_creator = creator_for(remote, &err);
    client = connect_creator->tcr_create_transport(connect_creator, true, &fds, nullptr, &err);
    EXPECT_NE(client, nullptr);
    char* peer = nullptr;
    server = mooring->mo_accept_client(mooring, &peer, &fds, nullptr, &err);
    EXPECT_NE(server, nullptr);
    EXPECT_EQ(std::string(peer).find(server_marks_records ? "sunrpcrm over TCP 127.0.0.1 "
                                                          : "TCP 127.0.0.1 "),
              0u);
    tev_free(peer);
  }

  ~Link() {
    tev_Error err = TEV_INIT_NO_ERR;
    if (client) client->tr_class->tc_close(client, nullptr, &err);
    if (server) server->tr_class->tc_close(server, nullptr, &err);
    mooring->mo_close(mooring, nullptr, &err);
    listen_creator->tcr_close(listen_creator);
    connect_creator->tcr_close(connect_creator);
  }
};

Bytes filled(size_t n, int seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<tev_byte>(i * 13 + seed);
  return b;
}

Bytes header(tev_cardinal length, bool last) {
  const tev_cardinal h = length | (last ? 0x80000000u : 0);
  return {static_cast<tev_byte>(h >> 24), static_cast<tev_byte>(h >> 16),
          static_cast<tev_byte>(h >> 8), static_cast<tev_byte>(h)};
}

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

Bytes read_raw(tev_Transport t, size_t n, tev_Error* err) {
  Bytes b(n);
  b.resize(_tev_transportReadBytes(t, b.data(), static_cast<tev_cardinal>(n), err));
  return b;
}

void send_message(tev_Transport t, const std::vector<Bytes>& writes, bool flush) {
  tev_Error err = TEV_INIT_NO_ERR;
  ASSERT_EQ(t->tr_class->tc_begin_message(t, false, &err), tev_ReadHeaderResult_Success);
  for (const Bytes& w : writes)
    ASSERT_TRUE(_tev_transportWriteBytes(t, w.data(), static_cast<tev_cardinal>(w.size()), &err));
  ASSERT_TRUE(t->tr_class->tc_end_message(t, flush, nullptr, &err));
}

void send_raw(tev_Transport t, const Bytes& bytes) {
  tev_Error err = TEV_INIT_NO_ERR;
  ASSERT_TRUE(t->tr_class->tc_write_bytes(t, bytes.data(), static_cast<tev_cardinal>(bytes.size()),
                                          true, &err));
}

TEST(RecordMarking, MessagesLeaveAsFragmentsBehindHeaders) {
  Link link(false, true);
  const Bytes ten = filled(10, 1), forty = filled(40, 2), big = filled(2048, 3),
              tail = filled(8, 4);
  send_message(link.client, {ten}, true);
  send_message(link.client, {forty, big, tail}, true);
  tev_Error err = TEV_INIT_NO_ERR;
  const Bytes expected = cat({header(10, true), ten, header(40, false), forty, header(2048, false),
                              big, header(8, true), tail});
  EXPECT_EQ(read_raw(link.server, expected.size(), &err), expected);
}

// A large value goes straight to the socket, which holds it until the end of its message follows,
// so that the peer's first read finds the whole message rather than a part it cannot finish.
TEST(RecordMarking, ALargeValueReachesThePeerWithTheEndOfItsMessage) {
  Link link(false, true);
  tev_Transport t = link.client;
  tev_Error err = TEV_INIT_NO_ERR;
  const Bytes small = filled(20, 1), large = filled(4000, 2);
  ASSERT_EQ(t->tr_class->tc_begin_message(t, false, &err), tev_ReadHeaderResult_Success);
  ASSERT_TRUE(_tev_transportWriteBytes(t, small.data(), 20, &err));
  ASSERT_TRUE(_tev_transportWriteBytes(t, large.data(), 4000, &err));
  tev_byte probe;
  tev_TransportReport report{};
  EXPECT_EQ(_tev_transportReadUpTo(link.server, &probe, 1, &report, &err), 0u);
  ASSERT_TRUE(t->tr_class->tc_end_message(t, true, nullptr, &err));
  const Bytes expected =
      cat({header(20, false), small, header(4000, false), large, header(0, true)});
  Bytes got(expected.size() + 1);
  ASSERT_TRUE(link.server->tr_class->tc_wait_for_input(link.server, nullptr, &err));
  got.resize(_tev_transportReadUpTo(link.server, got.data(), static_cast<tev_cardinal>(got.size()),
                                    &report, &err));
  EXPECT_EQ(got, expected);
}

// A message leaves in one write however many large values it holds, the bytes buffered around them
// in their order, so the peer is woken once: the first read takes all of it. A value is held by
// reference, and what the writer does with its bytes after the message has ended is its own.
// A message is only split when the buffer fills, a second large value comes, or a writer asks
// to be done with the value's bytes before the message ends.
TEST(RecordMarking, AMessageWithLargeValuesLeavesInOneWrite) {
  Link link(false, true);
  tev_Transport t = link.client;
  tev_Error err = TEV_INIT_NO_ERR;
  const Bytes before = filled(20, 1), after = filled(9000, 3), tail = filled(6, 4);
  struct Case {
    const char* name;
    std::vector<size_t> large;  // the large values' sizes; the after bytes follow each
    bool send_early;            // the writer asks for the value's bytes back at once
    bool batched;               // the message ends without a flush
  };
  const Case cases[] = {
      {"one value", {40000}, false, false},
      {"two values", {3000, 70000}, false, false},
      {"bytes taken back", {5000}, true, false},
      {"batched", {2000}, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(t->tr_class->tc_begin_message(t, false, &err), tev_ReadHeaderResult_Success);
    ASSERT_TRUE(_tev_transportWriteBytes(t, before.data(), 20, &err));
    Bytes expected = cat({header(20, false), before});
    Bytes payload;
    std::vector<Bytes> values;  // alive until the message has ended
    for (size_t i = 0; i < c.large.size(); ++i) {
      Bytes& value = values.emplace_back(filled(c.large[i], 2 + static_cast<int>(i)));
      ASSERT_TRUE(
          _tev_transportWriteBytes(t, value.data(), static_cast<tev_cardinal>(value.size()), &err));
      if (c.send_early) {
        ASSERT_TRUE(tevk::send_borrowed_output(t, &err));
        std::fill(value.begin(), value.end(), 0);
      }
      for (size_t at = 0; at < after.size(); at += 750)  // small values
        ASSERT_TRUE(_tev_transportWriteBytes(t, after.data() + at, 750, &err));
      const Bytes sent = filled(c.large[i], 2 + static_cast<int>(i));
      // The bytes after a value fill a fragment and begin another.
      expected = cat({expected, header(static_cast<tev_cardinal>(sent.size()), false), sent,
                      header(8192, false), Bytes(after.begin(), after.begin() + 8192)});
      payload = Bytes(after.begin() + 8192, after.end());
      if (i + 1 < c.large.size()) {
        expected =
            cat({expected, header(static_cast<tev_cardinal>(payload.size()), false), payload});
        payload.clear();
      }
    }
    ASSERT_TRUE(_tev_transportWriteBytes(t, tail.data(), 6, &err));
    ASSERT_TRUE(t->tr_class->tc_end_message(t, !c.batched, nullptr, &err));
    expected =
        cat({expected, header(static_cast<tev_cardinal>(payload.size() + 6), true), payload, tail});
    Bytes got(expected.size() + 1);
    tev_TransportReport report{};
    ASSERT_TRUE(link.server->tr_class->tc_wait_for_input(link.server, nullptr, &err));
    got.resize(_tev_transportReadUpTo(link.server, got.data(),
                                      static_cast<tev_cardinal>(got.size()), &report, &err));
    if (c.large.size() == 1 && !c.send_early) {
      EXPECT_EQ(got.size(), expected.size()) << "the message came in pieces";
    }
    if (got.size() < expected.size())
      got = cat({got, read_raw(link.server, expected.size() - got.size(), &err)});
    EXPECT_EQ(got, expected);
  }
}

// A long wide string leaves as its encoding, which the protocol makes in a block of its own: the
// block is freed as soon as the value has been written, so the value's bytes leave first.
TEST(RecordMarking, AValueEncodedInATemporaryLeavesBeforeItIsFreed) {
  Link link(false, true);
  _tev_Connection_s connection{};
  connection.co_protocol = tevk::protocol_of_pinfo("sunrpc");
  connection.co_transport = link.client;
  tev_Call_s call{};
  call.ca_connection = &connection;
  call.ca_transport = link.client;
  tev_Error err = TEV_INIT_NO_ERR;
  const std::vector<tev_character> text(9000, 'w');
  ASSERT_EQ(link.client->tr_class->tc_begin_message(link.client, false, &err),
            tev_ReadHeaderResult_Success);
  tev_OutputWString(&call, text.data(), 9000, 0, &err);
  tev_OutputCardinal(&call, 7, &err);
  ASSERT_EQ(err.type, tev_ErrorType_success);
  ASSERT_TRUE(link.client->tr_class->tc_end_message(link.client, true, nullptr, &err));
  const Bytes count = {0, 0, 0x23, 0x28};  // 9000 characters, 9000 bytes
  const Bytes expected = cat({header(8, false), count, count, header(9000, false), Bytes(9000, 'w'),
                              header(4, true), Bytes{0, 0, 0, 7}});
  EXPECT_EQ(read_raw(link.server, expected.size(), &err), expected);
}

TEST(RecordMarking, UnflushedMessagesWaitForALaterFlushOrAnOrderlyClose) {
  Link link(false, true);
  const Bytes a = filled(12, 5), b = filled(20, 6);
  send_message(link.client, {a}, false);
  send_message(link.client, {b}, false);
  tev_byte probe;
  tev_TransportReport report{};
  tev_Error err = TEV_INIT_NO_ERR;
  EXPECT_EQ(_tev_transportReadUpTo(link.server, &probe, 1, &report, &err), 0u);  // nothing yet
  tev_integer freed = 0;
  ASSERT_TRUE(link.client->tr_class->tc_close(link.client, &freed, &err));
  link.client = nullptr;
  EXPECT_EQ(freed, 1);
  const Bytes expected = cat({header(12, true), a, header(20, true), b});
  EXPECT_EQ(read_raw(link.server, expected.size(), &err), expected);
  read_raw(link.server, 1, &err);
  EXPECT_EQ(err.type, tev_ErrorType_comm_failure);  // and then the stream ends
}

TEST(RecordMarking, FragmentsOfAnyShapeReadAsOneMessage) {
  Link link(true, false);
  const Bytes a = filled(5, 7), b = filled(7, 8), second = filled(3, 9);
  // Three fragments, and a second message in the same send.
  send_raw(link.client, cat({header(5, false), a, header(0, false), header(7, true), b,
                             header(3, true), second}));
  tev_Transport t = link.server;
  tev_Error err = TEV_INIT_NO_ERR;
  ASSERT_TRUE(t->tr_class->tc_wait_for_input(t, nullptr, &err));
  ASSERT_EQ(t->tr_class->tc_begin_message(t, true, &err), tev_ReadHeaderResult_Success);
  EXPECT_EQ(read_raw(t, 12, &err), cat({a, b}));
  read_raw(t, 1, &err);
  EXPECT_EQ(err.type, tev_ErrorType_marshal);  // the end of the message
  EXPECT_TRUE(t->tr_class->tc_end_message(t, false, nullptr, &err));
  ASSERT_EQ(t->tr_class->tc_begin_message(t, true, &err), tev_ReadHeaderResult_Success);
  EXPECT_EQ(read_raw(t, 1, &err), Bytes{second[0]});
  EXPECT_FALSE(t->tr_class->tc_end_message(t, false, nullptr, &err));  // two bytes left unread
  EXPECT_EQ(err.type, tev_ErrorType_internal);
  EXPECT_EQ(err.members.internal.minor, 14u);
  EXPECT_EQ(t->tr_class->tc_begin_message(t, true, &err), tev_ReadHeaderResult_NoData);
}

TEST(RecordMarking, LargeReadsTakeFragmentsStraightFromTheStreamAndStopAtTheirEnds) {
  const Bytes small = filled(20, 1), large = filled(300000, 2), last = filled(5, 3),
              next = filled(4, 4);
  const Bytes message = cat({small, large, last});
  // Reads of the message in one piece, and in pieces that start and end inside fragments.
  const std::vector<std::vector<size_t>> plans = {{message.size()},
                                                  {1, 70000, 2000, message.size() - 72001}};
  for (const auto& plan : plans) {
    Link link(true, false);
    std::thread sender([&] {
      send_raw(link.client, cat({header(20, false), small, header(300000, false), large,
                                 header(5, true), last, header(4, true), next}));
    });
    tev_Transport t = link.server;
    tev_Error err = TEV_INIT_NO_ERR;
    ASSERT_TRUE(t->tr_class->tc_wait_for_input(t, nullptr, &err));
    ASSERT_EQ(t->tr_class->tc_begin_message(t, true, &err), tev_ReadHeaderResult_Success);
    Bytes got;
    for (size_t piece : plan) {
      const Bytes part = read_raw(t, piece, &err);
      got.insert(got.end(), part.begin(), part.end());
    }
    EXPECT_FALSE(TEV_ERRNOK(err));
    EXPECT_EQ(got, message);
    read_raw(t, 1, &err);
    EXPECT_EQ(err.type, tev_ErrorType_marshal);  // the end of the message, not the next one
    EXPECT_TRUE(t->tr_class->tc_end_message(t, false, nullptr, &err));
    ASSERT_EQ(t->tr_class->tc_begin_message(t, true, &err), tev_ReadHeaderResult_Success);
    EXPECT_EQ(read_raw(t, 4, &err), next);
    EXPECT_TRUE(t->tr_class->tc_end_message(t, false, nullptr, &err));
    sender.join();
  }
}

// The receive that takes the rest of a large value into its storage takes what follows it into
// the input buffer too: here the header that ends the message and the whole next message.
TEST(RecordMarking, WhatFollowsALargeReadArrivesWithIt) {
  Link link(true, false);
  const Bytes small = filled(8, 1), large = filled(70000, 2), next = filled(4, 3);
  send_raw(link.client, cat({header(8, false), small, header(70000, false), large, header(0, true),
                             header(4, true), next}));
  tev_Transport t = link.server;
  tev_Error err = TEV_INIT_NO_ERR;
  ASSERT_TRUE(t->tr_class->tc_wait_for_input(t, nullptr, &err));
  ASSERT_EQ(t->tr_class->tc_begin_message(t, true, &err), tev_ReadHeaderResult_Success);
  EXPECT_EQ(read_raw(t, small.size(), &err), small);
  EXPECT_EQ(read_raw(t, large.size(), &err), large);
  EXPECT_TRUE(tevk::input_waiting(t));
  EXPECT_TRUE(t->tr_class->tc_end_message(t, false, nullptr, &err));
  ASSERT_EQ(t->tr_class->tc_begin_message(t, true, &err), tev_ReadHeaderResult_Success);
  EXPECT_EQ(read_raw(t, next.size(), &err), next);
  EXPECT_TRUE(t->tr_class->tc_end_message(t, false, nullptr, &err));
  EXPECT_FALSE(tevk::input_waiting(t));
}

TEST(RecordMarking, APeerThatClosesEndsTheStreamCleanlyOrMidMessage) {
  for (bool mid_message : {false, true}) {
    Link link(true, false);
    if (mid_message) send_raw(link.client, cat({header(100, true), filled(10, 1)}));
    tev_Error err = TEV_INIT_NO_ERR;
    link.client->tr_class->tc_close(link.client, nullptr, &err);
    link.client = nullptr;
    tev_Transport t = link.server;
    ASSERT_TRUE(t->tr_class->tc_wait_for_input(t, nullptr, &err));
    const auto begun = t->tr_class->tc_begin_message(t, true, &err);
    if (!mid_message) {
      EXPECT_EQ(begun, tev_ReadHeaderResult_EOF);
      continue;
    }
    ASSERT_EQ(begun, tev_ReadHeaderResult_Success);
    EXPECT_EQ(read_raw(t, 100, &err).size(), 10u);
    EXPECT_EQ(err.type, tev_ErrorType_comm_failure);
    EXPECT_EQ(err.members.comm_failure.minor, 6u);
  }
}

TEST(RecordMarking, AbandonedOutputIsDroppedUnlessPartOfItLeft) {
  Link link(false, true);
  tev_Transport t = link.client;
  tev_Error err = TEV_INIT_NO_ERR;
  ASSERT_EQ(t->tr_class->tc_begin_message(t, false, &err), tev_ReadHeaderResult_Success);
  const Bytes some = filled(30, 1);
  _tev_transportWriteBytes(t, some.data(), 30, &err);
  EXPECT_TRUE(tevk::drop_output_message(t, &err));
  send_message(t, {filled(4, 2)}, true);
  EXPECT_EQ(read_raw(link.server, 8, &err), cat({header(4, true), filled(4, 2)}));

  // A large value waits for the end of its message; a second one sends the first.
  ASSERT_EQ(t->tr_class->tc_begin_message(t, false, &err), tev_ReadHeaderResult_Success);
  const Bytes big = filled(5000, 3);
  _tev_transportWriteBytes(t, big.data(), 5000, &err);
  EXPECT_TRUE(tevk::drop_output_message(t, &err));
  ASSERT_EQ(t->tr_class->tc_begin_message(t, false, &err), tev_ReadHeaderResult_Success);
  _tev_transportWriteBytes(t, big.data(), 5000, &err);
  _tev_transportWriteBytes(t, big.data(), 5000, &err);
  EXPECT_FALSE(tevk::drop_output_message(t, &err));
  EXPECT_EQ(err.type, tev_ErrorType_comm_failure);
}

// Full fragments wait in the buffer, so that a message of many small values leaves in few
// writes; the fragments are those of a buffer of 8200 bytes all the same.
TEST(RecordMarking, FullFragmentsOfAMessageWaitToLeaveTogether) {
  Link link(false, true);
  tev_Transport t = link.client;
  tev_Error err = TEV_INIT_NO_ERR;
  ASSERT_EQ(t->tr_class->tc_begin_message(t, false, &err), tev_ReadHeaderResult_Success);
  Bytes written;
  auto write_pieces = [&](int count) {
    for (int i = 0; i < count; ++i) {
      const Bytes piece = filled(700, i);
      ASSERT_TRUE(_tev_transportWriteBytes(t, piece.data(), 700, &err));
      written.insert(written.end(), piece.begin(), piece.end());
    }
  };
  write_pieces(40);  // three full fragments and part of a fourth
  tev_byte probe;
  tev_TransportReport report{};
  EXPECT_EQ(_tev_transportReadUpTo(link.server, &probe, 1, &report, &err), 0u);
  write_pieces(110);  // more than the buffer holds
  ASSERT_TRUE(t->tr_class->tc_end_message(t, true, nullptr, &err));
  Bytes expected;
  constexpr size_t fragment = 8192;
  for (size_t at = 0; at < written.size(); at += fragment) {
    const size_t n = std::min(fragment, written.size() - at);
    const Bytes h = header(static_cast<tev_cardinal>(n), at + n == written.size());
    expected.insert(expected.end(), h.begin(), h.end());
    expected.insert(expected.end(), written.begin() + at, written.begin() + at + n);
  }
  EXPECT_EQ(read_raw(link.server, expected.size(), &err), expected);
}

// A long message of small values, read back in small pieces across its fragments' headers.
TEST(RecordMarking, AMessageOfManyFragmentsReadsBackPieceByPiece) {
  Link link(true, true);
  std::vector<Bytes> pieces;
  for (int i = 0; i < 150; ++i) pieces.push_back(filled(700, i));
  send_message(link.client, pieces, true);
  tev_Transport t = link.server;
  tev_Error err = TEV_INIT_NO_ERR;
  ASSERT_TRUE(t->tr_class->tc_wait_for_input(t, nullptr, &err));
  ASSERT_EQ(t->tr_class->tc_begin_message(t, true, &err), tev_ReadHeaderResult_Success);
  for (const Bytes& piece : pieces) ASSERT_EQ(read_raw(t, piece.size(), &err), piece);
  read_raw(t, 1, &err);
  EXPECT_EQ(err.type, tev_ErrorType_marshal);  // the end of the message
  EXPECT_TRUE(t->tr_class->tc_end_message(t, false, nullptr, &err));
}

// Values are written in place while the buffer has room; asking for a little more room once it
// has almost none sends what the buffer holds as a fragment first.
TEST(RecordMarking, RoomAskedForAtAFullBufferFollowsTheBytesWrittenInPlace) {
  Link link(false, true);
  tev_Transport t = link.client;
  tev_Error err = TEV_INIT_NO_ERR;
  ASSERT_EQ(t->tr_class->tc_begin_message(t, false, &err), tev_ReadHeaderResult_Success);
  const tev_cardinal in_place = t->tr_outLimit - t->tr_outNext - 2;
  const Bytes body = filled(in_place, 7), word = filled(4, 8);
  std::memcpy(t->tr_outBuff + t->tr_outNext, body.data(), in_place);
  t->tr_outNext += in_place;
  tev_byte* room = _tev_transportGetOutputBuffer(t, 4, &err);
  ASSERT_NE(room, nullptr) << err.type;
  std::memcpy(room, word.data(), 4);
  ASSERT_TRUE(t->tr_class->tc_end_message(t, true, nullptr, &err));
  const Bytes expected = cat({header(in_place, false), body, header(4, true), word});
  EXPECT_EQ(read_raw(link.server, expected.size(), &err), expected);
}

// Each allocation of the record-marking layer's connect, accept and listen, failed in turn: a
// layer that fails after its lower layer took a descriptor has closed it again and reports none
// taken, so the descriptor budget stays true.
TEST(RecordMarking, AFailureAfterTheSocketWasTakenLeavesNoneTaken) {
  Link link(true, false);
  tev_Error err = TEV_INIT_NO_ERR;
  tev_TransportCreator marked = creator_for({"sunrpcrm", link.bound}, &err);
  ASSERT_NE(marked, nullptr);
  enum Step { connect, accept, listen };
  for (Step step : {connect, accept, listen}) {
    bool failure_came = true;
    for (long successes = 0; failure_came && successes < 50; ++successes) {
      tev_Transport peer = nullptr;
      if (step == accept)
        peer = link.connect_creator->tcr_create_transport(link.connect_creator, true, nullptr,
                                                          nullptr, &err);
      tev_integer fds = -1;
      tev_Transport transport = nullptr;
      tev_Mooring mooring = nullptr;
      char* info = nullptr;
      tev_TransportInfo tinfo = nullptr;
      tev_TransportCreator anywhere = creator_for({"sunrpcrm", "tcp_127.0.0.1_0"}, &err);
      _tev_test_FailAllocationAfter(successes);
      if (step == connect)
        transport = marked->tcr_create_transport(marked, true, &fds, nullptr, &err);
      else if (step == accept)
        transport = link.mooring->mo_accept_client(link.mooring, &info, &fds, nullptr, &err);
      else
        mooring = anywhere->tcr_create_mooring(anywhere, &tinfo, true, &fds, nullptr, &err);
      failure_came = !_tev_test_AllocationFailureArmed();
      _tev_test_FailAllocationAfter(-1);
      tev_FreeErrp(&err);
      const bool made = transport || mooring;
      EXPECT_EQ(fds, made ? 1 : 0) << "step " << step << ", allocation " << successes;
      tev_integer freed = 0;
      if (transport) transport->tr_class->tc_close(transport, &freed, &err);
      if (mooring) mooring->mo_close(mooring, &freed, &err);
      EXPECT_EQ(freed, fds);
      tev_free(info);
      tev_free(tinfo);
      anywhere->tcr_close(anywhere);
      if (peer) peer->tr_class->tc_close(peer, nullptr, &err);
      // Connections made and not yet accepted are taken off the listener's short queue.
      while (tev_Transport left =
                 link.mooring->mo_accept_client(link.mooring, nullptr, nullptr, nullptr, &err))
        left->tr_class->tc_close(left, nullptr, &err);
    }
    EXPECT_FALSE(failure_came) << "step " << step << " never got through";
  }
  marked->tcr_close(marked);
}

TEST(Tcp, SmallWritesCollectUntilFlushedAndLargeOnesGoStraightOut) {
  Link link(false, false);
  tev_Transport t = link.client;
  tev_Error err = TEV_INIT_NO_ERR;
  const Bytes a = filled(1000, 1), b = filled(100, 2), c = filled(2000, 3);
  ASSERT_TRUE(t->tr_class->tc_write_bytes(t, a.data(), 1000, false, &err));
  ASSERT_TRUE(t->tr_class->tc_write_bytes(t, b.data(), 100, false, &err));
  EXPECT_EQ(t->tr_outNext, 1100u);
  ASSERT_TRUE(t->tr_class->tc_write_bytes(t, c.data(), 2000, false, &err));
  EXPECT_EQ(t->tr_outNext, 0u);
  EXPECT_EQ(read_raw(link.server, 3100, &err), cat({a, b, c}));

  const tev_cardinal used = t->tr_outLimit - 6;  // all but 6 bytes of room in use
  t->tr_outNext = used;
  ASSERT_TRUE(t->tr_class->tc_write_bytes(t, nullptr, 0, false, &err));
  EXPECT_EQ(t->tr_outNext, 0u);
  EXPECT_EQ(read_raw(link.server, used, &err).size(), used);
}

// A read into the input buffer takes a few kilobytes, so that a large value behind them can be
// read straight into its own storage; while small reads keep finding more, they take more.
TEST(Tcp, SmallReadsTakeMoreOnlyWhileMoreIsWaiting) {
  Link link(false, false);
  const Bytes sent = filled(100000, 5);
  send_raw(link.client, sent);
  tev_Transport t = link.server;
  tev_Error err = TEV_INIT_NO_ERR;
  Bytes got = read_raw(t, 10, &err);
  EXPECT_EQ(t->tr_inLimit, 4096u);
  const Bytes rest_of_buffer = read_raw(t, 4086, &err);
  got.insert(got.end(), rest_of_buffer.begin(), rest_of_buffer.end());
  const Bytes more = read_raw(t, 10, &err);
  got.insert(got.end(), more.begin(), more.end());
  EXPECT_GT(t->tr_inLimit, 4096u);
  const Bytes rest = read_raw(t, sent.size() - got.size(), &err);  // in place, then straight
  got.insert(got.end(), rest.begin(), rest.end());
  EXPECT_FALSE(TEV_ERRNOK(err));
  EXPECT_EQ(got, sent);
}

// A large read goes straight into the reader's storage, and what follows it into the input buffer
// in the same receive.
TEST(Tcp, WhatFollowsALargeReadArrivesWithIt) {
  Link link(false, false);
  const Bytes sent = filled(4096 + 70000 + 50, 6);
  send_raw(link.client, sent);
  tev_Transport t = link.server;
  tev_Error err = TEV_INIT_NO_ERR;
  Bytes got = read_raw(t, 10, &err);
  const Bytes large = read_raw(t, 4086 + 70000, &err);  // in place, then straight
  got.insert(got.end(), large.begin(), large.end());
  EXPECT_EQ(t->tr_inLimit - t->tr_inNext, 50u);
  const Bytes tail = read_raw(t, 50, &err);
  got.insert(got.end(), tail.begin(), tail.end());
  EXPECT_FALSE(TEV_ERRNOK(err));
  EXPECT_EQ(got, sent);
}

// A caller that would wait on a connected socket alone lets its next read wait instead: that
// read waits for the bytes, and the one after it answers at once again. An accepted socket's
// reads never wait.
TEST(Tcp, AReadLetWaitWaitsForItsBytesOnce) {
  for (const bool marks_records : {false, true}) {
    SCOPED_TRACE(marks_records ? "sunrpcrm over TCP" : "TCP");
    Link link(marks_records, marks_records);
    tev_Transport t = link.client;
    // How much the next read found: a message begun, or bytes of the stream.
    auto read_found = [&] {
      tev_Error err = TEV_INIT_NO_ERR;
      if (marks_records)
        return t->tr_class->tc_begin_message(t, true, &err) == tev_ReadHeaderResult_Success;
      tev_byte room[16];
      tev_TransportReport report{};
      return _tev_transportReadUpTo(t, room, sizeof room, &report, &err) > 0;
    };
    EXPECT_FALSE(tevk::let_next_read_wait(link.server));
    EXPECT_FALSE(read_found());
    ASSERT_TRUE(tevk::let_next_read_wait(t));
    std::thread later([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      if (marks_records)
        send_message(link.server, {filled(8, 1)}, true);
      else
        send_raw(link.server, filled(8, 1));
    });
    EXPECT_TRUE(read_found());
    later.join();
    if (marks_records) {
      tev_Error err = TEV_INIT_NO_ERR;
      t->tr_class->tc_end_message(t, false, nullptr, &err);
    } else {
      t->tr_inNext = t->tr_inLimit;  // the rest of what came, dropped
    }
    EXPECT_FALSE(read_found());
  }
}

TEST(Tcp, ConnectsAndTinfosFailWithTheirOwnErrors) {
  tev_Error err = TEV_INIT_NO_ERR;
  for (const char* element :
       {"tcp_127.0.0.1", "tcp__80", "tcp_127.0.0.1_70000", "tcp_1.2.3.4_5x"}) {
    EXPECT_EQ(creator_for({element}, &err), nullptr) << element;
    EXPECT_EQ(err.members.inv_objref.minor, 7u) << element;
  }
  tev_TransportCreator defaulted = creator_for({"tcp_localhost_9"}, &err);
  ASSERT_NE(defaulted, nullptr);
  EXPECT_EQ(defaulted->tcr_create_transport(defaulted, true, nullptr, nullptr, &err), nullptr);
  EXPECT_EQ(err.type, tev_ErrorType_bad_param);
  EXPECT_EQ(err.members.bad_param.minor, 12u);
  defaulted->tcr_close(defaulted);

  // A port that was listened on and is closed again refuses.
  std::string closed_port;
  {
    Link link(false, false);
    closed_port = link.bound;
  }
  tev_TransportCreator refused = creator_for({closed_port}, &err);
  ASSERT_NE(refused, nullptr);
  EXPECT_EQ(refused->tcr_create_transport(refused, true, nullptr, nullptr, &err), nullptr);
  EXPECT_EQ(err.type, tev_ErrorType_comm_failure);
  EXPECT_TRUE(err.members.comm_failure.minor == 2 || err.members.comm_failure.minor == 5);
  refused->tcr_close(refused);
}

// A listener that cannot be made says why: a port taken is a bad address, a privileged port one
// the process may not bind. (The second half is run again without privilege, in a user namespace.)
TEST(Tcp, ListenersThatCannotBindSayWhy) {
  Link link(false, false);
  tev_Error err = TEV_INIT_NO_ERR;
  tev_integer fds = -1;
  tev_TransportCreator taken = creator_for({link.bound}, &err);
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(taken->tcr_create_mooring(taken, nullptr, true, &fds, nullptr, &err), nullptr);
  EXPECT_EQ(err.type, tev_ErrorType_comm_failure);
  EXPECT_EQ(err.members.comm_failure.minor, 1u);
  EXPECT_EQ(fds, 0);
  taken->tcr_close(taken);

  tev_TransportCreator privileged = creator_for({"tcp_127.0.0.1_1"}, &err);
  ASSERT_NE(privileged, nullptr);
  tev_Mooring mooring =
      privileged->tcr_create_mooring(privileged, nullptr, true, &fds, nullptr, &err);
  if (mooring) {
    EXPECT_EQ(std::getenv("TEV_TEST_UNPRIVILEGED"), nullptr) << "a privileged port was bound";
    mooring->mo_close(mooring, nullptr, &err);
  } else {
    EXPECT_EQ(err.type, tev_ErrorType_no_permission);
    EXPECT_EQ(fds, 0);
  }
  privileged->tcr_close(privileged);
}

TEST(Tcp, AnAcceptWithNothingPendingIsNoError) {
  Link link(false, false);
  tev_Error err = TEV_INIT_NO_ERR;
  tev_integer fds = -1;
  EXPECT_EQ(link.mooring->mo_accept_client(link.mooring, nullptr, &fds, nullptr, &err), nullptr);
  EXPECT_EQ(err.type, tev_ErrorType_success);
  EXPECT_EQ(fds, 0);
}

}  // namespace
