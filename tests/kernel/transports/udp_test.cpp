// The UDP transport over loopback datagram sockets: the way of one request and its reply, the
// sharing of sender sockets, waits that end without a datagram, and what a datagram cannot hold.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform_socket.h"
#include "tevkern.h"
#include "transport_io.hh"

namespace {

using Bytes = std::vector<tev_byte>;

tev_TransportCreator creator_for(std::string element, tev_Error* err) {
  char* vector[] = {element.data(), nullptr};
  return _tev_GetTransportCreator(vector, err);
}

// A mooring on 127.0.0.1 and a creator that reaches it.
struct Server {
  tev_TransportCreator listen = nullptr, reach = nullptr;
  tev_Mooring mooring = nullptr;
  std::string tinfo;

  Server() {
    tev_Error err = TEV_INIT_NO_ERR;
    listen = creator_for("udp_127.0.0.1_0", &err);
    EXPECT_FALSE(listen->tcr_boundaried == 0 || listen->tcr_reliable != 0);
    tev_TransportInfo made = nullptr;
    tev_integer fds = -1;
    mooring = listen->tcr_create_mooring(listen, &made, true, &fds, nullptr, &err);
    EXPECT_NE(mooring, nullptr);
    EXPECT_EQ(fds, 1);
    tinfo = made[0];
    tev_free(made);
    reach = creator_for(tinfo, &err);
    EXPECT_NE(reach, nullptr);
  }
  ~Server() {
    tev_Error err = TEV_INIT_NO_ERR;
    tev_integer fds = 0;
    mooring->mo_close(mooring, &fds, &err);
    listen->tcr_close(listen);
    reach->tcr_close(reach);
  }
  uint16_t port() const { return static_cast<uint16_t>(std::stoul(tinfo.substr(14))); }

  tev_Transport connect(tev_integer* fds = nullptr) {
    tev_Error err = TEV_INIT_NO_ERR;
    tev_integer taken = 0;
    tev_Transport t = reach->tcr_create_transport(reach, true, &taken, nullptr, &err);
    EXPECT_NE(t, nullptr);
    if (fds) *fds = taken;
    return t;
  }

  // The next datagram as an incoming transport, waiting for it a little; NULL when none came.
  tev_Transport accept_within(std::string* peer = nullptr) {
    for (int i = 0; i < 2000; ++i) {
      if (tev_Transport t = accept(peer)) return t;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return nullptr;
  }

  // The next datagram as an incoming transport; NULL when none is there.
  tev_Transport accept(std::string* peer = nullptr) {
    tev_Error err = TEV_INIT_NO_ERR;
    tev_integer fds = -1;
    char* info = nullptr;
    tev_Transport t = mooring->mo_accept_client(mooring, &info, &fds, nullptr, &err);
    EXPECT_FALSE(TEV_ERRNOK(err));
    EXPECT_EQ(fds, 0);
    if (info && peer) *peer = info;
    tev_free(info);
    return t;
  }
};

void close(tev_Transport t) {
  tev_Error err = TEV_INIT_NO_ERR;
  tev_integer fds = -1;
  EXPECT_TRUE(t->tr_class->tc_close(t, &fds, &err));
  EXPECT_EQ(fds, 0);
}

// Writes bytes as one message and ends it, so that it leaves.
void send(tev_Transport t, const std::string& text) {
  tev_Error err = TEV_INIT_NO_ERR;
  ASSERT_EQ(t->tr_class->tc_begin_message(t, false, &err), tev_ReadHeaderResult_Success);
  ASSERT_TRUE(_tev_transportWriteBytes(t, reinterpret_cast<const tev_byte*>(text.data()),
                                       static_cast<tev_cardinal>(text.size()), &err));
  tev_Message sent{};
  ASSERT_TRUE(t->tr_class->tc_end_message(t, true, &sent, &err));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(sent.bytes), sent.length), text);
  tev_free(sent.bytes);
}

// The whole of the next input message, or "<none>" when begin reports no data.
std::string receive(tev_Transport t) {
  tev_Error err = TEV_INIT_NO_ERR;
  const tev_ReadHeaderResultCode begun = t->tr_class->tc_begin_message(t, true, &err);
  if (begun == tev_ReadHeaderResult_NoData) return "<none>";
  if (begun == tev_ReadHeaderResult_EOF) return "<eof>";
  EXPECT_EQ(begun, tev_ReadHeaderResult_Success);
  std::string text(reinterpret_cast<char*>(t->tr_inBuff) + t->tr_inNext,
                   t->tr_inLimit - t->tr_inNext);
  EXPECT_TRUE(t->tr_class->tc_end_message(t, false, nullptr, &err));
  return text;
}

