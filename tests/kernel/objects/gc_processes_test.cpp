// Garbage collection between processes: an owner process keeps a collectible object while a
// client in another process holds it, and lets it go after the client withdraws or is killed.
// The owner's clock is moved on by command, so the test waits for no timeout.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "child_process.hh"
#include "gc.hh"
#include "serving.hh"
#include "tevkern.h"
#include "tevkern_testing.h"

namespace {

int lso = 0;

tev_cardinal language() {
  static tev_cardinal id = tev_RegisterLanguage("gc-process-test");
  return id;
}

tev_Class collectible() {
  static tev_Class type = [] {
    tev_Error err = TEV_INIT_NO_ERR;
    tev_AcquireMutex(tev_otmu);
    tev_Class t = tev_DefineObjectType("g.Kept", nullptr, "tev:gc-kept", nullptr, false, true,
                                       nullptr, 0, 0, nullptr, &err);
    tev_ReleaseMutex(tev_otmu);
    return t;
  }();
  return type;
}

void write_line(int fd, const std::string& text) {
  const std::string line = text + "\n";
  if (write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) _exit(3);
}

// The next line from fd, or "<timeout>" after five seconds.
std::string read_line(int fd) {
  return tevt::read_line(fd, std::chrono::seconds(5));
}

// A true server with a TCP port whose connections the main loop serves.
struct Serving {
  std::string id;  // the server keeps it
  tev_Server server = nullptr;
  tev_Port port = nullptr;
  tevt::PortServing serving;

  explicit Serving(const std::string& name) {
    id = name + "-" + std::to_string(getpid());
    server = tev_CreateTrueServer(id.data(), nullptr, language());
    tev_Error err = TEV_INIT_NO_ERR;
    char rm[] = "sunrpcrm", tcp[] = "tcp_127.0.0.1_0";
    char* tinfo[] = {rm, tcp, nullptr};
    port = tev_CreatePort(server, "sunrpc", tinfo, nullptr, &err);
    serving.serve(port);
  }
  // The serving code owns the connections it accepted.
  ~Serving() {
    serving.end();
    tev_DestroyPort(port);
  }
};

// ---- the owner process

int owner_out = -1;
tev_Object kept = nullptr;

void note(tev_Object object, int very_interested) {
  if (object == kept) write_line(owner_out, very_interested ? "kept" : "released");
}

// Commands move the owner's clock: 's' past a client sweep, 'w' past the object's window.
void command(int fd, void*) {
  char c = 0;
  if (read(fd, &c, 1) != 1) _exit(0);
  _tev_test_AdvanceClock((c == 's' ? 301 : 1201) * 1000LL);
}

[[noreturn]] void run_owner(int out, int commands) {
  owner_out = out;
  Serving owner("gc-owner");
  tev_SetNoter(note, language());
  tev_EnterServer(owner.server, collectible());
  kept = tev_FindOrCreateTrueObject("kept", owner.server, collectible(), &lso);
  write_line(out, tev_SBHOfObject(kept));
  tev_ExitServer(owner.server, collectible());
  tev_RegisterInputSource(commands, command, nullptr);
  int stop = 0;
  tev_RunMainLoop(&stop);
  _exit(0);
}

struct Owner {
  tevt::Pipe commands;
  tevt::Child child{[this](int answers) {
    commands.close_write_end();
    run_owner(answers, commands.read_end());
  }};
  int out = child.out();
  std::string handle = read_line(out);

  Owner() { commands.close_read_end(); }
  void send(char c) const { EXPECT_EQ(write(commands.write_end(), &c, 1), 1); }
};

// ---- the client: its own callback object, and a surrogate of the owner's object

struct ClientSide {
  Serving callbacks{"gc-client"};
  tev_Object surrogate = nullptr;

