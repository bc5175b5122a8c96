// Calls from a client to a true server of the same process over Sun RPC, record marking and
// TCP, single-threaded: the client's wait for its reply runs the loop that serves the server.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "server.hh"
#include "tevkern.h"
#include "transport_io.hh"

namespace {

using Bytes = std::vector<tev_byte>;

Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

constexpr tev_cardinal add_id = 5, fail_id = 6, oneway_id = 7, nostub_id = 8;

struct Echo {
  tev_Class type = nullptr;
  tev_Class node = nullptr;  // an ordinary type, whose objects are named on the wire
  tev_Exception oops = nullptr;
  int oneway_calls = 0;
};

Echo& echo() {
  static Echo e;
  return e;
}

tev_Method method(tev_cardinal index) {
  return &echo().type->cl_methods[index];
}

// The true stubs, as generated code writes them: singleton object, arguments, reply.
bool enter_singleton(tev_Call call, tev_Error* err) {
  tev_Object self = tev_GetCallSingleton(call, err);
  if (!self) return false;
  tev_ExitServer(tev_ServerOfObject(self), tev_ClassOfObject(self));
  return true;
}

void add_stub(tev_Call call) {
  tev_Error err = TEV_INIT_NO_ERR;
  tev_integer a = 0, b = 0;
  if (!enter_singleton(call, &err)) return;
  tev_InputInteger(call, &a, &err);
  if (!TEV_ERRNOK(err)) tev_InputInteger(call, &b, &err);
  if (TEV_ERRNOK(err) || !tev_RequestRead(call, &err)) {
    tev_FinishCall(call, &err);
    return;
  }
  if (tev_BeginReply(call, false, 0, &err)) {
    tev_OutputInteger(call, a + b, &err);
    tev_FinishReply(call, &err);
  }
  tev_FinishCall(call, &err);
}

void fail_stub(tev_Call call) {
  tev_Error err = TEV_INIT_NO_ERR;
  tev_integer code = 0;
  if (!enter_singleton(call, &err)) return;
  tev_InputInteger(call, &code, &err);
  if (!TEV_ERRNOK(err) && tev_RequestRead(call, &err) && tev_BeginException(call, 1, 0, &err)) {
    tev_OutputInteger(call, code * 2, &err);
    tev_FinishException(call, &err);
  }
  tev_FinishCall(call, &err);
}

void oneway_stub(tev_Call call) {
  tev_Error err = TEV_INIT_NO_ERR;
  if (enter_singleton(call, &err) && tev_RequestRead(call, &err)) {
    ++echo().oneway_calls;
    tev_NoReply(call, &err);
  }
  tev_FinishCall(call, &err);
}

// Node.twice: the request's object, then an integer; the answer is twice the integer.
void twice_stub(tev_Call call) {
  tev_Error err = TEV_INIT_NO_ERR;
  tev_Object self = nullptr;
  tev_InputObjectID(call, &self, true, echo().node, &err);
  if (self) tev_ExitServer(tev_ServerOfObject(self), echo().node);
  tev_integer n = 0;
  if (!TEV_ERRNOK(err)) tev_InputInteger(call, &n, &err);
  if (!TEV_ERRNOK(err) && tev_RequestRead(call, &err) && tev_BeginReply(call, false, 0, &err)) {
    tev_OutputInteger(call, 2 * n, &err);
    tev_FinishReply(call, &err);
  }
  tev_FinishCall(call, &err);
}

void define_echo() {
  Echo& e = echo();
  if (e.type) return;
  tev_Error err = TEV_INIT_NO_ERR;
  tev_AcquireMutex(tev_otmu);
  e.oops = tev_DefineException("t", "Oops", &err);
  e.type = tev_DefineObjectType("t.Echo", nullptr, "tev:echo-type", "sunrpc_2_0x20000123_1", false,
                                false, nullptr, 4, 0, nullptr, &err);
  tev_DefineMethod(e.type, 0, "add", add_id, false, false, 0, nullptr, &err);
  tev_DefineMethod(e.type, 1, "fail", fail_id, false, false, 1, &e.oops, &err);
  tev_DefineMethod(e.type, 2, "oneway", oneway_id, false, true, 0, nullptr, &err);
  tev_DefineMethod(e.type, 3, "nostub", nostub_id, false, false, 0, nullptr, &err);
  e.node = tev_DefineObjectType("t.Node", nullptr, "tev:node-type", nullptr, false, false, nullptr,
                                1, 0, nullptr, &err);
  tev_DefineMethod(e.node, 0, "twice", 1, false, false, 0, nullptr, &err);
  tev_ReleaseMutex(tev_otmu);
  tev_SetMethodStubProc(&e.node->cl_methods[0], twice_stub);
  tev_SetMethodStubProc(method(0), add_stub);
  tev_SetMethodStubProc(method(1), fail_stub);
  tev_SetMethodStubProc(method(2), oneway_stub);
}

// A true server with the Echo singleton, serving a TCP port from the main loop.
struct EchoServer {
  tev_Server server = nullptr;
  tev_Port port = nullptr;
  std::vector<tev_Connection> connections;
  int lso = 0;

