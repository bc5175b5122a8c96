// The C++ runtime inside one process: surrogate creators, true objects and their handles,
// object tables, the first error of a call, and the choice of threads or a loop of one's own.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "calc.hh"
#include "captured_output.hh"

namespace {

// The process's default server, with a TCP port so that its objects have binding handles.
tevServer* default_server(tevObjectTable* table = nullptr) {
  static tevServer* server = nullptr;
  if (!server) {
    calc__Initialize();
    server = new tevServer(nullptr, table);
    EXPECT_TRUE(server->AddPort(nullptr, nullptr, tev_TRUE));
    tev::SetDefaultServer(server);
  }
  return server;
}

std::string handle_of(tevObject& object) {
  tev_KernelObject kernel = object.TEVGetRPCObject();
  if (!kernel) return {};
  std::string handle = tev_IhOfObject(kernel);
  tev::ExitServer(tev::GetObjectServer(kernel), object.TEVInstanceClassRecord);
  return handle;
}

tevObject first_made, second_made;

TEST(Surrogates, TheFirstCreatorRegisteredForAClassStays) {
  _tev_Class_s type{}, unknown{};
  tevObject::RegisterSurrogateCreator(&type, [](tev_KernelObject) { return &first_made; });
  tevObject::RegisterSurrogateCreator(&type, [](tev_KernelObject) { return &second_made; });
  EXPECT_EQ(tevObject::CreateFromRegistry(&type, nullptr), &first_made);
  EXPECT_EQ(tevObject::CreateFromRegistry(&unknown, nullptr), nullptr);
}

TEST(TrueObjects, ACastDownSeesTheObjectOnlyAsItsOwnTypes) {
  calc__Initialize();
  tevObject plain;
  EXPECT_EQ(plain.TEVCastDown(nullptr), &plain);
  EXPECT_EQ(plain.TEVCastDown(calc_T_Memo::TEVClassRecord), nullptr);

  calc_T_Adder adder;
  EXPECT_EQ(adder.TEVCastDown(calc_T_Base::TEVClassRecord), static_cast<calc_T_Base*>(&adder));
  EXPECT_EQ(adder.TEVCastDown(calc_T_Memo::TEVClassRecord), nullptr);
  EXPECT_STREQ(adder.TEVClassName(), "calc.Adder");
  EXPECT_EQ(plain.TEVClassName(), nullptr);
}

TEST(TrueObjects, ObjectsWithoutAHandleAreNumberedFromTwoAsTheyAreFirstSent) {
  default_server();
  calc_T_Memo first, second, named;
  named.TEVInstanceHandle = strdup("named");
  // Numbers go by the order of first use, not of construction; "1" is the collector's.
  EXPECT_EQ(handle_of(second), "2");
  EXPECT_EQ(handle_of(named), "named");
  EXPECT_EQ(handle_of(first), "3");
  EXPECT_EQ(handle_of(second), "2");
  EXPECT_STREQ(first.TEVInstanceHandle, "3");

  const char* sbh = first.TEVStringBindingHandle();
  ASSERT_NE(sbh, nullptr);
  EXPECT_NE(std::strstr(sbh, "/3;"), nullptr) << sbh;
  EXPECT_EQ(tev::SBHToObject(const_cast<char*>(sbh), calc_T_Memo::TEVClassRecord),
            static_cast<void*>(&first));
}

// One process has one garbage-collection callback object, whichever runtime made it first.
TEST(GcCallbacks, TheCxxRuntimesCallbackObjectIsTheProcesssWhenItComesFirst) {
  default_server();
  tev_Object callback = tev_GetGcClient();
  ASSERT_NE(callback, nullptr);
  EXPECT_EQ(tev_ClassOfObject(callback), tev_GetGcCallbackClass());
  EXPECT_STREQ(tev_IhOfObject(callback), "1");
  tev_EnterServer(tev_ServerOfObject(callback), tev_GetGcCallbackClass());
  tevObject* own = tev::GetLanguageSpecificObject(callback);
  tev_ExitServer(tev_ServerOfObject(callback), tev_GetGcCallbackClass());
  ASSERT_NE(own, nullptr);
  EXPECT_NE(own->TEVCastDown(tevGCCallback::TEVClassRecord), nullptr);
}

TEST(GcCallbacks, AnotherRuntimesCallbackObjectStaysWhenItCameFirst) {
  // What the C runtime does when it is first: a server of its own language and a true object
  // of the callback class, registered with the kernel.
  static const tev_cardinal other_language = tev_RegisterLanguage("another");
  static char id[] = "another-runtime-collector";
  tev_Server other = tev_CreateTrueServer(id, nullptr, other_language);
  ASSERT_NE(other, nullptr);
  tev_Class type = tev_GetGcCallbackClass();
  static int language_object;
  tev_EnterServer(other, type);
  tev_Object callback = tev_FindOrCreateTrueObject("1", other, type, &language_object);
  ASSERT_NE(callback, nullptr);
  tev_SetGcClient(callback);
  tev_ExitServer(other, type);

  default_server();
  EXPECT_EQ(tev_GetGcClient(), callback);
  calc_T_Memo memo;
  // The handle counter is not spent on a callback object of this runtime's own.
  EXPECT_EQ(handle_of(memo), "2");
}

// A binding directory of this test's own; the kernel reads the variable at its first use.
std::filesystem::path binding_directory() {
  static const std::filesystem::path made = [] {
    char pattern[] = "/tmp/tev-binding-XXXXXX";
    const char* dir = mkdtemp(pattern);
    EXPECT_NE(dir, nullptr);
    setenv("TEV_BINDING_DIRECTORY", dir, 1);
    return std::filesystem::path(dir);
  }();
  return made;
}

size_t binding_files() {
  size_t count = 0;
  for ([[maybe_unused]] const auto& entry :
       std::filesystem::directory_iterator(binding_directory())) {
    ++count;
  }
  return count;
}

TEST(Binding, APublishedObjectIsFoundAsItsOwnTypesUntilItIsWithdrawnOrGone) {
  binding_directory();
  tev_Server server = default_server()->KernelServer();
  const std::string sid = tev_IDOfServer(server);
  calc_T_Memo unpublished;
  EXPECT_FALSE(unpublished.TEVWithdraw());
  {
    calc_T_Memo memo;
    memo.TEVInstanceHandle = strdup("kept");
    ASSERT_TRUE(memo.TEVPublish());
    ASSERT_NE(memo.TEVPublishProof, nullptr);
    EXPECT_EQ(binding_files(), 1u);
    EXPECT_EQ(tevObject::Lookup(sid.c_str(), "kept", calc_T_Memo::TEVClassRecord),
              static_cast<void*>(&memo));
    // Another type than its own, or another handle, finds nothing.
    EXPECT_EQ(tevObject::Lookup(sid.c_str(), "kept", calc_T_Adder::TEVClassRecord), nullptr);
    EXPECT_EQ(tevObject::Lookup(sid.c_str(), "other", calc_T_Memo::TEVClassRecord), nullptr);

    EXPECT_TRUE(memo.TEVWithdraw());
    EXPECT_EQ(memo.TEVPublishProof, nullptr);
    EXPECT_EQ(binding_files(), 0u);
    EXPECT_EQ(tevObject::Lookup(sid.c_str(), "kept", calc_T_Memo::TEVClassRecord), nullptr);
    EXPECT_FALSE(memo.TEVWithdraw());
    // Published again, it is withdrawn when it goes.
    ASSERT_TRUE(memo.TEVPublish());
    EXPECT_EQ(binding_files(), 1u);
  }
  EXPECT_EQ(binding_files(), 0u);
  std::filesystem::remove_all(binding_directory());
}

// Makes a memo for every handle asked for, and keeps them.
class MemoTable final : public tevObjectTable {
 public:
  std::vector<std::string> asked;
  std::vector<calc_T_Memo*> made;

