// The transport registry, tinfo vectors, buffered I/O and the in-memory transports.

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "tevkern.h"
#include "transport_io.hh"

namespace {

using Bytes = std::vector<tev_byte>;

tev_TransportCreator creator_for(std::vector<const char*> elements, tev_Error* err) {
  elements.push_back(nullptr);
  return _tev_GetTransportCreator(const_cast<char**>(elements.data()), err);
}

tev_TransportCreator other_maker(tev_TransportInfo, tev_Error*) {
  return nullptr;
}

TEST(TransportRegistry, NamesAreUniqueAndTheTableHoldsTen) {
  tev_Error err = tev_RegisterTransport("inmem", other_maker, false);
  ASSERT_EQ(err.type, tev_ErrorType_TransportAlreadyRegistered);
  EXPECT_STREQ(err.members.TransportAlreadyRegistered.name, "inmem");
  EXPECT_NE(err.members.TransportAlreadyRegistered.registered,
            reinterpret_cast<const void*>(other_maker));
  EXPECT_EQ(err.members.TransportAlreadyRegistered.offered,
            reinterpret_cast<const void*>(other_maker));

  static const char* const names[] = {"t0", "t1", "t2", "t3", "t4", "t5", "t6", "t7", "t8", "t9"};
  int registered = 0;
  for (const char* name : names) {
    err = tev_RegisterTransport(name, other_maker, false);
    if (err.type != tev_ErrorType_success) break;
    ++registered;
  }
  EXPECT_EQ(err.type, tev_ErrorType_MaxCountExceeded);
  EXPECT_EQ(err.members.MaxCountExceeded.limit, 10u);
  // Overriding an entry needs no new slot.
  EXPECT_EQ(tev_RegisterTransport("t1", other_maker, true).type, tev_ErrorType_success);
  EXPECT_GT(registered, 0);
}

TEST(TransportRegistry, TheNameBeforeTheFirstUnderscoreIsMatchedWithoutCase) {
  tev_Error err = TEV_INIT_NO_ERR;
  for (const char* element : {"inmem", "INMEM_", "InMem_x_y"}) {
    tev_TransportCreator creator = creator_for({element}, &err);
    ASSERT_NE(creator, nullptr) << element;
    EXPECT_TRUE(creator->tcr_boundaried && creator->tcr_reliable);
    creator->tcr_close(creator);
  }
  for (const char* element : {"inmemx", "inme", "", "_inmem"}) {
    EXPECT_EQ(creator_for({element}, &err), nullptr) << element;
    EXPECT_EQ(err.type, tev_ErrorType_inv_objref);
    EXPECT_EQ(err.members.inv_objref.minor, 6u);
  }
}

TEST(TransportInfo, VectorsAreOneBlockAndJoinWithEquals) {
  tev_Error err = TEV_INIT_NO_ERR;
  char* lower[] = {const_cast<char*>("tcp_localhost_2001"), nullptr};
  tev_TransportInfo stack = _tev_PrependTinfo("sunrpcrm", lower, &err);
  ASSERT_NE(stack, nullptr);
  char* text = _tev_StringifyTinfo(stack, &err);
  EXPECT_STREQ(text, "sunrpcrm=tcp_localhost_2001");
  tev_free(text);
  text = _tev_StringifyTinfo(lower, &err);
  EXPECT_STREQ(text, "tcp_localhost_2001");
  tev_free(text);

  tev_TransportInfo copy = _tev_CopyTinfo(stack, &err);
  EXPECT_TRUE(_tev_EqualTinfo(copy, stack));
  char* only_first[] = {const_cast<char*>("sunrpcrm"), nullptr};
  EXPECT_FALSE(_tev_EqualTinfo(only_first, stack));
  tev_free(copy);  // one free each, as the vectors are single blocks
  tev_free(stack);
}

// A transport whose input arrives in the chunks a test gives it, ending with a report.
struct ScriptedInput {
  std::deque<Bytes> chunks;
  tev_TransportReport at_end{true, false};
  Bytes current;
  int waits = 0;
};

tev_cardinal scripted_read(tev_Transport t, tev_byte* buffer, tev_cardinal length,
                           tev_TransportReport* report, tev_Error* err) {
  auto* input = static_cast<ScriptedInput*>(t->tr_data);
  TEV_CLER(*err);
  if (input->chunks.empty()) {
    *report = input->at_end;
    return 0;
  }
  input->current = input->chunks.front();
  input->chunks.pop_front();
  tev_cardinal copied = 0;
  if (buffer) {
    copied = std::min<tev_cardinal>(length, static_cast<tev_cardinal>(input->current.size()));
    std::memcpy(buffer, input->current.data(), copied);
  }
  // What was not copied stays readable in place.
  t->tr_inBuff = input->current.data();
  t->tr_inNext = copied;
  t->tr_inLimit = static_cast<tev_cardinal>(input->current.size());
  return buffer ? copied : t->tr_inLimit;
}

tev_boolean scripted_wait(tev_Transport t, tev_FineTime*, tev_Error* err) {
  ++static_cast<ScriptedInput*>(t->tr_data)->waits;
  TEV_CLER(*err);
  return true;
}

struct ScriptedTransport {
  ScriptedInput input;
  tev_TransportClass_s type{};
  tev_Transport_s transport{};
  Bytes first;

