// Calls from a client to a true server over Sun RPC: in one process through the in-memory
// transport, and between two processes over record marking and TCP, single-threaded.

#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <atomic>
#include <string>

#include "../support/captured_output.hh"
#include "echo_fixture.hh"

namespace {

TEST(Calls, ResultsExceptionsAndProtocolExceptionsReachTheClient) {
  EchoServer server("sunrpc_2_0x20000123_1");
  Client client(server.handle());
  ASSERT_NE(client.server, nullptr);

  tev_cardinal index = 9;
  tev_integer result = 0;
  EXPECT_EQ(client.call(0, {2, 40}, &index, &result), tev_ProtocolException_Success);
  EXPECT_EQ(client.err.type, tev_ErrorType_success);
  EXPECT_EQ(index, 0u);
  EXPECT_EQ(result, 42);

  // A user exception carries its index and its value.
  EXPECT_EQ(client.call(1, {21}, &index, &result), tev_ProtocolException_Success);
  EXPECT_EQ(index, 1u);
  EXPECT_EQ(result, 42);

  // Arguments that cannot be read, and a method without a stub procedure here.
  EXPECT_EQ(client.call(0, {1}, &index, &result), tev_ProtocolException_GarbageArguments);
  EXPECT_EQ(client.call(3, {}, &index, &result), tev_ProtocolException_NoSuchMethodOnClass);
  // A reply that fails halfway is dropped and answered, not left for the client to wait on.
  EXPECT_EQ(client.call(0, {-1, -1}, &index, &result), tev_ProtocolException_Unknown);

  // An asynchronous request is served while the next call waits; one connection carries all.
  EXPECT_EQ(client.call(2, {}, &index, &result), tev_ProtocolException_Success);
  EXPECT_EQ(client.call(0, {-5, 5}, &index, &result), tev_ProtocolException_Success);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(echo().oneway_calls.load(), 1);
  EXPECT_EQ(server.serving.connections().size(), 1u);
}

TEST(Calls, AnAbandonedRequestIsDroppedAndSerialNumbersWrapOnOneConnection) {
  EchoServer server("sunrpc_2_0x20000123_1");
  Client client(server.handle());
  ASSERT_NE(client.server, nullptr);
  tev_Call_s call;
  tev_Connection fresh = nullptr;
  tev_Error err = TEV_INIT_NO_ERR;

  // A true object of the caller's own language is called directly, never through a connection.
  EXPECT_FALSE(tev_StartCall(&call, server.server, echo().type, method(0),
                             server.server->sr_trueLang, nullptr, &fresh, &err));
  EXPECT_EQ(err.type, tev_ErrorType_bad_param);
  EXPECT_EQ(err.members.bad_param.minor, 1u);

  // A request that fails halfway through its arguments is dropped, not sent, and the connection
  // goes back idle for the next call.
  err = tev_success_err;
  ASSERT_TRUE(
      tev_StartCall(&call, client.server, echo().type, method(0), 99, nullptr, &fresh, &err));
  tev_Connection c = call.ca_connection;
  ASSERT_TRUE(tev_StartRequest(&call, 0, &err));
  tev_OutputInteger(&call, 7, &err);
  tev_FinishCall(&call, &err);
  EXPECT_EQ(err.type, tev_ErrorType_success);
  EXPECT_EQ(c->co_callHolder, nullptr);
  EXPECT_FALSE(c->co_closed);

  // The last serial number is used, then numbering starts again at 1; each call gets its reply.
  c->co_nextSN = 0xFFFFFF;
  for (tev_cardinal expected : {0xFFFFFFu, 1u}) {
    ASSERT_TRUE(
        tev_StartCall(&call, client.server, echo().type, method(0), 99, nullptr, &fresh, &err));
    EXPECT_EQ(call.ca_connection, c);
    EXPECT_EQ(call.ca_SN, expected);
    tev_cardinal index = 9;
    tev_integer result = 0;
    EXPECT_EQ(send_integers_and_read_reply(
                  &call, method(0), {2, static_cast<tev_integer>(expected)}, &index, &result, &err),
              tev_ProtocolException_Success);
    tev_FinishCall(&call, &err);
    EXPECT_EQ(err.type, tev_ErrorType_success);
    EXPECT_EQ(result, static_cast<tev_integer>(expected + 2));
  }
  EXPECT_EQ(server.serving.connections().size(), 1u);
}

// The incoming side of a call is traced under INCOMING as well as CALL, and an object's server
// id hash under OBJECT as well as INCOMING.
TEST(Calls, RequestsRepliesAndObjectHashesAreTracedUnderEachOfTheirFlags) {
  EchoServer server("sunrpc_2_0x20000123_1");
  Client client(server.handle());
  ASSERT_NE(client.server, nullptr);
  tevtest::capture_diagnostics();
  const struct {
    const char* flags;
    bool request_and_reply;
    bool hash;
  } cases[] = {
      {"CALL", true, false},
      {"INCOMING", true, true},
      {"OBJECT", false, true},
      {"SERVER", false, false},
  };
  for (const auto& c : cases) {
    tev_SetDebugLevelViaString(c.flags);
    tevtest::captured_output().clear();
    tev_cardinal index = 0;
    tev_integer result = 0;
    EXPECT_EQ(client.call(0, {2, 3}, &index, &result), tev_ProtocolException_Success);
    EXPECT_EQ(call_twice(server.node(), 4), 8);
    tev_SetDebugLevel(0);
    const std::string& text = tevtest::captured_output();
    EXPECT_EQ(text.find("tev_ReceiveRequest  (") != std::string::npos, c.request_and_reply)
        << c.flags << text;
    EXPECT_EQ(text.find("=> ans=Success estatus=0") != std::string::npos, c.request_and_reply)
        << c.flags << text;
    EXPECT_EQ(text.find("server id hash is") != std::string::npos, c.hash) << c.flags << text;
  }
  tev_SetDebugMessageHandler(nullptr);
}

TEST(Calls, ALostServerEndsTheCallWithLostConnection) {
  EchoServer server("sunrpc_2_0x20000123_1");
  Client client(server.handle());
  tev_cardinal index = 0;
  tev_integer result = 0;
  ASSERT_EQ(client.call(0, {1, 2}, &index, &result), tev_ProtocolException_Success);
  for (tev_Connection c : server.serving.connections()) tev_CloseConnection(c);
  EXPECT_EQ(client.call(0, {1, 2}, &index, &result), tev_ProtocolException_LostConnection);
  EXPECT_TRUE(client.server->sr_cfails);
}

TEST(Calls, EveryVariantCallsAServerInAnotherProcessOverTcp) {
  define_echo();
  for (const char* pinfo : {"sunrpc_2_0x20000123_1", "bsunrpc_2_0x20000123_1",
                            "csunrpc_2_0x20000123_1", "bcsunrpc_2_0x20000123_1"}) {
    ChildServer child(pinfo);
    ASSERT_FALSE(child.handle.empty()) << pinfo;
    EXPECT_NE(child.handle.find(std::string(";") + pinfo + "@sunrpcrm=tcp_"), std::string::npos)
        << child.handle;
    Client client(child.handle);
    ASSERT_NE(client.server, nullptr);
    EXPECT_FALSE(tev_TrueServerP(client.server));
    tev_cardinal index = 9;
    tev_integer result = 0;
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(client.call(0, {i, 40}, &index, &result), tev_ProtocolException_Success) << pinfo;
      EXPECT_EQ(result, 40 + i);
    }
    EXPECT_EQ(client.call(1, {4}, &index, &result), tev_ProtocolException_Success);
    EXPECT_EQ(index, 1u);
    EXPECT_EQ(result, 8);
    EXPECT_EQ(client.call(0, {1}, &index, &result), tev_ProtocolException_GarbageArguments);
    EXPECT_EQ(client.call(2, {}, &index, &result), tev_ProtocolException_Success);  // batched
    EXPECT_EQ(client.call(0, {3, 4}, &index, &result), tev_ProtocolException_Success);
    EXPECT_EQ(result, 7);
  }
}