  tevObject* ObjectOfInstanceHandle(char* ih) override {
    asked.emplace_back(ih);
    if (std::strcmp(ih, "none") == 0) return nullptr;
    auto* memo = new calc_T_Memo;
    memo->TEVInstanceHandle = strdup(ih);
    made.push_back(memo);
    return memo;
  }
};

TEST(ObjectTables, AHandleTheServerDoesNotKnowIsMadeByItsTable) {
  auto* table = new MemoTable;
  default_server(table);
  calc_T_Memo known;
  std::string sbh = known.TEVStringBindingHandle();
  std::string ih = "/";
  ih += known.TEVInstanceHandle;
  ih += ';';
  auto with_handle = [&](const char* other) {
    const size_t at = sbh.find(ih);
    std::string text = sbh.substr(0, at);
    text += '/';
    text += other;
    text += ';';
    text += sbh.substr(at + ih.size());
    return tev::SBHToObject(text.data(), calc_T_Memo::TEVClassRecord);
  };

  void* made = with_handle("77");
  ASSERT_EQ(table->made.size(), 1u);
  EXPECT_EQ(made, static_cast<void*>(table->made[0]));
  EXPECT_EQ(with_handle("77"), made);  // known from now on
  EXPECT_EQ(with_handle("none"), nullptr);
  EXPECT_EQ(table->asked, (std::vector<std::string>{"77", "none"}));
}

TEST(CallErrors, TheFirstFailureOfACallStaysAndStopsEveryLaterStep) {
  calc__Initialize();
  tevtest::capture_diagnostics();
  tevCall_s call[1];
  std::memset(call, 0, sizeof call);  // no connection: every marshalling step fails

  EXPECT_FALSE(tev::OutputInteger(call, 5));
  ASSERT_EQ(call->err.type, tev_ErrorType_bad_param);
  EXPECT_EQ(call->err.members.bad_param.minor, 0u);
  const tev_Error first = call->err;
  const std::string warning = tevtest::captured_output();
  EXPECT_EQ(warning.rfind("TEV warning: error bad_param from ", 0), 0u) << warning;
  EXPECT_EQ(warning.find('\n'), warning.size() - 1) << warning;

  tev_Integer value = 77;
  tev_Cardinal count = 99;
  EXPECT_FALSE(tev::OutputCardinal(call, 6));
  EXPECT_EQ(tev::InputInteger(call, &value), 0);
  EXPECT_EQ(value, 0);  // a value that did not arrive is never left for the caller
  EXPECT_EQ(tev::InputSequence(call, &count, 0), 0u);
  EXPECT_EQ(count, 0u);  // a loop over the elements ends at once
  EXPECT_EQ(tev::InputString(call, nullptr, nullptr, 0), nullptr);
  EXPECT_EQ(tev::SizeOfString(call, "abc", 3, 0), 0u);
  EXPECT_EQ(call->err.line, first.line);
  EXPECT_STREQ(call->err.file, first.file);
  EXPECT_EQ(tevtest::captured_output(), warning);  // one report for one failure
}

TEST(CallErrors, AnObjectThatCannotBeNamedDoesNotTravelAsNil) {
  tevCall_s call[1];
  std::memset(call, 0, sizeof call);
  tevObject homeless;  // no server: it has no kernel object
  EXPECT_FALSE(tevObject::OutputObject(call, &homeless, calc_T_Memo::TEVClassRecord));
  EXPECT_EQ(call->err.type, tev_ErrorType_inv_objref);
}

TEST(Threads, TheSwitchToThreadsIsMadeOnceAndOnlyBeforeAnyServer) {
  auto fork3 = [](void (*proc)(void*), void* argument, tev_Error*) {
    std::thread(proc, argument).detach();
  };
  EXPECT_TRUE(tevServer::StartThreading(tev_InitializeOSThreading, fork3));
  EXPECT_FALSE(tevServer::SetFork([](void (*proc)(void*), void* argument) { proc(argument); }));
  // Servers now get listener threads; the process's collector server among them.
  calc__Initialize();
  static tevServer* server =
      new tevServer(nullptr, nullptr);  // servers live as long as the process
  EXPECT_NE(server->KernelServer(), nullptr);
}

TEST(Threads, AServerThatExistsAlreadyKeepsTheRuntimeSingleThreaded) {
  default_server();
  auto fork3 = [](void (*)(void*), void*, tev_Error*) { ADD_FAILURE() << "a thread started"; };
  EXPECT_FALSE(tevServer::StartThreading(tev_InitializeOSThreading, fork3));
}

// An application's loop that only records what the kernel asks of it.
class RecordingLoop final : public tevMainLoop {
 public:
  int inputs = 0, alarms = 0, runs = 0;
  void Run(int* stop) override {
    ++runs;
    *stop = 1;
  }
  void Exit(int* stop) override { *stop = 1; }
  tev_Boolean RegisterInputHandler(int, tev_IOHandler, void*) override {
    ++inputs;
    return tev_TRUE;
  }
  tev_Boolean UnregisterInputHandler(int) override { return tev_TRUE; }
  tev_Boolean RegisterOutputHandler(int, tev_IOHandler, void*) override { return tev_TRUE; }
  tev_Boolean UnregisterOutputHandler(int) override { return tev_TRUE; }
  tev_Alarm CreateAlarm() override {
    ++alarms;
    return reinterpret_cast<tev_Alarm>(static_cast<uintptr_t>(alarms));
  }
  void SetAlarm(tev_Alarm, tev_FineTime, tev_AlarmProc, void*) override {}
  void UnsetAlarm(tev_Alarm) override {}
};

TEST(MainLoops, AnApplicationsLoopServesTheKernel) {
  static RecordingLoop loop;
  tevServer::tevSetMainLoop(&loop);
  EXPECT_EQ(loop.alarms, 5);  // the kernel's own alarms
  default_server();
  EXPECT_GE(loop.inputs, 1);  // the server's TCP port, through the loop
  int stop = 0;
  tevServer::Stoppable_Run(&stop);
  EXPECT_EQ(loop.runs, 1);
}

}  // namespace
