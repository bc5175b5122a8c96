// Simple binding and references of C objects: publishing a true object, looking it up here and
// from another process, withdrawing it with its proof, and the IOR of an object.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "server_child.hh"
#include "tevchdrs.h"

namespace {

const std::string& directory() {
  static const std::string made = [] {
    char path[] = "/tmp/tev-c-binding-XXXXXX";
    EXPECT_NE(mkdtemp(path), nullptr);
    setenv("TEV_BINDING_DIRECTORY", path, 1);
    return std::string(path);
  }();
  return made;
}

struct Cleanup : testing::Environment {
  void TearDown() override { std::filesystem::remove_all(directory()); }
};
const testing::Environment* const cleanup = testing::AddGlobalTestEnvironment(new Cleanup);

size_t published_files() {
  size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(directory()))
    ++count;
  return count;
}

tev_Class kept_type() {
  static tev_Class type = [] {
    tev_Error err = TEV_INIT_NO_ERR;
    tev_AcquireMutex(tev_otmu);
    tev_Class t = tev_DefineObjectType("c.Kept", nullptr, "tev:c-kept", nullptr, tev_FALSE,
                                       tev_FALSE, nullptr, 0, 0, nullptr, &err);
    tev_ReleaseMutex(tev_otmu);
    return t;
  }();
  return type;
}

// The type's method block and vector as generated code lays them out, for true objects and
// for surrogates; it has no methods of its own.
_TEV_C_TypeVector kept_vector() {
  static struct { tev_Class c; } block{kept_type()};
  static _TEV_C_MethodBlock* entries[] = {reinterpret_cast<_TEV_C_MethodBlock*>(&block), nullptr};
  return entries;
}

tev_Server serving_server(const char* id) {
  char record_marking[] = "sunrpcrm", tcp[] = "tcp_127.0.0.1_0";
  char* tinfo[] = {record_marking, tcp, nullptr};
  return TEV_C_InitializeServer(id, nullptr, "sunrpc", tinfo, nullptr, tev_TRUE);
}

TEV_C_OBJECT new_kept(const char* sid, const char* ih) {
  directory();
  tev_Server server = serving_server(sid);
  return server ? _TEV_C_CreateTrueObject(kept_vector(), ih, server, nullptr, tev_FALSE) : nullptr;
}

TEST(Publishing, ATrueObjectIsFoundHereAndWithdrawnOnlyWithItsProof) {
  TEV_C_OBJECT object = new_kept("c-publisher", "here");
  ASSERT_NE(object, nullptr);
  char* proof = TEV_C_PublishObject(object);
  ASSERT_NE(proof, nullptr);
  EXPECT_EQ(published_files(), 1u);

  tev_boolean changed = tev_TRUE;
  EXPECT_EQ(TEV_C_ReLookupObject("c-publisher", "here", kept_type(), &changed), object);
  EXPECT_FALSE(changed);  // its own server is no news
  EXPECT_EQ(TEV_C_LookupObject("c-publisher", "elsewhere", kept_type()), nullptr);
  EXPECT_EQ(TEV_C_LookupObject("c-publisher", "here", tev_GetGcCallbackClass()), nullptr);

  EXPECT_FALSE(TEV_C_WithdrawObject(object, TEV_C_Strdup("not the proof")));
  EXPECT_EQ(TEV_C_LookupObject("c-publisher", "here", kept_type()), object);
  EXPECT_TRUE(TEV_C_WithdrawObject(object, proof));
  EXPECT_EQ(published_files(), 0u);
  EXPECT_EQ(TEV_C_LookupObject("c-publisher", "here", kept_type()), nullptr);
}

TEST(Publishing, ADestroyedObjectIsNeitherPublishedNorWithdrawn) {
  TEV_C_OBJECT object = new_kept("c-destroyer", "gone");
  ASSERT_NE(object, nullptr);
  char* proof = TEV_C_PublishObject(object);
  ASSERT_NE(proof, nullptr);
  TEV_C_DestroyObject(object);

  EXPECT_EQ(TEV_C_PublishObject(object), nullptr);
  EXPECT_FALSE(TEV_C_WithdrawObject(object, proof));
  CORBA_free(proof);  // still the caller's
  EXPECT_EQ(TEV_C_PublishObject(nullptr), nullptr);
  tev_free(object);  // a detached record is its holder's
}

// Servers that publish one object under a fixed pair, each in a process of its own. They are
// started by a launcher forked before this process knew any server, so that none inherits one.
class Publishers {
 public:
  Publishers() { close(commands_[0]); }
  Publishers(const Publishers&) = delete;
  Publishers& operator=(const Publishers&) = delete;
  ~Publishers() { close(commands_[1]); }

  bool ready() const { return made_; }

  // A new publisher, after the one before it is killed; answers what it said.
  std::string start() {
    if (write(commands_[1], "p", 1) != 1) return "";
    return crun_test::read_line(launcher_.out());
  }

 private:
  [[noreturn]] static void launch(int commands, int answers) {
    pid_t publisher = -1;
    char command = 0;
    while (read(commands, &command, 1) == 1) {
      if (publisher > 0) {
        kill(publisher, SIGKILL);
        waitpid(publisher, nullptr, 0);
      }
      publisher = fork();
      if (publisher == 0) publish(answers);
    }
    if (publisher > 0) kill(publisher, SIGKILL);
    _exit(0);
  }