  static void on_input(void* rock) {
    auto* c = static_cast<tev_Connection>(rock);
    tev_Call_s call;
    tev_boolean initted = false;
    tev_Class type = nullptr;
    tev_Method m = nullptr;
    tev_cardinal sn = 0;
    tev_Error err = TEV_INIT_NO_ERR;
    const tev_RcvReqStat status = tev_ReceiveRequest(&call, &initted, c, &type, &m, &sn, &err);
    if (status == tev_RcvReqStat_request) {
      m->me_stubproc(&call);
    } else if (initted) {
      tev_FinishCall(&call, &err);
    }
    tev_FreeErrp(&err);
    if (status == tev_RcvReqStat_quit) {
      tev_ClearConnectionInputHandler(c, &err);
      return;
    }
    // Requests that arrived together wait in the buffers: serve them before the socket's turn.
    tev_SetConnectionInputHandler(c, on_input, c, &err);
  }

  static void on_connect(void* rock) {
    auto* self = static_cast<EchoServer*>(rock);
    tev_boolean closed = false;
    tev_Connection c = tev_HandleNewConnection(self->port, &closed);
    if (!c) return;
    self->connections.push_back(c);
    tev_Error err = TEV_INIT_NO_ERR;
    tev_SetConnectionInputHandler(c, on_input, c, &err);
  }

  explicit EchoServer(const char* pinfo) {
    define_echo();
    static tev_cardinal language = tev_RegisterLanguage("test-server");
    static int serial = 0;
    static std::vector<std::string> ids;
    ids.push_back("echo-server-" + std::to_string(getpid()) + "-" + std::to_string(++serial));
    server = tev_CreateTrueServer(ids.back().data(), nullptr, language);
    tev_EnterServer(server, echo().type);
    tev_FindOrCreateTrueObject("echo", server, echo().type, &lso);
    tev_ExitServer(server, echo().type);
    tev_EnterServer(server, echo().node);
    tev_FindOrCreateTrueObject("n1", server, echo().node, &lso);
    tev_ExitServer(server, echo().node);
    tev_Error err = TEV_INIT_NO_ERR;
    char tcp[] = "tcp_127.0.0.1_0";
    char rm[] = "sunrpcrm";
    char* tinfo[] = {rm, tcp, nullptr};
    port = tev_CreatePort(server, pinfo, tinfo, nullptr, &err);
    EXPECT_NE(port, nullptr);
    tev_SetConnectionRequestHandler(port, on_connect, this, &err);
    char inmem[] = "inmem_";
    char* local_tinfo[] = {inmem, nullptr};
    local_port = tev_CreatePort(server, pinfo, local_tinfo, nullptr, &err);
    EXPECT_NE(local_port, nullptr);
    tev_SetConnectionRequestHandler(local_port, on_local_connect, this, &err);
  }

  // The serving code owns the connections it accepted, closed or not.
  ~EchoServer() {
    for (tev_Connection c : connections) tev_DestroyConnection(c);
    tev_DestroyPort(port);
    tev_DestroyPort(local_port);
  }

  static void on_local_connect(void* rock) {
    auto* self = static_cast<EchoServer*>(rock);
    tev_boolean closed = false;
    tev_Connection c = tev_HandleNewConnection(self->local_port, &closed);
    if (!c) return;
    self->connections.push_back(c);
    tev_Error err = TEV_INIT_NO_ERR;
    tev_SetConnectionInputHandler(c, on_input, c, &err);
  }
  tev_Port local_port = nullptr;

  // The singleton's handle, as a client would be given it.
  std::string handle() {
    tev_EnterServer(server, echo().type);
    tev_Object self = tev_FindOrCreateTrueObject("echo", server, echo().type, &lso);
    std::string text = tev_SBHOfObject(self);
    tev_ExitServer(server, echo().type);
    return text;
  }
};

struct Client {
  tev_Server server = nullptr;
  tev_Error err = TEV_INIT_NO_ERR;