  explicit ClientSide(const std::string& handle) {
    tev_Class type = tev_GetGcCallbackClass();
    tev_EnterServer(callbacks.server, type);
    tev_SetGcClient(tev_FindOrCreateTrueObject("callback", callbacks.server, type, &lso));
    tev_ExitServer(callbacks.server, type);
    tev_Error err = TEV_INIT_NO_ERR;
    surrogate = tev_ObjectOfSBH(handle.c_str(), collectible(), &err);
    if (!surrogate) return;
    tev_RegisterLanguageSpecificObject(surrogate, &lso, language());
    tev_ExitServer(tev_ServerOfObject(surrogate), collectible());
  }
};

TEST(GcProcesses, AnObjectLivesWhileAClientHoldsItAndGoesAfterTheClientLetsGo) {
  Owner owner;
  ASSERT_EQ(owner.handle.rfind("tev:", 0), 0u) << owner.handle;
  // Taking the surrogate and giving it a language object registers the client's interest.
  ClientSide client(owner.handle);
  ASSERT_NE(client.surrogate, nullptr);
  EXPECT_EQ(read_line(owner.out), "kept");
  owner.send('w');  // held by the client, the object outlives its window
  owner.send('s');  // and the client answers its ping

  // An explicit registration on top changes nothing.
  tev_Error err = _tev_RegisterGCInterest(client.surrogate);
  ASSERT_FALSE(TEV_ERRNOK(err)) << err.type;

  // A hold outlives the language object; dropping the last hold withdraws the interest and the
  // surrogate goes.
  tev_Server server = tev_ServerOfObject(client.surrogate);
  tev_EnterServer(server, collectible());
  ASSERT_FALSE(TEV_ERRNOK(tev_DeltaHolds(client.surrogate, 1)));
  tev_SetLSO(client.surrogate, collectible(), nullptr, language());
  ASSERT_FALSE(TEV_ERRNOK(tev_DeltaHolds(client.surrogate, -1)));
  tev_ExitServer(server, collectible());
  EXPECT_EQ(tev_NumObjsInServer(server), 0u);

  owner.send('w');
  EXPECT_EQ(read_line(owner.out), "released");
}

TEST(GcProcesses, AKilledClientIsFoundByItsSweepAndItsObjectGoes) {
  Owner owner;
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t client = fork();
  if (client == 0) {
    ClientSide side(owner.handle);
    write_line(ready[1], side.surrogate ? "registered" : "failed");
    int stop = 0;
    tev_RunMainLoop(&stop);
    _exit(0);
  }
  close(ready[1]);
  EXPECT_EQ(read_line(ready[0]), "registered");
  close(ready[0]);
  EXPECT_EQ(read_line(owner.out), "kept");
  kill(client, SIGKILL);
  waitpid(client, nullptr, 0);

  owner.send('s');  // the sweep's ping finds no one, and the window starts
  owner.send('w');
  EXPECT_EQ(read_line(owner.out), "released");
}

TEST(GcProcesses, ACollectibleCallbackObjectIsRefused) {
  // A callback type that is itself collectible, known to both processes.
  static tev_Class collectible_callback = [] {
    tev_Error err = TEV_INIT_NO_ERR;
    tev_string supertypes[] = {const_cast<char*>(tev_GetGcCallbackClass()->cl_uniqueId)};
    tev_AcquireMutex(tev_otmu);
    tev_Class t = tev_DefineObjectType("g.CollectibleCallback", nullptr, "tev:gc-bad-callback",
                                       nullptr, false, true, nullptr, 0, 1, supertypes, &err);
    tev_ReleaseMutex(tev_otmu);
    return t;
  }();
  ASSERT_NE(collectible_callback, nullptr);
  Owner owner;
  Serving callbacks("gc-bad-client");
  tev_EnterServer(callbacks.server, collectible_callback);
  tev_SetGcClient(
      tev_FindOrCreateTrueObject("callback", callbacks.server, collectible_callback, &lso));
  tev_ExitServer(callbacks.server, collectible_callback);
  tev_Error err = TEV_INIT_NO_ERR;
  tev_Object surrogate = tev_ObjectOfSBH(owner.handle.c_str(), collectible(), &err);
  ASSERT_NE(surrogate, nullptr);
  // The registration that the language object starts fails; the surrogate stays, unregistered.
  tev_RegisterLanguageSpecificObject(surrogate, &lso, language());
  tev_ExitServer(tev_ServerOfObject(surrogate), collectible());

  // The owner answers GarbageArguments, with no assertion and no hold.
  err = _tev_RegisterGCInterest(surrogate);
  EXPECT_EQ(err.type, tev_ErrorType_GcRegFailed);
  EXPECT_STREQ(err.members.GcRegFailed.what, "failure in client stub");
  tev_FreeErrp(&err);
  // Withdrawing is refused the same way.
  EXPECT_EQ(_tev_UnregisterGCInterest(surrogate).type, tev_ErrorType_GcRegFailed);
}

// A registration whose call cannot even begin, as the owner has gone, says so.
TEST(GcProcesses, ARegistrationWithTheOwnerGoneCannotBegin) {
  std::string handle;
  {
    Owner owner;
    handle = owner.handle;
  }
  ClientSide client(handle);
  ASSERT_NE(client.surrogate, nullptr);
  tev_Error err = _tev_RegisterGCInterest(client.surrogate);
  EXPECT_EQ(err.type, tev_ErrorType_GcRegFailed);
  EXPECT_STREQ(err.members.GcRegFailed.what, "BeginCall failed");
  tev_FreeErrp(&err);
}

}  // namespace
