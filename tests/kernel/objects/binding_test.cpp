// Simple binding: publishing, withdrawing and looking up objects through files in a binding
// directory of the test's own.

#include <gtest/gtest.h>

#include <grp.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "../support/captured_output.hh"
#include "serving.hh"
#include "tevkern.h"

namespace {

std::string directory() {
  static const std::string made = [] {
    char path[] = "/tmp/tev-binding-XXXXXX";
    EXPECT_NE(mkdtemp(path), nullptr);
    setenv("TEV_BINDING_DIRECTORY", path, 1);
    return std::string(path);
  }();
  return made;
}

std::string file_of(const std::string& sid, const std::string& ih) {
  std::string bytes = sid;
  bytes.push_back('\0');
  bytes += ih;
  char name[16];
  std::snprintf(name, sizeof name, "%8.8x", _tev_CRC32(bytes.data(), bytes.size()));
  return directory() + "/" + name;
}

std::string contents(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// Runs check as a user to whom file modes apply. The superuser may write any file, so as root
// the check runs in a child that drops to the unprivileged user and group 65534, to whom the
// binding directory is handed; the child answers through its exit status.
template <typename Check>
bool as_unprivileged(Check check) {
  if (geteuid() != 0) return check();
  constexpr uid_t nobody = 65534;
  if (chown(directory().c_str(), nobody, nobody) != 0) return false;
  const pid_t pid = fork();
  if (pid == 0) {
    const bool dropped = setgroups(0, nullptr) == 0 && setgid(nobody) == 0 && setuid(nobody) == 0;
    _exit(dropped && check() ? 0 : 1);
  }
  int status = 0;
  return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

tev_Class thing() {
  static tev_Class type = [] {
    tev_Error err = TEV_INIT_NO_ERR;
    tev_AcquireMutex(tev_otmu);
    tev_Class t = tev_DefineObjectType("b.Thing", nullptr, "tev:binding-thing", nullptr, false,
                                       false, nullptr, 0, 0, nullptr, &err);
    tev_ReleaseMutex(tev_otmu);
    return t;
  }();
  return type;
}

int lso = 0;

// A true server with a network port (when asked) and its object ih.
struct Published {
  tev_Server server = nullptr;
  tev_Port port = nullptr;
  tev_Object object = nullptr;
  std::string sid, ih;

  Published(const char* server_id, std::string instance, bool with_port = true)
      : sid(server_id), ih(std::move(instance)) {
    directory();
    static tev_cardinal language = tev_RegisterLanguage("binding-test");
    server = tev_CreateTrueServer(const_cast<char*>(server_id), nullptr, language);
    if (with_port) {
      tev_Error err = TEV_INIT_NO_ERR;
      char rm[] = "sunrpcrm", tcp[] = "tcp_127.0.0.1_0";
      char* tinfo[] = {rm, tcp, nullptr};
      port = tev_CreatePort(server, "sunrpc", tinfo, nullptr, &err);
      EXPECT_NE(port, nullptr);
    }
    tev_EnterServer(server, thing());
    object = tev_FindOrCreateTrueObject(ih.c_str(), server, thing(), &lso);
    tev_ExitServer(server, thing());
  }
  ~Published() {
    if (port) tev_DestroyPort(port);
  }

  char* publish() {
    tev_EnterServer(server, thing());
    return tev_PublishObject(object);
  }
  bool withdraw(const char* proof) {
    tev_EnterServer(server, thing());
    return tev_WithdrawObject(object, proof ? strdup(proof) : nullptr);
  }
  std::string handle() {
    tev_EnterServer(server, thing());
    std::string text = tev_SBHOfObject(object);
    tev_ExitServer(server, thing());
    return text;
  }
};

// Removes the binding directory when the tests end.
struct Cleanup : testing::Environment {
  void TearDown() override { std::filesystem::remove_all(directory()); }
};
const testing::Environment* const cleanup = testing::AddGlobalTestEnvironment(new Cleanup);

TEST(Binding, PublishWritesTheProofAndHandleThatOnlyTheProofWithdraws) {
  tevtest::capture_diagnostics();
  tev_SetDebugLevel(0x200000);  // BINDING
  Published p("s", "i");
  const std::string file = file_of("s", "i");
  EXPECT_NE(file, file_of("i", "s"));
  char* proof = p.publish();
  ASSERT_NE(proof, nullptr);
  EXPECT_EQ(contents(file), std::string(proof) + "\n" + p.handle() + "\n");
  struct stat st;
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_NE(tevtest::captured_output().find("Published \"s\" \"i\" on " + file), std::string::npos);
  // The proof authorises a withdrawal: no trace shows it.
  EXPECT_EQ(tevtest::captured_output().find(proof), std::string::npos);

  const std::string whole = proof;
  for (const std::string& wrong : {std::string(), whole.substr(0, whole.size() - 1), whole + "x"}) {
    EXPECT_FALSE(p.withdraw(wrong.c_str())) << wrong;
    EXPECT_TRUE(exists(file));
  }
  EXPECT_FALSE(p.withdraw(nullptr));
  EXPECT_EQ(tevtest::captured_output().find(proof), std::string::npos);

  // Publishing again replaces the file, and the old proof no longer withdraws it.
  char* second = p.publish();
  ASSERT_NE(second, nullptr);
  EXPECT_FALSE(p.withdraw(proof));
  EXPECT_TRUE(p.withdraw(second));
  EXPECT_FALSE(exists(file));
  tev_free(proof);
  tev_free(second);
}

TEST(Binding, PublishRefusesWhatItCannotWriteOrAReaderCouldNotTakeBack) {
  Published unexported("no-port", "x", false);
  EXPECT_EQ(unexported.publish(), nullptr);
  EXPECT_FALSE(exists(file_of("no-port", "x")));

  Published long_handle("long", std::string(1000, 'h'));
  EXPECT_EQ(long_handle.publish(), nullptr);
  EXPECT_FALSE(exists(file_of("long", std::string(1000, 'h'))));

  // A link at the file's name is replaced, and what it points to is left alone.
  Published linked("linked", "y");
  const std::string victim = directory() + "/victim";
  std::ofstream(victim) << "keep\n";
  ASSERT_EQ(symlink(victim.c_str(), file_of("linked", "y").c_str()), 0);
  char* proof = linked.publish();
  ASSERT_NE(proof, nullptr);
  EXPECT_EQ(contents(victim), "keep\n");
  struct stat st;
  ASSERT_EQ(lstat(file_of("linked", "y").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  tev_free(proof);

  // An existing file that we may not write is refused, though the directory would let us
  // replace it.
  Published theirs("theirs", "z");
  const std::string file = file_of("theirs", "z");
  EXPECT_TRUE(as_unprivileged([&] {
    std::ofstream(file) << "other\nproof\n";
    return chmod(file.c_str(), 0400) == 0 && theirs.publish() == nullptr;
  }));
  EXPECT_EQ(contents(file), "other\nproof\n");
}

TEST(Binding, LookupFindsAPublishedTrueObjectAndNothingForBadOrForeignFiles) {
  Published p("look", "up");
  char* proof = p.publish();
  ASSERT_NE(proof, nullptr);
  tev_Object found = nullptr;
  EXPECT_FALSE(tev_ReLookupObject("look", "up", thing(), &found));
  ASSERT_EQ(found, p.object);
  tev_ExitServer(p.server, thing());  // handed out entered
  tev_free(proof);

  EXPECT_EQ(tev_LookupObject("nobody", "here", thing()), nullptr);

  // One line only; then a handle that names another pair under this pair's name, as two pairs
  // whose names share a CRC would.
  Published other("other", "obj");
  for (const std::string& text : {std::string("proof-only\n"), "proof\n" + other.handle() + "\n"}) {
    std::ofstream(file_of("look", "up"), std::ios::trunc) << text;
    EXPECT_EQ(tev_LookupObject("look", "up", thing()), nullptr) << text;
  }
}

// A server in a process of its own that publishes its object and serves its port.
struct ChildServer {
  pid_t pid = -1;

  int ready = -1, go = -1;

  // Forked before the test looks anything up, so that the child knows only its own server; it
  // starts when told.
  ChildServer() {
    int r[2], g[2];
    EXPECT_EQ(pipe(r), 0);
    EXPECT_EQ(pipe(g), 0);
    pid = fork();
    if (pid == 0) {
      close(r[0]);
      close(g[1]);
      char start = 0;
      if (read(g[0], &start, 1) != 1) _exit(0);
      Published p("restartable", "obj");
      static tevt::PortServing serving;
      serving.serve(p.port);
      char* proof = p.publish();
      const char answer = proof ? 'y' : 'n';
      if (write(r[1], &answer, 1) != 1) _exit(2);
      int stop = 0;
      tev_RunMainLoop(&stop);
      _exit(0);
    }
    close(r[1]);
    close(g[0]);
    ready = r[0];
    go = g[1];
  }
  void start() const {
    const char c = 'g';
    EXPECT_EQ(write(go, &c, 1), 1);
    char answer = 0;
    EXPECT_EQ(read(ready, &answer, 1), 1);
    EXPECT_EQ(answer, 'y');
  }
  ~ChildServer() { kill(); }
  void kill() {
    if (pid <= 0) return;
    ::kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
    close(ready);
    close(go);
  }
};

tev_Object lookup_remote(bool* changed) {
  tev_Object object = nullptr;
  *changed = tev_ReLookupObject("restartable", "obj", thing(), &object);
  if (object) tev_ExitServer(tev_ServerOfObject(object), thing());
  return object;
}

TEST(Binding, ALookupReachesAServerThatRestartedOnAnotherPort) {
  directory();
  bool changed = false;
  ChildServer first, second;
  first.start();
  tev_Object object = lookup_remote(&changed);
  ASSERT_NE(object, nullptr);
  EXPECT_FALSE(tev_TrueInstanceP(object));
  EXPECT_TRUE(changed);  // the server was new here

  tev_Server before = tev_ServerOfObject(object);
  first.kill();
  second.start();
  // The known contact fails its ping, and its server, which has nothing else, is let go; the
  // lookup after that starts from the file's new contact.
  EXPECT_EQ(lookup_remote(&changed), nullptr);
  object = lookup_remote(&changed);
  ASSERT_NE(object, nullptr);
  EXPECT_TRUE(changed);
  EXPECT_NE(tev_ServerOfObject(object), before);  // the dead one was banked
}

}  // namespace
