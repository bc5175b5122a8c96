// Calls with operating-system threads: every variant answers each of several client threads,
// threads share one connection of a concurrent variant, a watcher thread keeps the connection,
// and a waiting call is interrupted from another thread.

#include <atomic>
#include <iterator>
#include <thread>

#include "echo_fixture.hh"

namespace {

std::atomic<int> watchers_started{0}, watchers_done{0};

// Starts a watcher thread for each new outgoing connection, as a threaded runtime does; the
// watcher owns the connection and destroys it once it is closed.
void watch(tev_Connection c) {
  if (!c) return;
  tev_Error err = TEV_INIT_NO_ERR;
  ++watchers_started;
  ASSERT_TRUE(tev_OSForkNewThread(
      [](void* rock) {
        auto* connection = static_cast<tev_Connection>(rock);
        tev_Error e = TEV_INIT_NO_ERR;
        tev_OutgoingConnectionThreadProc(connection, &e);
        tev_FreeErrp(&e);
        tev_DestroyConnection(connection);
        ++watchers_done;
      },
      c, &err));
}

// Ends the server and waits, for a few seconds at most, until every watcher saw its
// connection close.
void end_server(std::unique_ptr<ChildServer>& child) {
  child.reset();
  for (int i = 0; i < 500 && watchers_done < watchers_started; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(watchers_done.load(), watchers_started.load());
}

// Serves one incoming connection on a thread of its own until it closes; the thread owns it.
void serve_connection(void* rock) {
  auto* c = static_cast<tev_Connection>(rock);
  while (tev_BlockingWaitForInputOnConnection(c, nullptr))
    if (tevt::serve_request(c) == tev_RcvReqStat_quit) break;
  tev_CloseConnection(c);
  tev_DestroyConnection(c);
}

// Accepts the port's connections on a thread of its own, as a threaded runtime does.
void listen_on(tev_Port port) {
  tev_Error err = TEV_INIT_NO_ERR;
  ASSERT_TRUE(tev_OSForkNewThread(
      [](void* rock) {
        auto* p = static_cast<tev_Port>(rock);
        for (;;) {
          tev_WaitForPortConnectionRequest(p);
          tev_boolean closed = false;
          tev_Connection c = tev_HandleNewConnection(p, &closed);
          if (closed) return;
          tev_Error e = TEV_INIT_NO_ERR;
          if (c && !tev_OSForkNewThread(serve_connection, c, &e)) tev_FreeErrp(&e);
        }
      },
      port, &err));
}

// One call of an Echo method with integer arguments on its own call record, as Client::call
// makes it but with nothing shared, so that threads may make it at once. Answers the protocol
// exception, or KernelError when the call fails on this side.
tev_ProtocolException call_echo(tev_Server server, tev_cardinal index,
                                const std::vector<tev_integer>& args, tev_cardinal* exception_index,
                                tev_integer* result) {
  tev_Call_s call;
  tev_Connection fresh = nullptr;
  tev_Error err = TEV_INIT_NO_ERR;
  if (!tev_StartCall(&call, server, echo().type, method(index), 99, nullptr, &fresh, &err)) {
    tev_FreeErrp(&err);
    return tev_ProtocolException_KernelError;
  }
  watch(fresh);
  tev_ProtocolException pe =
      send_integers_and_read_reply(&call, method(index), args, exception_index, result, &err);
  tev_FinishCall(&call, &err);
  if (TEV_ERRNOK(err) && pe == tev_ProtocolException_Success)
    pe = tev_ProtocolException_KernelError;
  tev_FreeErrp(&err);
  return pe;
}

// Echo.add; answers the sum, or -1.
tev_integer add(tev_Server server, tev_integer a, tev_integer b) {
  tev_cardinal index = 9;
  tev_integer result = -1;
  const tev_ProtocolException pe = call_echo(server, 0, {a, b}, &index, &result);
  return pe == tev_ProtocolException_Success && index == 0 ? result : -1;
}

TEST(ThreadedCalls, ThreadsShareAConcurrentConnectionAndEachGetsItsOwnReply) {
  define_echo();
  // The server's process is made before this one starts threads.
  auto child = std::make_unique<ChildServer>("csunrpc_2_0x20000123_1");
  tev_Error err = TEV_INIT_NO_ERR;
  ASSERT_TRUE(tev_InitializeOSThreading(&err));
  Client client(child->handle);
  ASSERT_NE(client.server, nullptr);

  constexpr int threads = 4, calls = 25;
  std::atomic<int> wrong{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t)
    workers.emplace_back([&, t] {
      for (int i = 0; i < calls; ++i)
        if (add(client.server, t * 1000, i) != t * 1000 + i) ++wrong;
    });
  for (auto& w : workers) w.join();
  EXPECT_EQ(wrong.load(), 0);
  end_server(child);
}

// Every variant, from a client with threads: each thread's results, user exceptions, protocol
// exceptions and asynchronous requests (batched on the batching variants, and so sent only with
// the next call) come back right while the other threads call the same server.
TEST(ThreadedCalls, EveryVariantAnswersEachThreadOfAClientInAnotherProcess) {
  define_echo();
  const char* const variants[] = {"sunrpc_2_0x20000123_1", "bsunrpc_2_0x20000123_1",
                                  "csunrpc_2_0x20000123_1", "bcsunrpc_2_0x20000123_1"};
  // The servers' processes are made before this one starts threads.
  std::vector<std::unique_ptr<ChildServer>> children;
  for (const char* pinfo : variants) children.push_back(std::make_unique<ChildServer>(pinfo));
  // The concurrent variant once more, against a server with a thread for each connection.
  children.push_back(std::make_unique<ChildServer>(
      variants[2], [](EchoServer& server) { listen_on(server.port); }));
  tev_Error err = TEV_INIT_NO_ERR;
  ASSERT_TRUE(tev_InitializeOSThreading(&err));

  // Each case's arguments are n, or n and 40, with n distinct for every thread and round.
  const struct {
    const char* what;
    tev_cardinal method;
    size_t arity;
    tev_ProtocolException pe;
    tev_cardinal index;
    tev_integer (*want)(tev_integer n);  // the result or exception value, if any
  } cases[] = {
      {"result", 0, 2, tev_ProtocolException_Success, 0, [](tev_integer n) { return n + 40; }},
      {"user exception", 1, 1, tev_ProtocolException_Success, 1,
       [](tev_integer n) { return 2 * n; }},
      {"garbage arguments", 0, 1, tev_ProtocolException_GarbageArguments, 0, nullptr},
      {"no stub", 3, 0, tev_ProtocolException_NoSuchMethodOnClass, 0, nullptr},
      {"asynchronous", 2, 0, tev_ProtocolException_Success, 0, nullptr},
      {"after asynchronous", 0, 2, tev_ProtocolException_Success, 0,
       [](tev_integer n) { return n + 40; }},
  };
  constexpr int threads = 4, rounds = 10;
  for (size_t v = 0; v < children.size(); ++v) {
    SCOPED_TRACE(v < std::size(variants) ? variants[v] : "threaded server");
    ASSERT_FALSE(children[v]->handle.empty());
    Client client(children[v]->handle);
    ASSERT_NE(client.server, nullptr);
    std::atomic<int> wrong[std::size(cases)] = {};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
      workers.emplace_back([&, t] {
        for (int i = 0; i < rounds; ++i)
          for (size_t k = 0; k < std::size(cases); ++k) {
            const auto& c = cases[k];
            const tev_integer n = t * 1000 + i;
            std::vector<tev_integer> args{n, 40};
            args.resize(c.arity);
            tev_cardinal index = 9;
            tev_integer result = -1;
            const tev_ProtocolException pe =
                call_echo(client.server, c.method, args, &index, &result);
            if (pe != c.pe || (c.want && (index != c.index || result != c.want(n)))) ++wrong[k];
          }
      });
    for (auto& w : workers) w.join();
    for (size_t k = 0; k < std::size(cases); ++k) EXPECT_EQ(wrong[k].load(), 0) << cases[k].what;
  }
  // Every watcher waits for its own server's end.
  for (size_t v = 0; v + 1 < children.size(); ++v) children[v].reset();
  end_server(children.back());
}

TEST(ThreadedCalls, AWaitingCallIsInterruptedFromAnotherThread) {
  define_echo();
  auto child = std::make_unique<ChildServer>("sunrpc_2_0x20000123_1");
  tev_Error err = TEV_INIT_NO_ERR;
  ASSERT_TRUE(tev_InitializeOSThreading(&err));
  Client client(child->handle);
  ASSERT_NE(client.server, nullptr);

  tev_Call_s call;
  tev_Connection fresh = nullptr;
  ASSERT_TRUE(
      tev_StartCall(&call, client.server, echo().type, method(4), 99, nullptr, &fresh, &err));
  watch(fresh);
  ASSERT_TRUE(tev_StartRequest(&call, 0, &err));
  ASSERT_TRUE(tev_FinishRequest(&call, &err));
  std::thread interrupter([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    tev_Error e = TEV_INIT_NO_ERR;
    EXPECT_TRUE(tev_InterruptCall(&call, &e));
  });
  tev_cardinal index = 0;
  EXPECT_EQ(tev_GetReply(&call, &index, &err), tev_ProtocolException_KernelError);
  EXPECT_EQ(err.type, tev_ErrorType_interrupted);
  interrupter.join();
  tev_FreeErrp(&err);
  tev_FinishCall(&call, &err);
  end_server(child);
}

// The server calls back a node of the client's while the client's thread waits for the reply;
// another thread of the client serves the callback.
TEST(ThreadedCalls, AServerCallsBackIntoAClientThreadThatWaits) {
  define_echo();
  auto child = std::make_unique<ChildServer>("csunrpc_2_0x20000123_1");
  tev_Error err = TEV_INIT_NO_ERR;
  ASSERT_TRUE(tev_InitializeOSThreading(&err));
  // The listener may be waiting on the port when the test ends, so the server stays.
  static EchoServer* local = new EchoServer("csunrpc_2_0x20000123_1", false);
  listen_on(local->port);
  Client client(child->handle);
  ASSERT_NE(client.server, nullptr);
  client.on_fresh = watch;
  tev_Object node = local->node();

  constexpr int threads = 3, calls = 10;
  std::atomic<int> wrong{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t)
    workers.emplace_back([&, t] {
      for (int i = 0; i < calls; ++i)
        if (client.relay(node, t * 100 + i) != 2 * (t * 100 + i) + 1) ++wrong;
    });
  for (auto& w : workers) w.join();
  EXPECT_EQ(wrong.load(), 0);
  end_server(child);
}

}  // namespace