// Waits for a reply datagram for at most the given seconds.
bool wait(tev_Transport t, double seconds) {
  tev_Error err = TEV_INIT_NO_ERR;
  tev_FineTime limit = tev_FineTime_Add(tev_FineTime_Now(), tev_FineTime_FromDouble(seconds));
  const bool ok = t->tr_class->tc_wait_for_input(t, &limit, &err);
  EXPECT_FALSE(TEV_ERRNOK(err));
  return ok;
}

// Answers the next request on the mooring with its own text after "re: ".
void echo(Server& server) {
  tev_Transport incoming = server.accept_within();
  ASSERT_NE(incoming, nullptr);
  const std::string request = receive(incoming);
  send(incoming, "re: " + request);
  close(incoming);
}

TEST(Udp, ARequestAndItsReplyTravelAsOneDatagramEach) {
  Server server;
  tev_Transport client = server.connect();
  EXPECT_EQ(tev_FineTime_Cmp(client->tr_firstRetry, tev_FineTime_FromDouble(0.7)), 0);
  EXPECT_EQ(tev_FineTime_Cmp(client->tr_maxRetry, tev_FineTime_FromDouble(5)), 0);
  EXPECT_EQ(tev_FineTime_Cmp(client->tr_totalTimeout, tev_FineTime_FromDouble(20)), 0);
  send(client, "request one");

  std::string peer;
  tev_Transport incoming = server.accept_within(&peer);
  ASSERT_NE(incoming, nullptr);
  EXPECT_EQ(peer.rfind("UDP 127.0.0.1 ", 0), 0u);
  EXPECT_EQ(receive(incoming), "request one");
  EXPECT_EQ(receive(incoming), "<eof>");  // an incoming transport carries one request
  send(incoming, "reply one");
  close(incoming);

  ASSERT_TRUE(wait(client, 5));
  EXPECT_EQ(receive(client), "reply one");
  EXPECT_EQ(receive(client), "<none>");
  close(client);
}

TEST(Udp, SenderSocketsAreSharedBetweenPeersButNeverWithinOne) {
  Server a, b;
  tev_integer fds1 = -1, fds2 = -1, fds3 = -1;
  tev_Transport to_a = a.connect(&fds1);
  tev_Transport to_a_again = a.connect(&fds2);
  tev_Transport to_b = b.connect(&fds3);
  // The second transport to a needs a socket of its own; b's can use one already there.
  EXPECT_EQ(fds2, 1);
  EXPECT_EQ(fds3, 0);

  send(to_a, "1");
  send(to_b, "2");
  echo(a);
  echo(b);
  ASSERT_TRUE(wait(to_a, 5));
  ASSERT_TRUE(wait(to_b, 5));
  EXPECT_EQ(receive(to_a), "re: 1");
  EXPECT_EQ(receive(to_b), "re: 2");
  EXPECT_EQ(receive(to_a_again), "<none>");
  for (tev_Transport t : {to_a, to_a_again, to_b}) close(t);
  (void)fds1;
}

TEST(Udp, AWaitWhoseLimitPassesReportsNoDatagramAndTheNextOneStillWorks) {
  Server server;
  tev_Transport client = server.connect();
  send(client, "lost");
  tev_Transport dropped = server.accept_within();
  ASSERT_NE(dropped, nullptr);
  close(dropped);  // never answered
  EXPECT_TRUE(wait(client, 0.05));
  EXPECT_EQ(receive(client), "<none>");

  send(client, "again");
  echo(server);
  ASSERT_TRUE(wait(client, 5));
  EXPECT_EQ(receive(client), "re: again");
  close(client);
}

TEST(Udp, DatagramsFromAStrangerAreDropped) {
  Server server;
  tev_Transport client = server.connect();
  send(client, "who");
  std::string peer;
  tev_Transport incoming = server.accept_within(&peer);
  ASSERT_NE(incoming, nullptr);
  const auto client_port = static_cast<uint16_t>(std::stoul(peer.substr(peer.rfind(' ') + 1)));

  // A socket that no transport of the client's sender socket talks to.
  const plat::SockResult stranger = plat::open_datagram_socket();
  ASSERT_GE(stranger.count, 0);
  const int fd = static_cast<int>(stranger.count);
  plat::send_to(fd, "junk", 4, {plat::loopback_address(), client_port});
  plat::close_socket(fd);
  EXPECT_TRUE(wait(client, 0.1));
  EXPECT_EQ(receive(client), "<none>");

  send(incoming, "real");
  close(incoming);
  ASSERT_TRUE(wait(client, 5));
  EXPECT_EQ(receive(client), "real");
  close(client);
}

