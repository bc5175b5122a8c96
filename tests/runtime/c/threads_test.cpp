// The switch of the C runtime to threads, and threaded serving in a child process: a thread per
// port, per connection and, on a concurrent protocol, per request.

#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "../../kernel/support/captured_output.hh"
#include "counter_fixture.hh"
#include "kept_records.hh"
#include "server_child.hh"

namespace {

using namespace crun_test;

void unused_fork(tev_ThreadProc, void*) {
  ADD_FAILURE() << "a thread was started";
}

constexpr char sunrpc[] = "sunrpc_2_0x20000456_1";
constexpr char concurrent_sunrpc[] = "csunrpc_2_0x20000456_1";

// A threaded server of the Counter, in a child process; pinfo names its protocol.
template <const char* pinfo>
void serve_threaded(int handle_fd) {
  if (!TEV_C_EnableThreads(tev_InitializeOSThreading, tev_OSForkNewThread)) _exit(3);
  define_counter();
  tev_Server server = counter_server(nullptr, pinfo);
  if (!server) _exit(4);
  const std::string handle = std::string(TEV_C_SBHOfObject(counter().object)) + "\n";
  (void)!write(handle_fd, handle.data(), handle.size());
  TEV_C_Run();
}

// A fork procedure that refuses the next thread once armed, as one out of threads would.
std::atomic<bool> refuse_next_thread{false};

tev_boolean refusing_fork(tev_ThreadProc proc, void* arg, tev_Error* err) {
  if (!refuse_next_thread.exchange(false)) return tev_OSForkNewThread(proc, arg, err);
  *err = tev_success_err;
  err->type = tev_ErrorType_no_resources;
  return tev_FALSE;
}

// A threaded server whose thread for its first connection cannot be started.
void serve_short_of_threads(int handle_fd) {
  if (!TEV_C_EnableThreads(tev_InitializeOSThreading, refusing_fork)) _exit(3);
  define_counter();
  tev_Server server = counter_server(nullptr, sunrpc);
  if (!server) _exit(4);
  const std::string handle = std::string(TEV_C_SBHOfObject(counter().object)) + "\n";
  refuse_next_thread = true;
  (void)!write(handle_fd, handle.data(), handle.size());
  TEV_C_Run();
}

// The surrogate server of the child's Counter, called with threads from here.
tev_Server client_of(const crun_test::ServerChild& child) {
  EXPECT_TRUE(TEV_C_EnableThreads(tev_InitializeOSThreading, tev_OSForkNewThread));
  define_counter();
  tev_Error err = TEV_INIT_NO_ERR;
  tev_Object object = tev_ObjectOfSBH(child.handle().c_str(), counter().type, &err);
  EXPECT_NE(object, nullptr) << child.handle();
  if (!object) return nullptr;
  tev_Server server = tev_ServerOfObject(object);
  tev_ExitServer(server, counter().type);
  return server;
}

// Calls from several threads at once, each with its own result to check.
int wrong_results(tev_Server server, int threads, int calls) {
  std::atomic<int> wrong{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t)
    workers.emplace_back([&, t] {
      for (int i = 0; i < calls; ++i)
        if (call(server, add_index, {t * 1000, i}).value != t * 1000 + i) ++wrong;
    });
  for (auto& worker : workers) worker.join();
  return wrong.load();
}

TEST(Threads, TheSwitchIsRefusedOnceTheRuntimeStartedAndNothingChanges) {
  define_counter();
  tev_Server server = counter_server("crun-late", "sunrpc_2_0x20000456_1");
  ASSERT_NE(server, nullptr);
  EXPECT_FALSE(TEV_C_SetFork(unused_fork));
  EXPECT_FALSE(TEV_C_EnableThreads(tev_InitializeOSThreading, tev_OSForkNewThread));
  EXPECT_FALSE(tev_CanCondition());  // the kernel was not switched either
  EXPECT_EQ(call(server, add_index, {1, 2}).value, 3);
}

TEST(Threads, SillyArgumentsAreRefusedWithAMessageAndLeaveTheSwitchOpen) {
  tevtest::capture_diagnostics();
  EXPECT_FALSE(TEV_C_EnableThreads(nullptr, tev_OSForkNewThread));
  EXPECT_FALSE(TEV_C_EnableThreads(tev_InitializeOSThreading, nullptr));
  EXPECT_EQ(tevtest::captured_output(),
            "tev:TEV_C_EnableThreads given silly arguments!\n"
            "tev:TEV_C_EnableThreads given silly arguments!\n");
  EXPECT_TRUE(TEV_C_EnableThreads(tev_InitializeOSThreading, tev_OSForkNewThread));
}

TEST(Threads, ConnectionsAreServedByThreadsOfTheirOwn) {
  crun_test::ServerChild child(serve_threaded<sunrpc>);
  tev_Server server = client_of(child);
  ASSERT_NE(server, nullptr);
  EXPECT_EQ(wrong_results(server, 4, 20), 0);
  EXPECT_EQ(call(server, raise_index, {-3}).exception_index, 1u);
  EXPECT_EQ(call(server, nobody_index, {}).pe, tev_ProtocolException_GarbageArguments);
}

TEST(Threads, RequestsOfAConcurrentProtocolRunInThreadsOfTheirOwn) {
  crun_test::ServerChild child(serve_threaded<concurrent_sunrpc>);
  tev_Server server = client_of(child);
  ASSERT_NE(server, nullptr);
  EXPECT_EQ(wrong_results(server, 4, 20), 0);
  EXPECT_EQ(call(server, note_index, {}).pe, tev_ProtocolException_Success);
  EXPECT_EQ(call(server, add_index, {5, 5}).value, 10);
}

// The connection that no thread can serve is closed, not an assertion that ends the server:
// its call fails cleanly, and the next connection is served.
TEST(Threads, AConnectionWithoutAThreadIsClosedAndTheServerGoesOn) {
  crun_test::ServerChild child(serve_short_of_threads);
  tev_Server server = client_of(child);
  ASSERT_NE(server, nullptr);
  const Reply refused = call(server, add_index, {2, 3});
  EXPECT_NE(refused.pe, tev_ProtocolException_Success);
  EXPECT_EQ(wrong_results(server, 4, 10), 0);
}

// An idle connection evicted while its watcher thread waits on its socket: the budget has its
// descriptor back at once, though the watcher closes the socket only as it leaves its wait, and
// the next call opens a new connection.
TEST(Threads, AnIdleConnectionEvictedWhileItsWatcherWaitsGivesItsDescriptorBack) {
  crun_test::ServerChild child(serve_threaded<sunrpc>);
  tev_Server server = client_of(child);
  ASSERT_NE(server, nullptr);
  const tev_cardinal held = tev_SetFDBudget(0);  // before any connection
  ASSERT_EQ(tev_SetFDBudget(held + 4), held + 4);
  EXPECT_EQ(call(server, add_index, {1, 2}).value, 3);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the watcher settles in its wait
  EXPECT_EQ(tev_SetFDBudget(0), held);
  ASSERT_EQ(tev_SetFDBudget(held + 4), held + 4);
  EXPECT_EQ(call(server, add_index, {3, 4}).value, 7);
}

size_t open_descriptors() {
  size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
    ++count;
  return count;
}

// In a child process: the server of the counter whose handle the parent writes on fd; the child
// exits with status 2 when the handle names none.
tev_Server counter_server_named_on(int fd) {
  const std::string handle = tevt::read_line(fd);
  tev_Error err = TEV_INIT_NO_ERR;
  tev_Object object = tev_ObjectOfSBH(handle.c_str(), counter().type, &err);
  if (!object) _exit(2);
  tev_Server server = tev_ServerOfObject(object);
  tev_ExitServer(server, counter().type);
  return server;
}

// A threaded server of this process, called from a child process and then closed: the
// connection threads free what they served, and the listener thread lets the port go, which is
// freed after it. The leak checker at exit counts what is not.
TEST(Threads, AClosedThreadedServerFreesWhatItsThreadsServed) {
  define_counter();
  int to_child[2];
  ASSERT_EQ(pipe(to_child), 0);
  const pid_t child = fork();
  if (child == 0) {
    close(to_child[1]);
    tev_Server server = counter_server_named_on(to_child[0]);
    int wrong = 0;
    for (tev_integer i = 0; i < 5; ++i) wrong += call(server, add_index, {i, i}).value != 2 * i;
    _exit(wrong);
  }
  close(to_child[0]);
  ASSERT_TRUE(TEV_C_EnableThreads(tev_InitializeOSThreading, tev_OSForkNewThread));
  tev_Server server = counter_server(nullptr, sunrpc);
  ASSERT_NE(server, nullptr);
  crun_test::keep_reachable(server);
  const size_t listening = open_descriptors();  // before the client can connect
  const std::string handle = std::string(TEV_C_SBHOfObject(counter().object)) + "\n";
  EXPECT_EQ(write(to_child[1], handle.data(), handle.size()), static_cast<ssize_t>(handle.size()));
  int status = -1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  // The connection's thread sees its client go and closes the connection, so the close below
  // finds only the port: closing a connection while a thread waits on it is not tried here.
  for (int i = 0; i < 500 && open_descriptors() > listening; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  close(to_child[1]);

  TEV_C_OBJECT object = counter().object;
  TEV_C_ENVIRONMENT env{};
  tev_cardinal detached = 0;
  TEV_C_CloseServer(server, &detached, nullptr, nullptr, &env);
  EXPECT_EQ(detached, 1u);
  tev_free(object);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the threads end
}

// The same server closed while the threads of its connections still wait for their next input:
// one connection from a child process that stays connected, and one of the server's own calls
// to itself. The threads wake, find their connections closed and end, and nothing that they
// wait on is freed under them.
TEST(Threads, AServerClosedWhileItsConnectionsThreadsWaitEndsThem) {
  define_counter();
  int to_child[2], from_child[2];
  ASSERT_EQ(pipe(to_child), 0);
  ASSERT_EQ(pipe(from_child), 0);
  const pid_t child = fork();
  if (child == 0) {
    close(to_child[1]);
    close(from_child[0]);
    tev_Server server = counter_server_named_on(to_child[0]);
    const bool right = call(server, add_index, {4, 5}).value == 9;
    (void)!write(from_child[1], right ? "ok\n" : "no\n", 3);
    (void)tevt::read_line(to_child[0]);  // connected until the parent has closed its server
    _exit(0);
  }
  close(to_child[0]);
  close(from_child[1]);
  ASSERT_TRUE(TEV_C_EnableThreads(tev_InitializeOSThreading, tev_OSForkNewThread));
  tev_Server server = counter_server(nullptr, sunrpc);
  ASSERT_NE(server, nullptr);
  crun_test::keep_reachable(server);
  const std::string handle = std::string(TEV_C_SBHOfObject(counter().object)) + "\n";
  EXPECT_EQ(write(to_child[1], handle.data(), handle.size()), static_cast<ssize_t>(handle.size()));
  EXPECT_EQ(tevt::read_line(from_child[0]), "ok");
  EXPECT_EQ(call(server, add_index, {2, 3}).value, 5);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the threads settle in their waits

  TEV_C_OBJECT object = counter().object;
  TEV_C_ENVIRONMENT env{};
  tev_cardinal detached = 0;
  TEV_C_CloseServer(server, &detached, nullptr, nullptr, &env);
  EXPECT_EQ(detached, 1u);
  close(to_child[1]);
  int status = -1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  tev_free(object);
  close(from_child[0]);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the threads end
}

}  // namespace