  explicit Client(const std::string& handle) {
    tev_Object object = tev_ObjectOfSBH(handle.c_str(), echo().type, &err);
    EXPECT_NE(object, nullptr) << err.type;
    if (!object) return;
    server = tev_ServerOfObject(object);
    tev_ExitServer(server, echo().type);
  }

  // One call with integer arguments; answers the protocol exception and fills the results.
  tev_ProtocolException call(tev_cardinal index, std::vector<tev_integer> args,
                             tev_cardinal* exception_index, tev_integer* result) {
    tev_Call_s call;
    tev_Connection fresh = nullptr;
    clear();
    if (!tev_StartCall(&call, server, echo().type, method(index), 99, nullptr, &fresh, &err))
      return tev_ProtocolException_KernelError;
    tev_ProtocolException pe = tev_ProtocolException_KernelError;
    if (tev_StartRequest(&call, 0, &err)) {
      for (tev_integer a : args) tev_OutputInteger(&call, a, &err);
      if (!TEV_ERRNOK(err) && tev_FinishRequest(&call, &err)) {
        if (method(index)->me_asynchronous) {
          pe = tev_ProtocolException_Success;
        } else {
          pe = tev_GetReply(&call, exception_index, &err);
          if (pe == tev_ProtocolException_Success) {
            tev_InputInteger(&call, result, &err);
            tev_ReplyRead(&call, &err);
          }
        }
      }
    }
    tev_FinishCall(&call, &err);
    return pe;
  }

  void clear() {
    tev_FreeErrp(&err);
    err = tev_success_err;
  }
};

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

  // An asynchronous request is served while the next call waits; one connection carries all.
  EXPECT_EQ(client.call(2, {}, &index, &result), tev_ProtocolException_Success);
  EXPECT_EQ(client.call(0, {-5, 5}, &index, &result), tev_ProtocolException_Success);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(echo().oneway_calls, 1);
  EXPECT_EQ(server.connections.size(), 1u);
}

TEST(Calls, ALostServerEndsTheCallWithLostConnection) {
  EchoServer server("sunrpc_2_0x20000123_1");
  Client client(server.handle());
  tev_cardinal index = 0;
  tev_integer result = 0;
  ASSERT_EQ(client.call(0, {1, 2}, &index, &result), tev_ProtocolException_Success);
  for (tev_Connection c : server.connections) tev_CloseConnection(c);
  EXPECT_EQ(client.call(0, {1, 2}, &index, &result), tev_ProtocolException_LostConnection);
  EXPECT_TRUE(client.server->sr_cfails);
}

// A server in a child process of its own: it writes its singleton's handle to the pipe and
// serves until it is ended.
struct ChildServer {
  pid_t pid = -1;
  std::string handle;

  explicit ChildServer(const char* pinfo) {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    pid = fork();
    if (pid == 0) {
      close(fds[0]);
      EchoServer server(pinfo);
      const std::string text = server.handle() + "\n";
      if (write(fds[1], text.data(), text.size()) != static_cast<ssize_t>(text.size())) _exit(2);
      int stop = 0;
      tev_RunMainLoop(&stop);
      _exit(0);
    }
    close(fds[1]);
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') handle += c;
    close(fds[0]);
  }

  ~ChildServer() {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
};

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

TEST(Calls, AnIdleConnectionThatItsServerClosesIsNoticedBeforeTheNextCall) {
  define_echo();
  auto child = std::make_unique<ChildServer>("sunrpc_2_0x20000123_1");
  Client client(child->handle);
  ASSERT_NE(client.server, nullptr);
  tev_cardinal index = 0;
  tev_integer result = 0;
  ASSERT_EQ(client.call(0, {1, 2}, &index, &result), tev_ProtocolException_Success);
  child.reset();  // the server process ends, and its end of the connection with it

  // The idle connection's input handler sees the end while the loop runs.
  static tev_Alarm alarm = tev_CreateAlarm();
  int stop = 0;
  tev_SetAlarm(
      alarm, tev_FineTime_Add(tev_FineTime_Now(), tev_FineTime{0, 50}),
      [](void* s) { tev_ExitMainLoop(static_cast<int*>(s)); }, &stop);
  tev_RunMainLoop(&stop);
  EXPECT_EQ(client.server->sr_conns.first, nullptr);

  // So the next call tries a new connection rather than the dead one.
  EXPECT_EQ(client.call(0, {1, 2}, &index, &result), tev_ProtocolException_KernelError);
  EXPECT_EQ(client.err.type, tev_ErrorType_inv_objref);
  EXPECT_EQ(client.err.members.inv_objref.minor, 7u);
}

}  // namespace