TEST(Calls, AnObjectOfAnUnnamedTypeIsLearnedPingedAndCalledInAnotherProcess) {
  define_echo();
  ChildServer child("sunrpc_2_0x20000123_1");
  ASSERT_FALSE(child.handle.empty());
  // The same server and contact, naming the node object without a type id.
  const size_t slash = child.handle.find('/');
  const size_t contact = child.handle.find(';', child.handle.find(';') + 1);
  const std::string handle =
      child.handle.substr(0, slash) + "/n1;;" + child.handle.substr(contact + 1);
  tev_Error err = TEV_INIT_NO_ERR;
  tev_Object node = tev_ObjectOfSBH(handle.c_str(), tev_rootClass, &err);
  ASSERT_NE(node, nullptr) << handle << " " << err.type;
  tev_Server server = tev_ServerOfObject(node);
  EXPECT_EQ(tev_ClassOfObject(node), echo().node);  // learned from the server
  tev_ExitServer(server, tev_rootClass);
  EXPECT_TRUE(tev_PingObject(node, nullptr));

  tev_Call_s call;
  tev_Connection fresh = nullptr;
  ASSERT_TRUE(tev_StartCall(&call, server, echo().node, &echo().node->cl_methods[0], 99, nullptr,
                            &fresh, &err));
  tev_integer result = 0;
  tev_cardinal index = 9;
  if (tev_StartRequest(&call, 0, &err)) {
    tev_EnterServer(server, echo().node);
    tev_OutputObjectID(&call, node, true, echo().node, &err);
    tev_OutputInteger(&call, 21, &err);
    if (tev_FinishRequest(&call, &err) &&
        tev_GetReply(&call, &index, &err) == tev_ProtocolException_Success) {
      tev_InputInteger(&call, &result, &err);
      tev_ReplyRead(&call, &err);
    }
  }
  tev_FinishCall(&call, &err);
  EXPECT_EQ(err.type, tev_ErrorType_success);
  EXPECT_EQ(result, 42);

  // A surrogate for an object that the server does not have is not alive.
  const std::string missing =
      child.handle.substr(0, slash) + "/n2;tev:node-type;" + child.handle.substr(contact + 1);
  tev_Object ghost = tev_ObjectOfSBH(missing.c_str(), echo().node, &err);
  ASSERT_NE(ghost, nullptr);
  tev_ExitServer(server, echo().node);
  EXPECT_FALSE(tev_PingObject(ghost, nullptr));
}

