// Calls through the kernel over brantle and over UDP: a true server of this process serves
// from the main loop that the client's wait runs, single-threaded; and threads of a client that
// share one UDP connection to a server in another process.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "child_process.hh"
#include "platform_socket.h"
#include "server.hh"
#include "serving.hh"
#include "tevkern.h"

namespace {

constexpr tev_cardinal add_id = 5, count_id = 6;

struct Counter {
  tev_Class type = nullptr;
  int counted = 0;
};

// One type per protocol, each a singleton that names its own program.
Counter& counter(const char* pinfo) {
  static Counter brantle, sunrpc;
  return std::string(pinfo).rfind("brantle", 0) == 0 ? brantle : sunrpc;
}

tev_Object singleton_of(tev_Call call, tev_Error* err) {
  tev_Object self = tev_GetCallSingleton(call, err);
  if (self) tev_ExitServer(tev_ServerOfObject(self), tev_ClassOfObject(self));
  return self;
}

void add_stub(tev_Call call) {
  tev_Error err = TEV_INIT_NO_ERR;
  tev_integer a = 0, b = 0;
  if (singleton_of(call, &err)) {
    tev_InputInteger(call, &a, &err);
    if (!TEV_ERRNOK(err)) tev_InputInteger(call, &b, &err);
    if (!TEV_ERRNOK(err) && tev_RequestRead(call, &err) && tev_BeginReply(call, false, 0, &err)) {
      tev_OutputInteger(call, a + b, &err);
      tev_FinishReply(call, &err);
    }
  }
  tev_FinishCall(call, &err);
  tev_FreeErrp(&err);
}

void count_stub(tev_Call call) {
  tev_Error err = TEV_INIT_NO_ERR;
  tev_Object self = singleton_of(call, &err);
  if (self && tev_RequestRead(call, &err) && tev_BeginReply(call, false, 0, &err)) {
    Counter& c =
        tev_ClassOfObject(self) == counter("brantle").type ? counter("brantle") : counter("sunrpc");
    tev_OutputInteger(call, ++c.counted, &err);
    tev_FinishReply(call, &err);
  }
  tev_FinishCall(call, &err);
  tev_FreeErrp(&err);
}

void define(const char* pinfo) {
  Counter& c = counter(pinfo);
  if (c.type) return;
  const std::string id = std::string("tev:datagram-") + pinfo;
  tev_Error err = TEV_INIT_NO_ERR;
  tev_AcquireMutex(tev_otmu);
  c.type = tev_DefineObjectType(id.c_str(), nullptr, id.c_str(), pinfo, false, false, nullptr, 2, 0,
                                nullptr, &err);
  tev_Method add = tev_DefineMethod(c.type, 0, "add", add_id, false, false, 0, nullptr, &err);
  tev_Method count = tev_DefineMethod(c.type, 1, "count", count_id, false, false, 0, nullptr, &err);
  tev_ReleaseMutex(tev_otmu);
  tev_SetMethodStubProc(add, add_stub);
  tev_SetMethodStubProc(count, count_stub);
}

char* element(std::string& text) {
  return text.data();
}

// A true server with the singleton, serving one port from the main loop.
struct Server {
  const char* pinfo;
  tev_Server server = nullptr;
  tev_Port port = nullptr;
  tevt::PortServing serving;
  int lso = 0;

  Server(const char* protocol, std::vector<std::string> tinfo) : pinfo(protocol) {
    define(pinfo);
    static tev_cardinal language = tev_RegisterLanguage("datagram-test");
    static int serial = 0;
    static std::vector<std::string> ids;
    ids.push_back("datagram-server-" + std::to_string(getpid()) + "-" + std::to_string(++serial));
    server = tev_CreateTrueServer(ids.back().data(), nullptr, language);
    tev_EnterServer(server, type());
    tev_FindOrCreateTrueObject("it", server, type(), &lso);
    tev_ExitServer(server, type());
    std::vector<char*> vector;
    for (auto& e : tinfo) vector.push_back(element(e));
    vector.push_back(nullptr);
    tev_Error err = TEV_INIT_NO_ERR;
    port = tev_CreatePort(server, pinfo, vector.data(), nullptr, &err);
    EXPECT_NE(port, nullptr) << err.type;
    serving.serve(port);
  }