TEST(Udp, WhatADatagramCannotHoldOrShouldNotSendNeverLeaves) {
  Server server;
  tev_Transport client = server.connect();
  tev_Error err = TEV_INIT_NO_ERR;

  // Larger than one datagram.
  ASSERT_EQ(client->tr_class->tc_begin_message(client, false, &err), tev_ReadHeaderResult_Success);
  const Bytes large(9000, 7);
  EXPECT_FALSE(_tev_transportWriteBytes(client, large.data(), 9000, &err));
  EXPECT_EQ(err.type, tev_ErrorType_marshal);
  EXPECT_EQ(err.members.marshal.minor, 8u);
  tev_FreeErrp(&err);
  EXPECT_TRUE(tevk::drop_output_message(client, &err));

  // Dropped, and ended without a message record: both send nothing.
  ASSERT_EQ(client->tr_class->tc_begin_message(client, false, &err), tev_ReadHeaderResult_Success);
  ASSERT_TRUE(_tev_transportWriteBytes(client, large.data(), 10, &err));
  EXPECT_TRUE(client->tr_class->tc_end_message(client, false, nullptr, &err));
  EXPECT_FALSE(tevk::drop_output_message(client, &err));  // nothing is being written now
  tev_FreeErrp(&err);
  EXPECT_EQ(server.accept(), nullptr);  // and nothing has arrived: no error, no wait

  // A message in progress refuses another; ending nothing is an error.
  ASSERT_EQ(client->tr_class->tc_begin_message(client, false, &err), tev_ReadHeaderResult_Success);
  EXPECT_EQ(client->tr_class->tc_begin_message(client, true, &err), tev_ReadHeaderResult_Error);
  EXPECT_EQ(err.members.internal.minor, 12u);
  EXPECT_TRUE(tevk::drop_output_message(client, &err));
  EXPECT_FALSE(client->tr_class->tc_end_message(client, false, nullptr, &err));
  EXPECT_EQ(err.members.internal.minor, 11u);

  // The single-threaded idle watch sets and clears a handler on every idle connection.
  EXPECT_TRUE(client->tr_class->tc_set_input_handler(
      client, [](void*) { FAIL(); }, nullptr, &err));
  EXPECT_FALSE(TEV_ERRNOK(err));
  EXPECT_TRUE(client->tr_class->tc_set_input_handler(client, nullptr, nullptr, &err));
  close(client);
}

TEST(Udp, InterruptingAWaitEndsItWithoutADatagram) {
  Server server;
  tev_Transport client = server.connect();
  tev_Error err = TEV_INIT_NO_ERR;
  ASSERT_TRUE(tev_InitializeOSThreading(&err));
  std::thread interrupter([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    tev_Error e = TEV_INIT_NO_ERR;
    client->tr_class->tc_interrupt(client, &e);
    tev_FreeErrp(&e);
  });
  const tev_FineTime started = tev_FineTime_Now();
  EXPECT_TRUE(wait(client, 10));
  interrupter.join();
  EXPECT_LT(
      tev_FineTime_Cmp(tev_FineTime_Sub(tev_FineTime_Now(), started), tev_FineTime_FromDouble(5)),
      0);
  EXPECT_EQ(receive(client), "<none>");
  close(client);
}

TEST(Udp, WithThreadsOneReaderHandsEachPeersReplyToItsWaiter) {
  tev_Error err = TEV_INIT_NO_ERR;
  ASSERT_TRUE(tev_InitializeOSThreading(&err));
  Server a, b;
  tev_Transport to_a = a.connect();
  tev_Transport to_b = b.connect();
  send(to_a, "a");
  send(to_b, "b");
  std::string got_a, got_b;
  std::thread wa([&] {
    wait(to_a, 10);
    got_a = receive(to_a);
  });
  std::thread wb([&] {
    wait(to_b, 10);
    got_b = receive(to_b);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  echo(b);
  echo(a);
  wa.join();
  wb.join();
  EXPECT_EQ(got_a, "re: a");
  EXPECT_EQ(got_b, "re: b");
  close(to_a);
  close(to_b);
}

TEST(Udp, WithThreadsAWaiterTakesOverTheSocketWhenItsReaderLeaves) {
  tev_Error err = TEV_INIT_NO_ERR;
  ASSERT_TRUE(tev_InitializeOSThreading(&err));
  Server a, b;
  tev_Transport to_a = a.connect();
  tev_Transport to_b = b.connect();
  send(to_b, "b");
  std::thread reader([&] { wait(to_a, 0.2); });  // reads the socket, then gives up
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::string got;
  double seconds = 0;
  std::thread waiter([&] {
    const auto started = std::chrono::steady_clock::now();
    wait(to_b, 10);
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    got = receive(to_b);
  });
  reader.join();
  echo(b);
  waiter.join();
  EXPECT_EQ(got, "re: b");
  EXPECT_LT(seconds, 5);
  close(to_a);
  close(to_b);
}

}  // namespace