// The client hands the server a node of its own; the server calls the node while the client
// waits for the reply, and the client's main loop serves that call inside its wait.
TEST(Calls, AServerCallsBackIntoItsWaitingClient) {
  for (const char* pinfo : {"sunrpc_2_0x20000123_1", "csunrpc_2_0x20000123_1"}) {
    SCOPED_TRACE(pinfo);
    define_echo();
    ChildServer child(pinfo);
    ASSERT_FALSE(child.handle.empty());
    EchoServer local(pinfo);
    Client client(child.handle);
    ASSERT_NE(client.server, nullptr);
    EXPECT_EQ(client.relay(local.node(), 20), 41);
    EXPECT_EQ(client.relay(local.node(), 7), 15);  // the connection back is kept and reused
    EXPECT_EQ(local.serving.connections().size(), 1u);
    // An object id long enough that its text leaves the call's buffer by reference.
    const std::string long_handle(20000, 'n');
    tev_EnterServer(local.server, echo().node);
    tev_Object long_node =
        tev_FindOrCreateTrueObject(long_handle.c_str(), local.server, echo().node, &local.lso);
    tev_ExitServer(local.server, echo().node);
    EXPECT_EQ(client.relay(long_node, 5), 11);
  }
}

Bytes words(std::initializer_list<tev_cardinal> ws) {
  Bytes out;
  for (tev_cardinal w : ws)
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<tev_byte>(w >> shift));
  return out;
}

// The server runs in a process of its own, so that it can wait for each byte while this one
// writes them.
TEST(Wire, RequestsDeliveredByteByByteGetTheirExactReplies) {
  define_echo();
  ChildServer child("sunrpc_2_0x20000123_1");
  std::string element = child.handle.substr(child.handle.find("@sunrpcrm=") + 10);
  char* remote[] = {element.data(), nullptr};
  tev_Error err = TEV_INIT_NO_ERR;
  tev_TransportCreator creator = _tev_GetTransportCreator(remote, &err);
  tev_Transport raw = creator->tcr_create_transport(creator, false, nullptr, nullptr, &err);
  ASSERT_NE(raw, nullptr);

  const Bytes no_auth = words({0, 0, 0, 0});
  const struct {
    const char* what;
    Bytes call;
    Bytes reply;
  } cases[] = {
      {"result", words({77, 0, 2, 0x20000123, 1, add_id}) + no_auth + words({2, 40}),
       words({77, 1, 0, 0, 0, 0, 42})},
      {"user exception", words({78, 0, 2, 0x20000123, 1, fail_id}) + no_auth + words({5}),
       words({78, 1, 0, 0, 0, 0, 1, 10})},
      {"unknown procedure", words({79, 0, 2, 0x20000123, 1, 99}) + no_auth,
       words({79, 1, 0, 0, 0, 3})},
      {"unknown program", words({80, 0, 2, 0x20000124, 1, 1}) + no_auth,
       words({80, 1, 0, 0, 0, 1})},
      {"arguments cut short", words({81, 0, 2, 0x20000123, 1, add_id}) + no_auth + words({2}),
       words({81, 1, 0, 0, 0, 4})},
  };
  for (const auto& c : cases) {
    const Bytes message = words({0x80000000u | static_cast<tev_cardinal>(c.call.size())}) + c.call;
    for (tev_byte byte : message) {
      ASSERT_TRUE(raw->tr_class->tc_write_bytes(raw, &byte, 1, true, &err));
      usleep(200);  // each byte its own segment
    }
    const Bytes expected =
        words({0x80000000u | static_cast<tev_cardinal>(c.reply.size())}) + c.reply;
    Bytes reply(expected.size());
    ASSERT_EQ(
        _tev_transportReadBytes(raw, reply.data(), static_cast<tev_cardinal>(reply.size()), &err),
        reply.size())
        << c.what;
    EXPECT_EQ(reply, expected) << c.what;
  }
  raw->tr_class->tc_close(raw, nullptr, &err);
  creator->tcr_close(creator);
}