  ~Server() {
    serving.end();
    tev_DestroyPort(port);
  }

  tev_Class type() const { return counter(pinfo).type; }

  std::string handle() {
    tev_EnterServer(server, type());
    tev_Object self = tev_FindOrCreateTrueObject("it", server, type(), &lso);
    std::string text = tev_SBHOfObject(self);
    tev_ExitServer(server, type());
    return text;
  }
};

// A client of a handle; a test that fakes another process gives the handle a server id of its
// own, so that the kernel makes a surrogate server that reaches the port over the network.
struct Client {
  tev_Class type;
  tev_Server server = nullptr;
  tev_Error err = TEV_INIT_NO_ERR;

  Client(const std::string& handle, tev_Class t) : type(t) {
    tev_Object object = tev_ObjectOfSBH(handle.c_str(), type, &err);
    EXPECT_NE(object, nullptr) << err.type;
    if (!object) return;
    server = tev_ServerOfObject(object);
    tev_ExitServer(server, type);
  }

  tev_ProtocolException call(tev_cardinal index, std::vector<tev_integer> args,
                             tev_integer* result) {
    tev_Call_s call;
    tev_Connection fresh = nullptr;
    tev_FreeErrp(&err);
    err = tev_success_err;
    tev_Method m = &type->cl_methods[index];
    if (!tev_StartCall(&call, server, type, m, 99, nullptr, &fresh, &err))
      return tev_ProtocolException_KernelError;
    tev_ProtocolException pe = tev_ProtocolException_KernelError;
    tev_cardinal exception_index = 0;
    if (tev_StartRequest(&call, 0, &err)) {
      for (tev_integer a : args) tev_OutputInteger(&call, a, &err);
      if (!TEV_ERRNOK(err) && tev_FinishRequest(&call, &err)) {
        pe = tev_GetReply(&call, &exception_index, &err);
        if (pe == tev_ProtocolException_Success) {
          tev_InputInteger(&call, result, &err);
          tev_ReplyRead(&call, &err);
        }
      }
    }
    tev_FinishCall(&call, &err);
    return pe;
  }
};

// The handle with another server id, as another process holding a surrogate would see it.
std::string as_remote(std::string handle) {
  const size_t colon = handle.find(':');
  handle.insert(colon + 1, "far-");
  return handle;
}

TEST(DatagramCalls, BrantleCarries70000CallsOnOneConnection) {
  Server server("brantle_0x110123_1", {"sunrpcrm", "tcp_127.0.0.1_0"});
  const std::string handle = server.handle();
  EXPECT_NE(handle.find(";brantle_0x110123_1@sunrpcrm=tcp_"), std::string::npos) << handle;
  Client client(as_remote(handle), server.type());
  ASSERT_NE(client.server, nullptr);
  tev_integer result = 0;
  for (int i = 0; i < 70000; ++i) {
    ASSERT_EQ(client.call(0, {i, 1}, &result), tev_ProtocolException_Success) << i;
    ASSERT_EQ(result, i + 1) << i;
  }
  EXPECT_EQ(client.call(0, {1}, &result), tev_ProtocolException_GarbageArguments);
  EXPECT_EQ(server.serving.connections().size(), 1u);
}

TEST(DatagramCalls, EachProtocolCallsOverUdp) {
  for (const char* pinfo : {"brantle_0x110123_1", "sunrpc_2_0x20000124_1"}) {
    Server server(pinfo, {"udp_127.0.0.1_0"});
    const std::string handle = server.handle();
    EXPECT_NE(handle.find("@udp_127.0.0.1_"), std::string::npos) << handle;
    Client client(as_remote(handle), server.type());
    ASSERT_NE(client.server, nullptr);
    tev_integer result = 0;
    for (int i = 0; i < 20; ++i) {
      ASSERT_EQ(client.call(0, {i, 40}, &result), tev_ProtocolException_Success)
          << pinfo << " " << client.err.type;
      EXPECT_EQ(result, 40 + i);
    }
    EXPECT_EQ(client.call(0, {1}, &result), tev_ProtocolException_GarbageArguments) << pinfo;
    // Each datagram was a connection of its own; the server let every one of them go.
    server.serving.end();
  }
}

// Forwards datagrams between one client and a server, dropping and duplicating as told.
struct Relay {
  int fd = -1;
  uint16_t port = 0;
  uint16_t server_port;
  std::atomic<bool> stop{false};
  std::atomic<int> requests{0};
  int drop_requests;  // the first this many requests are lost; -1: all of them
  std::thread thread;

