// Calls with operating-system threads: several threads share one connection of a concurrent
// variant, a watcher thread keeps the connection, and a waiting call is interrupted from
// another thread.

#include <atomic>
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
  while (tev_BlockingWaitForInputOnConnection(c, nullptr)) {
    tev_Call_s call;
    tev_boolean initted = false;
    tev_Class type = nullptr;
    tev_Method m = nullptr;
    tev_cardinal sn = 0;
    tev_Error err = TEV_INIT_NO_ERR;
    const tev_RcvReqStat status = tev_ReceiveRequest(&call, &initted, c, &type, &m, &sn, &err);
    if (status == tev_RcvReqStat_request)
      m->me_stubproc(&call);
    else if (initted)
      tev_FinishCall(&call, &err);
    tev_FreeErrp(&err);
    if (status == tev_RcvReqStat_quit) break;
  }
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

// One call of Echo.add on its own call record; answers the sum, or -1.
tev_integer add(tev_Server server, tev_integer a, tev_integer b) {
  tev_Call_s call;
  tev_Connection fresh = nullptr;
  tev_Error err = TEV_INIT_NO_ERR;
  tev_integer result = -1;
  if (!tev_StartCall(&call, server, echo().type, method(0), 99, nullptr, &fresh, &err)) {
    tev_FreeErrp(&err);
    return -1;
  }
  watch(fresh);
  tev_cardinal index = 0;
  if (tev_StartRequest(&call, 0, &err)) {
    tev_OutputInteger(&call, a, &err);
    tev_OutputInteger(&call, b, &err);
    if (tev_FinishRequest(&call, &err) &&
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
