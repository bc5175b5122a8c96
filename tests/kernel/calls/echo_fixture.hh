#pragma once

// A server of the Echo singleton and of Node objects, in this process or in a child, and a
// client that calls it: the shared ground of the call tests.

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "child_process.hh"
#include "server.hh"
#include "serving.hh"
#include "tevkern.h"
#include "transport_io.hh"

namespace {

using Bytes = std::vector<tev_byte>;

[[maybe_unused]] Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

constexpr tev_cardinal add_id = 5, fail_id = 6, oneway_id = 7, nostub_id = 8, hang_id = 9,
                       uid_id = 10, relay_id = 11;

struct Echo {
  tev_Class type = nullptr;
  tev_Class node = nullptr;  // an ordinary type, whose objects are named on the wire
  tev_Exception oops = nullptr;
  std::atomic<int> oneway_calls{0};  // served by threads too
};

Echo& echo() {
  static Echo e;
  return e;
}

tev_Method method(tev_cardinal index) {
  return &echo().type->cl_methods[index];
}

// Sends a started call's integer arguments and, unless its method is asynchronous, reads the
// reply's integer result. Answers the protocol exception, KernelError when it failed here.
tev_ProtocolException send_integers_and_read_reply(tev_Call call, tev_Method m,
                                                   const std::vector<tev_integer>& args,
                                                   tev_cardinal* exception_index,
                                                   tev_integer* result, tev_Error* err) {
  if (!tev_StartRequest(call, 0, err)) return tev_ProtocolException_KernelError;
  for (tev_integer a : args) tev_OutputInteger(call, a, err);
  if (TEV_ERRNOK(*err) || !tev_FinishRequest(call, err)) return tev_ProtocolException_KernelError;
  if (m->me_asynchronous) return tev_ProtocolException_Success;
  const tev_ProtocolException pe = tev_GetReply(call, exception_index, err);
  if (pe == tev_ProtocolException_Success) {
    tev_InputInteger(call, result, err);
    tev_ReplyRead(call, err);
  }
  return pe;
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
    // -1 + -1 stands for a result that fails to marshal once its reply has begun.
    if (a == -1 && b == -1) (void)TEV_ERR_CONS1(marshal, &err, minor, 0, 0);
    if (!TEV_ERRNOK(err)) tev_FinishReply(call, &err);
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

// Echo.hang never answers.
void hang_stub(tev_Call call) {
  tev_Error err = TEV_INIT_NO_ERR;
  if (enter_singleton(call, &err) && tev_RequestRead(call, &err)) tev_NoReply(call, &err);
  tev_FinishCall(call, &err);
}

// Echo.caller_uid: the uid of the caller's AUTH_UNIX credentials, or -1.
void caller_uid_stub(tev_Call call) {
  tev_Error err = TEV_INIT_NO_ERR;
  if (enter_singleton(call, &err) && tev_RequestRead(call, &err) &&
      tev_BeginReply(call, false, 0, &err)) {
    tev_IdentityInfo identity =
        tev_FindIdentity(tev_CallerPassportOfCall(call), &tev_SunRPCAuthUnixIdentity_s);
    const auto* ids =
        identity ? static_cast<tev_SunRPCUnixCredentials*>(identity->ii_info) : nullptr;
    tev_OutputInteger(call, ids ? ids->uid : -1, &err);
    tev_FinishReply(call, &err);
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

// Node.twice on a node of any server: twice n, or -1 when the call fails.
tev_integer call_twice(tev_Object node, tev_integer n) {
  tev_Server server = tev_ServerOfObject(node);
  tev_Method twice = &echo().node->cl_methods[0];
  tev_Call_s call;
  tev_Connection fresh = nullptr;
  tev_Error err = TEV_INIT_NO_ERR;
  if (!tev_StartCall(&call, server, echo().node, twice, 99, nullptr, &fresh, &err)) {
    tev_FreeErrp(&err);
    return -1;
  }
  tev_integer result = -1;
  tev_cardinal index = 0;
  if (tev_StartRequest(&call, 0, &err)) {
    tev_EnterServer(server, echo().node);
    tev_OutputObjectID(&call, node, true, echo().node, &err);
    if (!TEV_ERRNOK(err)) tev_OutputInteger(&call, n, &err);
    if (!TEV_ERRNOK(err) && tev_FinishRequest(&call, &err) &&
        tev_GetReply(&call, &index, &err) == tev_ProtocolException_Success) {
      tev_InputInteger(&call, &result, &err);
      tev_ReplyRead(&call, &err);
    }
  }
  tev_FinishCall(&call, &err);
  if (TEV_ERRNOK(err)) result = -1;
  tev_FreeErrp(&err);
  return result;
}

// Echo.relay: a node of the caller's and an integer n. While the caller waits for the reply,
// the node is called back with n; the answer is its result plus one, or -1.
void relay_stub(tev_Call call) {
  tev_Error err = TEV_INIT_NO_ERR;
  if (!enter_singleton(call, &err)) return;
  tev_Object node = nullptr;
  tev_integer n = 0;
  tev_InputObjectID(call, &node, false, echo().node, &err);
  if (node) tev_ExitServer(tev_ServerOfObject(node), echo().node);
  if (!TEV_ERRNOK(err)) tev_InputInteger(call, &n, &err);
  if (TEV_ERRNOK(err) || !tev_RequestRead(call, &err)) {
    tev_FinishCall(call, &err);
    return;
  }
  const tev_integer twice = call_twice(node, n);
  if (tev_BeginReply(call, false, 0, &err)) {
    tev_OutputInteger(call, twice < 0 ? -1 : twice + 1, &err);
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
                                false, nullptr, 7, 0, nullptr, &err);
  tev_DefineMethod(e.type, 0, "add", add_id, false, false, 0, nullptr, &err);
  tev_DefineMethod(e.type, 1, "fail", fail_id, false, false, 1, &e.oops, &err);
  tev_DefineMethod(e.type, 2, "oneway", oneway_id, false, true, 0, nullptr, &err);
  tev_DefineMethod(e.type, 3, "nostub", nostub_id, false, false, 0, nullptr, &err);
  tev_DefineMethod(e.type, 4, "hang", hang_id, false, false, 0, nullptr, &err);
  tev_DefineMethod(e.type, 5, "caller_uid", uid_id, false, false, 0, nullptr, &err);
  tev_DefineMethod(e.type, 6, "relay", relay_id, false, false, 0, nullptr, &err);
  e.node = tev_DefineObjectType("t.Node", nullptr, "tev:node-type", nullptr, false, false, nullptr,
                                1, 0, nullptr, &err);
  tev_DefineMethod(e.node, 0, "twice", 1, false, false, 0, nullptr, &err);
  tev_ReleaseMutex(tev_otmu);
  tev_SetMethodStubProc(&e.node->cl_methods[0], twice_stub);
  tev_SetMethodStubProc(method(0), add_stub);
  tev_SetMethodStubProc(method(1), fail_stub);
  tev_SetMethodStubProc(method(2), oneway_stub);
  tev_SetMethodStubProc(method(4), hang_stub);
  tev_SetMethodStubProc(method(5), caller_uid_stub);
  tev_SetMethodStubProc(method(6), relay_stub);
}

// A true server with the Echo singleton, serving a TCP port from the main loop.
struct EchoServer {
  tev_Server server = nullptr;
  tev_Port port = nullptr;
  tev_Port local_port = nullptr;
  tevt::PortServing serving;
  int lso = 0;

  // With main_loop, the main loop serves the ports; else the caller serves them its own way.
  explicit EchoServer(const char* pinfo, bool main_loop = true) {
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
    if (main_loop) serving.serve(port);
    char inmem[] = "inmem_";
    char* local_tinfo[] = {inmem, nullptr};
    local_port = tev_CreatePort(server, pinfo, local_tinfo, nullptr, &err);
    EXPECT_NE(local_port, nullptr);
    if (main_loop) serving.serve(local_port);
  }

  // The serving code owns the connections it accepted, closed or not.
  ~EchoServer() {
    serving.end();
    tev_DestroyPort(port);
    tev_DestroyPort(local_port);
  }

  // The server's node, for handing to another process.
  tev_Object node() {
    tev_EnterServer(server, echo().node);
    tev_Object n1 = tev_FindOrCreateTrueObject("n1", server, echo().node, &lso);
    tev_ExitServer(server, echo().node);
    return n1;
  }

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
    const tev_ProtocolException pe =
        send_integers_and_read_reply(&call, method(index), args, exception_index, result, &err);
    tev_FinishCall(&call, &err);
    return pe;
  }

  // Echo.relay with a node of this process: the server calls the node back while this waits.
  // Answers -1 when the call fails. Threads may share it.
  tev_integer relay(tev_Object node, tev_integer n) const {
    tev_Call_s call;
    tev_Connection fresh = nullptr;
    tev_Error e = TEV_INIT_NO_ERR;
    if (!tev_StartCall(&call, server, echo().type, method(6), 99, nullptr, &fresh, &e)) {
      tev_FreeErrp(&e);
      return -1;
    }
    if (on_fresh) on_fresh(fresh);
    tev_integer result = -1;
    tev_cardinal index = 0;
    if (tev_StartRequest(&call, 0, &e)) {
      tev_EnterServer(tev_ServerOfObject(node), echo().node);
      tev_OutputObjectID(&call, node, false, echo().node, &e);
      if (!TEV_ERRNOK(e)) tev_OutputInteger(&call, n, &e);
      if (!TEV_ERRNOK(e) && tev_FinishRequest(&call, &e) &&
          tev_GetReply(&call, &index, &e) == tev_ProtocolException_Success) {
        tev_InputInteger(&call, &result, &e);
        tev_ReplyRead(&call, &e);
      }
    }
    tev_FinishCall(&call, &e);
    if (TEV_ERRNOK(e)) result = -1;
    tev_FreeErrp(&e);
    return result;
  }
  void (*on_fresh)(tev_Connection) = nullptr;  // given each new outgoing connection

  void clear() {
    tev_FreeErrp(&err);
    err = tev_success_err;
  }
};

// A server in a child process of its own: it writes its singleton's handle to the pipe and
// serves until it is ended, from the main loop or, given serve, with threads that serve starts.
struct ChildServer {
  tevt::Child child;
  std::string handle;  // empty when the server gave none

  explicit ChildServer(const char* pinfo, void (*serve)(EchoServer&) = nullptr)
      : child([pinfo, serve](int fd) { run(fd, pinfo, serve); }),
        handle(tevt::read_line(child.out(), std::chrono::seconds(20), "")) {}

 private:
  [[noreturn]] static void run(int fd, const char* pinfo, void (*serve)(EchoServer&)) {
    tev_Error err = TEV_INIT_NO_ERR;
    if (serve && !tev_InitializeOSThreading(&err)) _exit(3);
    EchoServer server(pinfo, serve == nullptr);
    const std::string text = server.handle() + "\n";
    if (write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) _exit(2);
    if (serve) {
      serve(server);  // starts the threads that serve
      for (;;) pause();
    }
    int stop = 0;
    tev_RunMainLoop(&stop);
    _exit(0);
  }
};

}  // namespace