  Relay(uint16_t to, int drop) : server_port(to), drop_requests(drop) {
    const plat::SockResult made = plat::open_datagram_socket();
    fd = static_cast<int>(made.count);
    plat::bind_socket(fd, {plat::loopback_address(), 0});
    plat::Endpoint local;
    plat::local_endpoint(fd, &local);
    port = local.port;
    thread = std::thread([this] { run(); });
  }

  void run() {
    plat::Endpoint client{};
    std::vector<char> buffer(9000);
    while (!stop) {
      plat::Endpoint from;
      const plat::SockResult got = plat::receive_from(fd, buffer.data(), buffer.size(), &from);
      if (got.count < 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        continue;
      }
      if (from.port == server_port) {
        // Every reply arrives twice.
        for (int i = 0; i < 2; ++i) plat::send_to(fd, buffer.data(), got.count, client);
        continue;
      }
      client = from;
      const int n = requests++;
      if (drop_requests < 0 || n < drop_requests) continue;
      plat::send_to(fd, buffer.data(), got.count, {plat::loopback_address(), server_port});
    }
  }

  ~Relay() {
    stop = true;
    thread.join();
    plat::close_socket(fd);
  }
};

uint16_t udp_port(const std::string& handle) {
  const size_t at = handle.find("udp_127.0.0.1_") + 14;
  return static_cast<uint16_t>(std::stoul(handle.substr(at)));
}

std::string through(const std::string& handle, uint16_t port) {
  const size_t at = handle.find("udp_127.0.0.1_") + 14;
  size_t end = at;
  while (end < handle.size() && isdigit(static_cast<unsigned char>(handle[end]))) ++end;
  return handle.substr(0, at) + std::to_string(port) + handle.substr(end);
}

TEST(DatagramCalls, ALostRequestIsSentAgainAndADuplicatedReplyRunsTheMethodOnce) {
  const char* pinfo = "brantle_0x110123_1";
  Server server(pinfo, {"udp_127.0.0.1_0"});
  const std::string handle = server.handle();
  Relay relay(udp_port(handle), 1);
  Client client(as_remote(through(handle, relay.port)), server.type());
  ASSERT_NE(client.server, nullptr);
  counter(pinfo).counted = 0;
  tev_integer result = 0;
  ASSERT_EQ(client.call(1, {}, &result), tev_ProtocolException_Success) << client.err.type;
  EXPECT_EQ(result, 1);
  EXPECT_EQ(relay.requests, 2);  // the lost one and its retransmission
  // The duplicate of the first reply waits in the client's queue: the next call reads past it.
  ASSERT_EQ(client.call(1, {}, &result), tev_ProtocolException_Success) << client.err.type;
  EXPECT_EQ(result, 2);
  EXPECT_EQ(counter(pinfo).counted, 2);
}

TEST(DatagramCalls, ACallWithNoAnswerRetransmitsUntilItsTimeout) {
  const char* pinfo = "sunrpc_2_0x20000124_1";
  Server server(pinfo, {"udp_127.0.0.1_0"});
  const std::string handle = server.handle();
  Relay relay(udp_port(handle), -1);
  Client client(as_remote(through(handle, relay.port)), server.type());
  ASSERT_NE(client.server, nullptr);
  const auto started = std::chrono::steady_clock::now();
  tev_integer result = 0;
  EXPECT_EQ(client.call(1, {}, &result), tev_ProtocolException_RequestTimeout);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  // Sends at 0, 0.7, 2.1, 4.9, 9.9, 14.9 and 19.9 seconds: 0.7 s doubling up to 5 s, for 20 s.
  EXPECT_GE(seconds, 19.5);
  EXPECT_LT(seconds, 25);
  EXPECT_GE(relay.requests, 6);
  EXPECT_LE(relay.requests, 8);
}

// The counter singleton, of a Sun RPC program, served by the concurrent variant over UDP from
// the main loop of a child process, which writes its handle to the parent first.
struct DatagramChild {
  static constexpr const char* program = "sunrpc_2_0x20000125_1";
  static constexpr const char* pinfo = "csunrpc_2_0x20000125_1";
  tevt::Child child{[](int out) {
    define(program);
    Server server(pinfo, {"udp_127.0.0.1_0"});
    const std::string line = server.handle() + "\n";
    if (write(out, line.data(), line.size()) != static_cast<ssize_t>(line.size())) _exit(2);
    int stop = 0;
    tev_RunMainLoop(&stop);
  }};
  std::string handle = child.line();