  explicit ScriptedTransport(Bytes in_place, std::deque<Bytes> later) : first(std::move(in_place)) {
    input.chunks = std::move(later);
    type.tc_read_bytes = scripted_read;
    type.tc_wait_for_input = scripted_wait;
    transport.tr_class = &type;
    transport.tr_data = &input;
    transport.tr_inBuff = first.data();
    transport.tr_inLimit = static_cast<tev_cardinal>(first.size());
  }
};

TEST(BufferedInput, SmallReadsAreAssembledAcrossRefills) {
  ScriptedTransport scripted({1, 2}, {{3, 4, 5}});
  tev_Error err = TEV_INIT_NO_ERR;
  tev_byte* four = _tev_transportGetInputBuffer(&scripted.transport, 4, &err);
  ASSERT_EQ(four, scripted.transport.tr_scratch);
  EXPECT_EQ(Bytes(four, four + 4), (Bytes{1, 2, 3, 4}));
  // The byte after them is still to be read, in place.
  ASSERT_EQ(scripted.transport.tr_inLimit - scripted.transport.tr_inNext, 1u);
  EXPECT_EQ(scripted.transport.tr_inBuff[scripted.transport.tr_inNext], 5);
  EXPECT_EQ(_tev_transportGetInputBuffer(&scripted.transport, 17, &err), nullptr);
  EXPECT_EQ(err.members.internal.minor, 4u);
}

TEST(BufferedInput, AShortMessageOrStreamIsAnErrorOfItsOwnKind) {
  const struct {
    tev_TransportReport at_end;
    int type;
    tev_cardinal minor;
  } cases[] = {
      {{true, false}, tev_ErrorType_marshal, 0},
      {{true, true}, tev_ErrorType_comm_failure, 6},
  };
  for (const auto& c : cases) {
    ScriptedTransport scripted({1, 2}, {{3, 4, 5}});
    scripted.input.at_end = c.at_end;
    tev_Error err = TEV_INIT_NO_ERR;
    tev_byte buffer[8];
    EXPECT_EQ(_tev_transportReadBytes(&scripted.transport, buffer, 8, &err), 5u);
    EXPECT_EQ(err.type, c.type);
    EXPECT_EQ(err.members.words[0], c.minor);
  }
}

TEST(BufferTransport, ReadsTheGivenBytesAndHandsThemBack) {
  tev_byte given[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  tev_Error err = TEV_INIT_NO_ERR;
  tev_Transport t = _tev_BufferTransport(sizeof given, given, &err);
  ASSERT_NE(t, nullptr);
  tev_byte read[13];
  EXPECT_EQ(_tev_transportReadBytes(t, read, 12, &err), 12u);
  EXPECT_EQ(std::memcmp(read, given, 12), 0);
  EXPECT_EQ(_tev_transportReadBytes(t, read, 1, &err), 0u);
  EXPECT_EQ(err.type, tev_ErrorType_marshal);
  tev_cardinal length = 99;
  tev_byte* bytes = nullptr;
  EXPECT_TRUE(_tev_CloseBufferTransport(t, &length, &bytes, &err));
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(bytes, given);
}

TEST(BufferTransport, OutputGrowsPastItsInitialSize) {
  tev_Error err = TEV_INIT_NO_ERR;
  tev_Transport t = _tev_BufferTransport(8, nullptr, &err);
  ASSERT_NE(t, nullptr);
  Bytes data(100);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<tev_byte>(i * 7);
  ASSERT_TRUE(_tev_transportWriteBytes(t, data.data(), 60, &err));
  ASSERT_TRUE(_tev_transportWriteBytes(t, data.data() + 60, 40, &err));
  tev_cardinal length = 0;
  tev_byte* bytes = nullptr;
  ASSERT_TRUE(_tev_CloseBufferTransport(t, &length, &bytes, &err));
  EXPECT_EQ(Bytes(bytes, bytes + length), data);
  tev_free(bytes);
}

// The server side of a local call: accepts the client's block and answers each request with
// the request's bytes reversed.
struct LocalServer {
  tev_TransportCreator creator = nullptr;
  tev_Mooring mooring = nullptr;
  tev_Transport server_end = nullptr;
  int served = 0;

  static void on_request(void* rock) {
    auto* self = static_cast<LocalServer*>(rock);
    tev_Error err = TEV_INIT_NO_ERR;
    tev_Transport t = self->server_end;
    ASSERT_EQ(t->tr_class->tc_begin_message(t, true, &err), tev_ReadHeaderResult_Success);
    Bytes request(t->tr_inBuff, t->tr_inBuff + t->tr_inLimit);
    ASSERT_TRUE(t->tr_class->tc_end_message(t, false, nullptr, &err));
    ASSERT_EQ(t->tr_class->tc_begin_message(t, false, &err), tev_ReadHeaderResult_Success);
    Bytes reply(request.rbegin(), request.rend());
    ASSERT_TRUE(
        _tev_transportWriteBytes(t, reply.data(), static_cast<tev_cardinal>(reply.size()), &err));
    ASSERT_TRUE(t->tr_class->tc_end_message(t, true, nullptr, &err));
    ++self->served;
  }

  static void on_connect(void* rock) {
    auto* self = static_cast<LocalServer*>(rock);
    tev_Error err = TEV_INIT_NO_ERR;
    char* peer = nullptr;
    tev_integer fds = -1;
    self->server_end = self->mooring->mo_accept_client(self->mooring, &peer, &fds, nullptr, &err);
    ASSERT_NE(self->server_end, nullptr);
    EXPECT_EQ(std::string(peer).rfind("inmem(sd=", 0), 0u);
    EXPECT_EQ(fds, 0);
    tev_free(peer);
    self->server_end->tr_class->tc_set_input_handler(self->server_end, on_request, self, &err);
  }
};

TEST(InMemoryTransport, ALocalRequestIsServedInsideTheClientsSend) {
  tev_Error err = TEV_INIT_NO_ERR;
  LocalServer server;
  server.creator = creator_for({"inmem_"}, &err);
  ASSERT_NE(server.creator, nullptr);
  tev_TransportInfo bound = nullptr;
  tev_integer fds = -1;
  server.mooring =
      server.creator->tcr_create_mooring(server.creator, &bound, true, &fds, nullptr, &err);
  ASSERT_NE(server.mooring, nullptr);
  EXPECT_STREQ(bound[0], "inmem_");
  tev_free(bound);
  ASSERT_TRUE(server.mooring->mo_set_req_handler(server.mooring, nullptr, LocalServer::on_connect,
                                                 &server, &err));

  tev_Transport client =
      server.creator->tcr_create_transport(server.creator, true, &fds, nullptr, &err);
  ASSERT_NE(client, nullptr);
  ASSERT_NE(server.server_end, nullptr);
  const tev_TransportClass_s& ops = *client->tr_class;
  EXPECT_EQ(ops.tc_begin_message(client, true, &err), tev_ReadHeaderResult_NoData);

  for (int round = 0; round < 3; ++round) {
    ASSERT_EQ(ops.tc_begin_message(client, false, &err), tev_ReadHeaderResult_Success);
    Bytes request(5000);  // more than a fresh node holds
    for (size_t i = 0; i < request.size(); ++i) request[i] = static_cast<tev_byte>(i + round);
    ASSERT_TRUE(_tev_transportWriteBytes(client, request.data(), 5000, &err));
    EXPECT_GE(client->tr_outLimit - client->tr_outNext, 16u);
    ASSERT_TRUE(ops.tc_end_message(client, true, nullptr, &err));
    EXPECT_EQ(server.served, round + 1);

    ASSERT_EQ(ops.tc_begin_message(client, true, &err), tev_ReadHeaderResult_Success);
    Bytes reply(5000);
    ASSERT_EQ(_tev_transportReadBytes(client, reply.data(), 5000, &err), 5000u);
    EXPECT_EQ(reply, Bytes(request.rbegin(), request.rend()));
    ASSERT_TRUE(ops.tc_end_message(client, false, nullptr, &err));
  }
  tev_integer freed = -1;
  EXPECT_TRUE(ops.tc_close(client, &freed, &err));
  EXPECT_EQ(freed, 0);
  EXPECT_TRUE(server.server_end->tr_class->tc_close(server.server_end, &freed, &err));
  EXPECT_TRUE(server.mooring->mo_close(server.mooring, &freed, &err));
  server.creator->tcr_close(server.creator);
}

TEST(InMemoryTransport, MisuseIsAnInternalErrorNotACrash) {
  tev_Error err = TEV_INIT_NO_ERR;
  tev_Transport t = _tev_BufferTransport(16, nullptr, &err);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->tr_class->tc_begin_message(t, false, &err), tev_ReadHeaderResult_Error);
  EXPECT_EQ(err.members.internal.minor, 12u);
  tev_Message msg{};
  EXPECT_FALSE(t->tr_class->tc_send_whole_message(t, &msg, &err));
  EXPECT_EQ(err.members.internal.minor, 18u);
  EXPECT_TRUE(_tev_CloseBufferTransport(t, nullptr, nullptr, &err));
}

TEST(BufferedInputMessage, ParksTheRestOfAMessageInChunks) {
  Bytes message(4 + 10240);  // a header, then two and a half chunks
  for (size_t i = 0; i < message.size(); ++i) message[i] = static_cast<tev_byte>(i * 31 + 7);
  tev_Error err = TEV_INIT_NO_ERR;
  tev_Transport source =
      _tev_BufferTransport(static_cast<tev_cardinal>(message.size()), message.data(), &err);
  tev_byte header[4];
  ASSERT_EQ(_tev_transportReadBytes(source, header, 4, &err), 4u);

  tev_Transport parked = _tev_BufferInputMessage(source, &err);
  ASSERT_NE(parked, nullptr);
  EXPECT_EQ(source->tr_inBuff, nullptr);  // the source's message has ended
  Bytes rest(10240);
  ASSERT_EQ(_tev_transportReadBytes(parked, rest.data(), 10240, &err), 10240u);
  EXPECT_EQ(rest, Bytes(message.begin() + 4, message.end()));
  tev_TransportReport report{};
  tev_byte extra;
  EXPECT_EQ(_tev_transportReadUpTo(parked, &extra, 1, &report, &err), 0u);
  EXPECT_TRUE(report.eom && report.eof);
  EXPECT_EQ(_tev_transportReadUpTo(parked, &extra, 1, &report, &err), 0u);  // and again
  EXPECT_TRUE(report.eom && report.eof);
  // A message read to its end is still ended as any other; then it is gone.
  EXPECT_TRUE(parked->tr_class->tc_end_message(parked, false, nullptr, &err));
  EXPECT_EQ(_tev_transportReadUpTo(parked, &extra, 1, &report, &err), 0u);
  EXPECT_EQ(err.type, tev_ErrorType_internal);
  EXPECT_EQ(err.members.internal.minor, 13u);
  EXPECT_TRUE(parked->tr_class->tc_close(parked, nullptr, &err));
  EXPECT_TRUE(_tev_CloseBufferTransport(source, nullptr, nullptr, &err));
}

}  // namespace