  [[noreturn]] static void publish(int answers) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    TEV_C_OBJECT object = new_kept("c-mover", "moving");
    const char* said = object && TEV_C_PublishObject(object) ? "published\n" : "failed\n";
    if (write(answers, said, std::strlen(said)) < 0) _exit(2);
    TEV_C_Run();
    _exit(0);
  }

  int commands_[2] = {-1, -1};
  bool made_ = (directory(), pipe(commands_) == 0);  // before the launcher, which reads them
  crun_test::Child launcher_{[this](int answers) {
    close(commands_[1]);
    launch(commands_[0], answers);
  }};
};

TEST(Publishing, AClientFindsAPublishedObjectAndReachesItAgainAfterItsServerMoves) {
  Publishers publishers;
  ASSERT_TRUE(publishers.ready());
  _TEV_C_RegisterSurrogateCType(kept_type(), kept_vector());
  TEV_C_ENVIRONMENT env{};
  tev_boolean changed = tev_FALSE;

  ASSERT_EQ(publishers.start(), "published");
  TEV_C_OBJECT object = TEV_C_ReLookupObject("c-mover", "moving", kept_type(), &changed);
  ASSERT_NE(object, nullptr);
  EXPECT_TRUE(changed);  // the server was new here
  EXPECT_EQ(object->data, nullptr);
  EXPECT_EQ(TEV_C_ClassRecordOfInstance(object), kept_type());
  EXPECT_EQ(TEV_C_LookupObject("c-mover", "moving", kept_type()), object);
  TEV_C_PingObject(object, &env);
  EXPECT_TRUE(TEV_C_SUCCESSFUL(&env));

  ASSERT_EQ(publishers.start(), "published");
  TEV_C_OBJECT moved = nullptr;
  // The known contact may fail its ping first; the lookup after that takes the file's new one.
  for (int tries = 0; tries < 2 && !moved; ++tries)
    moved = TEV_C_ReLookupObject("c-mover", "moving", kept_type(), &changed);
  ASSERT_NE(moved, nullptr);
  EXPECT_TRUE(changed);
  TEV_C_PingObject(moved, &env);
  EXPECT_TRUE(TEV_C_SUCCESSFUL(&env));
}

tev_cardinal minor_of(TEV_C_ENVIRONMENT& env) {
  auto* value = static_cast<TEV_C_SystemExceptionValue*>(env.ptr);
  const tev_cardinal minor = value ? value->minor : ~0u;
  CORBA_exception_free(&env);
  return minor;
}

TEST(References, AnObjectGivesItsIorAndTheOrbACopyThatLeadsBackToIt) {
  TEV_C_OBJECT object = new_kept("c-referred", "named");
  ASSERT_NE(object, nullptr);
  char* ior = TEV_C_IOROfObject(object);
  ASSERT_NE(ior, nullptr);
  EXPECT_EQ(std::string(ior).rfind("IOR:", 0), 0u) << ior;

  TEV_C_ENVIRONMENT env{};
  env._major = TEV_C_USER_EXCEPTION;
  char* text = CORBA_ORB_object_to_string(TEV_C_ORB, object, &env);
  EXPECT_TRUE(TEV_C_SUCCESSFUL(&env));
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, ior);
  EXPECT_NE(text, ior);
  EXPECT_EQ(CORBA_ORB_string_to_object(TEV_C_ORB, text, &env), object);
  CORBA_free(text);
  CORBA_free(ior);

  int other = 0;
  EXPECT_EQ(CORBA_ORB_object_to_string(reinterpret_cast<CORBA_ORB>(&other), object, &env), nullptr);
  EXPECT_EQ(env.returnCode, ex_CORBA_INV_OBJREF);
  EXPECT_EQ(minor_of(env), 0u);

  // A destroyed object names nothing: an empty IOR, which the ORB does not hand out.
  TEV_C_DestroyObject(object);
  ior = TEV_C_IOROfObject(object);
  ASSERT_NE(ior, nullptr);
  EXPECT_STREQ(ior, "");
  CORBA_free(ior);
  EXPECT_EQ(CORBA_ORB_object_to_string(TEV_C_ORB, object, &env), nullptr);
  EXPECT_EQ(env.returnCode, ex_CORBA_INV_OBJREF);
  EXPECT_EQ(minor_of(env), 0u);
  tev_free(object);  // a detached record is its holder's
}

TEST(References, AnObjectWithoutABindingHandleHasNoIor) {
  tev_Server server =
      TEV_C_InitializeServer("c-portless", nullptr, nullptr, nullptr, nullptr, tev_FALSE);
  ASSERT_NE(server, nullptr);
  TEV_C_OBJECT object =
      _TEV_C_CreateTrueObject(kept_vector(), "hidden", server, nullptr, tev_FALSE);
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(TEV_C_IOROfObject(object), nullptr);
  TEV_C_ENVIRONMENT env{};
  EXPECT_EQ(CORBA_ORB_object_to_string(TEV_C_ORB, object, &env), nullptr);
  EXPECT_EQ(env.returnCode, ex_CORBA_INV_OBJREF);
  CORBA_exception_free(&env);
}

}  // namespace