  DatagramChild() { define(program); }
};

// Counter.count on each of `threads` threads at once through one client, so that one thread
// reads the connection while the others wait on its condition. Answers each thread's outcome.
struct Outcome {
  tev_ProtocolException pe = tev_ProtocolException_KernelError;
  tev_integer count = 0;
};
std::vector<Outcome> count_on_threads(Client& client, int threads) {
  std::vector<Outcome> outcomes(static_cast<size_t>(threads));
  std::vector<std::thread> running;
  for (Outcome& outcome : outcomes) {
    running.emplace_back([&client, &outcome] {
      tev_Call_s call;
      tev_Connection fresh = nullptr;
      tev_Error err = TEV_INIT_NO_ERR;
      if (tev_StartCall(&call, client.server, client.type, &client.type->cl_methods[1], 99, nullptr,
                        &fresh, &err)) {
        tev_cardinal index = 0;
        if (tev_StartRequest(&call, 0, &err) && tev_FinishRequest(&call, &err)) {
          outcome.pe = tev_GetReply(&call, &index, &err);
          if (outcome.pe == tev_ProtocolException_Success) {
            tev_InputInteger(&call, &outcome.count, &err);
            tev_ReplyRead(&call, &err);
          }
        }
        tev_FinishCall(&call, &err);
      }
      tev_FreeErrp(&err);
    });
  }
  for (std::thread& t : running) t.join();
  return outcomes;
}

TEST(DatagramCalls, ThreadsSharingAConnectionEachRetransmitAndRunTheirMethodOnce) {
  DatagramChild child;
  ASSERT_NE(child.handle.find("@udp_127.0.0.1_"), std::string::npos) << child.handle;
  tev_Error err = TEV_INIT_NO_ERR;
  ASSERT_TRUE(tev_InitializeOSThreading(&err));
  Relay relay(udp_port(child.handle), 2);
  Client client(through(child.handle, relay.port), counter(DatagramChild::pinfo).type);
  ASSERT_NE(client.server, nullptr);

  std::vector<tev_integer> counts;
  for (const Outcome& outcome : count_on_threads(client, 2)) {
    EXPECT_EQ(outcome.pe, tev_ProtocolException_Success);
    counts.push_back(outcome.count);
  }
  std::sort(counts.begin(), counts.end());
  EXPECT_EQ(counts, (std::vector<tev_integer>{1, 2}));  // each request ran once
  EXPECT_GE(relay.requests, 4);                         // both lost ones were sent again
}

TEST(DatagramCalls, ThreadsSharingAConnectionEachRetransmitUntilTheirTimeout) {
  DatagramChild child;
  ASSERT_NE(child.handle.find("@udp_127.0.0.1_"), std::string::npos) << child.handle;
  tev_Error err = TEV_INIT_NO_ERR;
  ASSERT_TRUE(tev_InitializeOSThreading(&err));
  Relay relay(udp_port(child.handle), -1);
  Client client(through(child.handle, relay.port), counter(DatagramChild::pinfo).type);
  ASSERT_NE(client.server, nullptr);

  const auto started = std::chrono::steady_clock::now();
  for (const Outcome& outcome : count_on_threads(client, 2))
    EXPECT_EQ(outcome.pe, tev_ProtocolException_RequestTimeout);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  EXPECT_GE(seconds, 19.5);
  EXPECT_LT(seconds, 25);
  // Six to eight sends each: the thread that waits behind the reader is woken to send its own.
  EXPECT_GE(relay.requests, 12);
  EXPECT_LE(relay.requests, 16);
}

}  // namespace