// An echo server in another process, and a client whose connection to it one call has opened.
struct ConnectedClient {
  std::unique_ptr<ChildServer> child =
      (define_echo(), std::make_unique<ChildServer>("sunrpc_2_0x20000123_1"));
  Client client{child->handle};

  bool connected() {
    tev_cardinal index = 0;
    tev_integer result = 0;
    return client.server &&
           client.call(0, {1, 2}, &index, &result) == tev_ProtocolException_Success;
  }
};

TEST(Calls, AnIdleConnectionThatItsServerClosesIsNoticedBeforeTheNextCall) {
  ConnectedClient connected;
  ASSERT_TRUE(connected.connected());
  Client& client = connected.client;
  connected.child.reset();  // the server process ends, and its end of the connection with it

  // The idle connection's input handler sees the end while the loop runs.
  static tev_Alarm alarm = tev_CreateAlarm();
  int stop = 0;
  tev_SetAlarm(
      alarm, tev_FineTime_Add(tev_FineTime_Now(), tev_FineTime{0, 50}),
      [](void* s) { tev_ExitMainLoop(static_cast<int*>(s)); }, &stop);
  tev_RunMainLoop(&stop);
  EXPECT_EQ(client.server->sr_conns.first, nullptr);

  // So the next call tries a new connection rather than the dead one.
  tev_cardinal index = 0;
  tev_integer result = 0;
  EXPECT_EQ(client.call(0, {1, 2}, &index, &result), tev_ProtocolException_KernelError);
  EXPECT_EQ(client.err.type, tev_ErrorType_inv_objref);
  EXPECT_EQ(client.err.members.inv_objref.minor, 7u);
}

// Without threads only a signal handler can interrupt a call while it waits for its reply, and
// the call may be waiting in the receive itself; the handler's interruption must end it either
// way, whether the receive is restarted after the signal or fails with EINTR.
tev_Call interrupted_call = nullptr;
std::atomic<int> alarms = 0;  // lock-free, so the handler may touch it

void interrupt_on_alarm(int) {
  tev_Error err = TEV_INIT_NO_ERR;
  if (++alarms == 1) tev_InterruptCall(interrupted_call, &err);
  // Should the interruption be lost, the end of input ends the call, so the test cannot hang.
  if (alarms == 20) shutdown(interrupted_call->ca_connection->co_fd, SHUT_RD);
}

#if defined(__SANITIZE_THREAD__)
#define UNDER_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define UNDER_THREAD_SANITIZER 1
#endif
#endif

TEST(Calls, ASignalHandlerInterruptsAnUnthreadedCallWaitingForItsReply) {
#ifdef UNDER_THREAD_SANITIZER
  GTEST_SKIP() << "the thread sanitizer runs a signal's handler only once the receive returns";
#endif
  ConnectedClient connected;
  ASSERT_TRUE(connected.connected());
  Client& client = connected.client;

  for (const int restart : {SA_RESTART, 0}) {
    tev_Error err = TEV_INIT_NO_ERR;
    tev_cardinal index = 0;
    tev_Call_s call;
    tev_Connection fresh = nullptr;
    ASSERT_TRUE(
        tev_StartCall(&call, client.server, echo().type, method(4), 99, nullptr, &fresh, &err));
    ASSERT_TRUE(tev_StartRequest(&call, 0, &err));
    ASSERT_TRUE(tev_FinishRequest(&call, &err));  // Echo.hang never answers

    interrupted_call = &call;
    alarms = 0;
    struct sigaction action {};
    action.sa_handler = interrupt_on_alarm;
    action.sa_flags = restart;
    struct sigaction before {};
    sigaction(SIGALRM, &action, &before);
    const itimerval every_tenth{{0, 100000}, {0, 100000}};
    setitimer(ITIMER_REAL, &every_tenth, nullptr);
    const tev_ProtocolException pe = tev_GetReply(&call, &index, &err);
    const itimerval off{};
    setitimer(ITIMER_REAL, &off, nullptr);
    sigaction(SIGALRM, &before, nullptr);

    EXPECT_EQ(pe, tev_ProtocolException_KernelError) << "SA_RESTART " << restart;
    EXPECT_EQ(err.type, tev_ErrorType_interrupted) << "SA_RESTART " << restart;
    EXPECT_EQ(alarms.load(), 1) << "SA_RESTART " << restart;
    tev_FreeErrp(&err);
    tev_FinishCall(&call, &err);
    tev_FreeErrp(&err);
  }
}

}  // namespace
