// True servers of the C runtime serving calls single-threaded: the client's wait for a reply
// runs the loop that serves the request.

#include <arpa/inet.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "counter_fixture.hh"
#include "kept_records.hh"

namespace {

using namespace crun_test;

struct Serving : testing::Test {
  tev_Server server = nullptr;

  void SetUp() override {
    define_counter();
    server = counter_server("crun-serving", "sunrpc_2_0x20000456_1");
    ASSERT_NE(server, nullptr);
  }
};

TEST_F(Serving, ResultsComeBackAndTheConnectionServesTheNextRequest) {
  for (tev_integer i = 0; i < 3; ++i) {
    const Reply reply = call(server, add_index, {40, i});
    EXPECT_EQ(reply.pe, tev_ProtocolException_Success);
    EXPECT_EQ(reply.exception_index, 0u);
    EXPECT_EQ(reply.value, 40 + i);
  }
}

TEST_F(Serving, AUserExceptionGoesOutWithItsIndexAndValue) {
  const Reply reply = call(server, raise_index, {-7});
  EXPECT_EQ(reply.pe, tev_ProtocolException_Success);
  EXPECT_EQ(reply.exception_index, 1u);
  EXPECT_EQ(reply.value, -7);
}

TEST_F(Serving, AnExceptionTheMethodDoesNotDeclareFailsTheCall) {
  EXPECT_EQ(call(server, raise_index, {0}).pe, tev_ProtocolException_Unknown);
  EXPECT_EQ(call(server, add_index, {1, 1}).value, 2);
}

TEST_F(Serving, ARequestWhoseTargetHasNoCObjectIsAnsweredAsGarbled) {
  EXPECT_EQ(call(server, nobody_index, {}).pe, tev_ProtocolException_GarbageArguments);
  EXPECT_EQ(call(server, add_index, {2, 2}).value, 4);
}

TEST_F(Serving, AnAsynchronousRequestGetsNoReplyAndIsServed) {
  EXPECT_EQ(call(server, note_index, {}).pe, tev_ProtocolException_Success);
  EXPECT_EQ(call(server, add_index, {0, 0}).pe, tev_ProtocolException_Success);
  EXPECT_EQ(counter().notes, 1);
}

size_t open_descriptors() {
  size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
    ++count;
  return count;
}

// Runs the main loop for a twentieth of a second.
void serve_a_while() {
  static tev_Alarm alarm = tev_CreateAlarm();
  static int stop = 0;
  tev_SetAlarm(
      alarm, tev_FineTime_Add(tev_FineTime_Now(), tev_FineTime{0, 50}),
      [](void*) { tev_ExitMainLoop(&stop); }, nullptr);
  TEV_C_Stoppable_Run(&stop);
}

// The leak checker sees that each connection's record is freed as well as its descriptor.
TEST_F(Serving, AConnectionWhoseClientHangsUpIsClosedAndFreed) {
  const std::string handle = TEV_C_SBHOfObject(counter().object);
  const size_t at = handle.find("tcp_127.0.0.1_");
  ASSERT_NE(at, std::string::npos) << handle;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(std::stoi(handle.substr(at + 14))));
  inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);

  const size_t before = open_descriptors();
  for (int i = 0; i < 10; ++i) {
    const int peer = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_EQ(connect(peer, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    serve_a_while();  // accepted
    close(peer);
  }
  for (int i = 0; i < 40 && open_descriptors() > before; ++i) serve_a_while();
  EXPECT_EQ(open_descriptors(), before);
  EXPECT_EQ(call(server, add_index, {1, 2}).value, 3);
}

// Servers opened, called over their ports and closed, one after another. The kernel keeps the
// record of a closed server (kept reachable here); the leak checker at exit sees that its ports,
// their listeners and the connections they accepted are freed with it.
TEST(Servers, AClosedServerFreesItsPortsAndTheirConnections) {
  define_counter();
  for (int i = 0; i < 3; ++i) {
    tev_Server server = counter_server(nullptr, "sunrpc_2_0x20000456_1");
    ASSERT_NE(server, nullptr);
    crun_test::keep_reachable(server);
    EXPECT_EQ(call(server, add_index, {i, 1}).value, i + 1);
    TEV_C_OBJECT object = counter().object;
    TEV_C_ENVIRONMENT env{};
    tev_cardinal detached = 0;
    TEV_C_CloseServer(server, &detached, nullptr, nullptr, &env);
    EXPECT_EQ(detached, 1u);
    tev_free(object);  // a detached record is its holder's
    serve_a_while();
  }
}

TEST(Servers, WithoutAPortAServersObjectsHaveNoBindingHandle) {
  define_counter();
  tev_Server server =
      TEV_C_InitializeServer(nullptr, nullptr, nullptr, nullptr, nullptr, tev_FALSE);
  ASSERT_NE(server, nullptr);
  TEV_C_OBJECT object =
      _TEV_C_CreateTrueObject(counter().vector, nullptr, server, nullptr, tev_FALSE);
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(TEV_C_SBHOfObject(object), nullptr);
}

TEST(Servers, TheDefaultServerListensForObjectsMadeWithoutAServer) {
  define_counter();
  TEV_C_OBJECT object =
      _TEV_C_CreateTrueObject(counter().vector, nullptr, nullptr, nullptr, tev_FALSE);
  ASSERT_NE(object, nullptr);
  const char* handle = TEV_C_SBHOfObject(object);
  ASSERT_NE(handle, nullptr);
  EXPECT_NE(std::string(handle).find(";sunrpc"), std::string::npos) << handle;
  EXPECT_NE(std::string(handle).find("@sunrpcrm=tcp_"), std::string::npos) << handle;
}

// In a child process: the kernel never frees the record of the server closed here, and the
// child ends without the leak check.
TEST(Servers, AServerWhosePortCannotOpenIsClosedAndItsIdFree) {
  const pid_t child = fork();
  if (child == 0) {
    char tcp[] = "tcp_127.0.0.1_0";
    char* tinfo[] = {tcp, nullptr};
    tev_SetDebugMessageHandler(nullptr);
    const bool refused =
        !TEV_C_InitializeServer("crun-refused", nullptr, "nosuch_1", tinfo, nullptr, tev_TRUE);
    const bool id_free =
        TEV_C_InitializeServer("crun-refused", nullptr, nullptr, nullptr, nullptr, tev_FALSE);
    _exit(refused && id_free ? 0 : 1);
  }
  int status = -1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
