// Calls from a C++ client to a C++ server in another process, over Sun RPC, record marking and
// TCP: results, user exceptions, asynchronous requests, arguments that fail to arrive, and a
// server that runs threads.

#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "calc.hh"
#include "child_process.hh"

namespace {

// The server's memos by name, made when a client first names one.
class Memos final : public tevObjectTable {
 public:
  std::map<std::string, calc_T_Memo*> made;

  calc_T_Memo* named(const char* name) {
    calc_T_Memo*& memo = made[name];
    if (!memo) {
      memo = new calc_T_Memo;
      memo->TEVInstanceHandle = strdup(name);
    }
    return memo;
  }
  tevObject* ObjectOfInstanceHandle(char* ih) override { return named(ih); }
};

class Adder final : public calc_T_Adder {
 public:
  explicit Adder(Memos* table) : memos(table) {}
  Memos* memos;
  int notes = 0;

  tev_Integer Add(calcStatus* status, tev_Integer a, tev_Integer b) override {
    status->returnCode = nullptr;
    return a + b;
  }
  void Fail(calcStatus* status, tev_Integer code) override {
    status->returnCode = calc_E_Oops;
    status->values.Oops_Value = code * 2;
  }
  void Note(calcStatus* status, tev_CString) override {
    status->returnCode = nullptr;
    ++notes;
  }
  // Answers the length of the text, or for "notes" 5 more than the notes seen so far.
  tev_Cardinal Measure(calcStatus* status, tev_CString text) override {
    status->returnCode = nullptr;
    if (std::strcmp(text, "notes") == 0) return static_cast<tev_Cardinal>(notes) + 5;
    return static_cast<tev_Cardinal>(std::strlen(text));
  }
  calc_T_Memo* Remember(calcStatus* status, tev_CString name) override {
    status->returnCode = nullptr;
    return memos->named(name);
  }
  tev_CString NameOf(calcStatus* status, calc_T_Memo* memo) override {
    status->returnCode = nullptr;
    return memo->TEVInstanceHandle;
  }
};

// An application's own loop over poll(2): sources in a table, alarms checked between passes.
class PollLoop final : public tevMainLoop {
 public:
  struct Source {
    tev_IOHandler handler;
    void* rock;
  };
  struct Alarm {
    bool set = false;
    tev_FineTime due{};
    tev_AlarmProc proc = nullptr;
    void* rock = nullptr;
  };
  std::map<int, Source> inputs, outputs;
  std::vector<std::unique_ptr<Alarm>> alarms;
  int passes = 0;

  void Run(int* stop) override {
    *stop = 0;
    while (!*stop) serve_once(stop);
  }
  void Exit(int* stop) override { *stop = 1; }
  tev_Boolean RegisterInputHandler(int fd, tev_IOHandler handler, void* rock) override {
    inputs[fd] = {handler, rock};
    return tev_TRUE;
  }
  tev_Boolean UnregisterInputHandler(int fd) override { return inputs.erase(fd) ? 1 : 0; }
  tev_Boolean RegisterOutputHandler(int fd, tev_IOHandler handler, void* rock) override {
    outputs[fd] = {handler, rock};
    return tev_TRUE;
  }
  tev_Boolean UnregisterOutputHandler(int fd) override { return outputs.erase(fd) ? 1 : 0; }
  tev_Alarm CreateAlarm() override {
    alarms.push_back(std::make_unique<Alarm>());
    return reinterpret_cast<tev_Alarm>(alarms.back().get());
  }
  void SetAlarm(tev_Alarm alarm, tev_FineTime due, tev_AlarmProc proc, void* rock) override {
    *reinterpret_cast<Alarm*>(alarm) = {true, due, proc, rock};
  }
  void UnsetAlarm(tev_Alarm alarm) override { reinterpret_cast<Alarm*>(alarm)->set = false; }

 private:
  void serve_once(int* stop) {
    ++passes;
    std::vector<pollfd> fds;
    for (auto& [fd, source] : inputs) fds.push_back({fd, POLLIN, 0});
    for (auto& [fd, source] : outputs) fds.push_back({fd, POLLOUT, 0});
    poll(fds.data(), fds.size(), 20);
    for (const pollfd& ready : fds) {
      if (*stop || !ready.revents) continue;
      auto& table = ready.events == POLLIN ? inputs : outputs;
      auto found = table.find(ready.fd);
      if (found != table.end()) found->second.handler(ready.fd, found->second.rock);
    }
    tev_FineTime now = tev_FineTime_Now();
    for (auto& alarm : alarms) {
      if (alarm->set && tev_FineTime_Cmp(alarm->due, now) <= 0) {
        alarm->set = false;
        alarm->proc(alarm->rock);
      }
    }
  }
};

void start_thread(void (*proc)(void*), void* argument, tev_Error*) {
  std::thread(proc, argument).detach();
}

// A C++ server in a child process: it writes its Adder's handle to the pipe and serves until
// it is ended.
struct ChildServer {
  // memo_only serves a memo and no Adder, and hands out the memo's handle.
  enum Mode { single_threaded, threaded, own_loop, memo_only };

  tevt::Child child;
  std::string handle;  // empty when the child gave none

  explicit ChildServer(Mode mode, const char* pinfo = calc_adder_pinfo)
      : child([mode, pinfo](int fd) {
          if (mode == threaded &&
              !tevServer::StartThreading(tev_InitializeOSThreading, start_thread))
            _exit(3);
          if (mode == own_loop) tevServer::tevSetMainLoop(new PollLoop);
          serve(fd, pinfo, mode);
        }),
        handle(tevt::read_line(child.out(), std::chrono::seconds(20), "")) {}

  [[noreturn]] static void serve(int fd, const char* pinfo, Mode mode) {
    calc__InitializeServer();
    auto* memos = new Memos;
    auto* server = new tevServer(nullptr, memos);
    char rm[] = "sunrpcrm", tcp[] = "tcp_127.0.0.1_0";
    char* tinfo[] = {rm, tcp, nullptr};
    if (!server->AddPort(pinfo, tinfo, tev_TRUE)) _exit(4);
    tev::SetDefaultServer(server);
    tevObject* served =
        mode == memo_only ? static_cast<tevObject*>(memos->named("m")) : new Adder(memos);
    const char* sbh = served->TEVStringBindingHandle();
    if (!sbh) _exit(5);
    const std::string line = std::string(sbh) + "\n";
    if (write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) _exit(2);
    tevServer::Run();
    _exit(0);
  }
};

// A raw request to Add with one argument of the two.
tev_ProtocolException add_with_one_argument(calc_T_Adder* adder) {
  tevCall_s call[1];
  tev_Method add = calc_T_Adder::TEVClassRecord->cl_methods;
  tev_ProtocolException pe = tev_ProtocolException_KernelError;
  if (tev::StartCall(call, adder->TEVGetKernelServer(), calc_T_Adder::TEVClassRecord, add) &&
      tev::StartRequest(call, 0) && tev::OutputInteger(call, 1) && tev::FinishRequest(call)) {
    tev_Cardinal code = 9;
    pe = tev::WaitForReply(call, &code);
  }
  tev::FinishCall(call);
  return pe;
}

void exercise(const std::string& sbh) {
  calc__Initialize();
  ASSERT_FALSE(sbh.empty());
  // Asked for as its supertype, the surrogate is still made for its own type.
  auto* base = static_cast<calc_T_Base*>(
      tev::SBHToObject(const_cast<char*>(sbh.c_str()), calc_T_Base::TEVClassRecord));
  ASSERT_NE(base, nullptr);
  auto* adder = static_cast<calc_T_Adder*>(base->TEVCastDown(calc_T_Adder::TEVClassRecord));
  ASSERT_NE(adder, nullptr);

  calcStatus status{};
  EXPECT_EQ(adder->Add(&status, 2, 40), 42);
  EXPECT_EQ(status.returnCode, nullptr);
  adder->Fail(&status, 21);
  EXPECT_EQ(status.returnCode, calc_E_Oops);
  EXPECT_EQ(status.values.Oops_Value, 42);
  EXPECT_EQ(adder->Measure(&status, const_cast<char*>("hello")), 5u);

  // The method never runs with arguments that failed to arrive.
  EXPECT_EQ(add_with_one_argument(adder), tev_ProtocolException_GarbageArguments);

  adder->Note(&status, const_cast<char*>("one"));
  adder->Note(&status, const_cast<char*>("two"));
  EXPECT_EQ(status.returnCode, nullptr);
  EXPECT_EQ(adder->Measure(&status, const_cast<char*>("notes")), 7u);
  EXPECT_EQ(adder->Add(&status, -5, 5), 0);
  EXPECT_EQ(status.returnCode, nullptr);
}

std::string name_of(calc_T_Adder* adder, calc_T_Memo* memo) {
  calcStatus status{};
  char* name = adder->NameOf(&status, memo);
  std::string text = name ? name : "(none)";
  std::free(name);
  return status.returnCode ? "(failed)" : text;
}

TEST(Calls, ReferencesTravelBothWaysAndATableMakesTheObjectsItIsAskedFor) {
  ChildServer child(ChildServer::single_threaded);
  calc__Initialize();
  auto* adder = static_cast<calc_T_Adder*>(
      tev::SBHToObject(const_cast<char*>(child.handle.c_str()), calc_T_Adder::TEVClassRecord));
  ASSERT_NE(adder, nullptr);
  calcStatus status{};
  calc_T_Memo* first = adder->Remember(&status, const_cast<char*>("first"));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(adder->Remember(&status, const_cast<char*>("first")), first);  // one surrogate
  EXPECT_EQ(name_of(adder, first), "first");

  // A handle of the server that names no object yet: its table makes one.
  std::string sbh = first->TEVStringBindingHandle();
  const size_t at = sbh.find("/first;");
  ASSERT_NE(at, std::string::npos) << sbh;
  std::string second = sbh.substr(0, at);
  second += "/second;";
  second += sbh.substr(at + 7);
  auto* unseen =
      static_cast<calc_T_Memo*>(tev::SBHToObject(second.data(), calc_T_Memo::TEVClassRecord));
  ASSERT_NE(unseen, nullptr);
  EXPECT_EQ(name_of(adder, unseen), "second");

  // An object that cannot be named travels as nothing at all: the call fails before it is sent.
  calc_T_Memo homeless;
  EXPECT_EQ(name_of(adder, &homeless), "(failed)");
}

TEST(Calls, ACxxClientCallsASingleThreadedCxxServer) {
  ChildServer child(ChildServer::single_threaded);
  exercise(child.handle);
}

TEST(Calls, ACxxClientCallsAThreadedCxxServer) {
  ChildServer child(ChildServer::threaded);
  exercise(child.handle);
}

TEST(Calls, ACxxClientCallsACxxServerThatRunsALoopOfItsOwn) {
  ChildServer child(ChildServer::own_loop);
  exercise(child.handle);
}

TEST(Calls, ACxxClientWithALoopOfItsOwnCallsACxxServer) {
  ChildServer child(ChildServer::single_threaded);
  static PollLoop loop;
  tevServer::tevSetMainLoop(&loop);
  exercise(child.handle);
  EXPECT_GT(loop.passes, 0);  // the waits for replies ran the application's loop
}

TEST(Calls, AThreadedCxxClientCallsACxxServer) {
  ChildServer child(ChildServer::single_threaded);
  ASSERT_TRUE(tevServer::StartThreading(tev_InitializeOSThreading, start_thread));
  exercise(child.handle);
}

TEST(Calls, ACallOfATypeTheServerDoesNotServeIsAnsweredNoSuchClass) {
  ChildServer child(ChildServer::memo_only);
  calc__Initialize();
  auto* memo = static_cast<calc_T_Memo*>(
      tev::SBHToObject(const_cast<char*>(child.handle.c_str()), calc_T_Memo::TEVClassRecord));
  ASSERT_NE(memo, nullptr);
  // The Adder singleton is asked for on the memo's server, which has none.
  tevCall_s call[1];
  tev_Method add = calc_T_Adder::TEVClassRecord->cl_methods;
  ASSERT_TRUE(tev::StartCall(call, memo->TEVGetKernelServer(), calc_T_Adder::TEVClassRecord, add));
  EXPECT_TRUE(tev::StartRequest(call, 0) && tev::OutputInteger(call, 1) &&
              tev::OutputInteger(call, 2) && tev::FinishRequest(call));
  tev_Cardinal code = 9;
  EXPECT_EQ(tev::WaitForReply(call, &code), tev_ProtocolException_NoSuchClassAtServer);
  tev::FinishCall(call);
}

TEST(Calls, AServerThatIsGoneEndsTheCallWithAProtocolError) {
  std::string sbh;
  {
    ChildServer child(ChildServer::single_threaded);
    sbh = child.handle;
  }
  calc__Initialize();
  auto* adder = static_cast<calc_T_Adder*>(
      tev::SBHToObject(const_cast<char*>(sbh.c_str()), calc_T_Adder::TEVClassRecord));
  ASSERT_NE(adder, nullptr);
  calcStatus status{};
  EXPECT_EQ(adder->Add(&status, 1, 2), 0);
  EXPECT_EQ(status.returnCode, tev::ProtocolError);
}

// A client of another language in the same process reaches a C++ true object through its
// server's local port, as the C runtime's calls do.
tev_Integer add_through_the_kernel(tev_Server server, tev_Integer a, tev_Integer b,
                                   tev_ProtocolException* pe) {
  static const tev_cardinal other_language = tev_RegisterLanguage("another");
  tev_Call_s call;
  tev_Error err = TEV_INIT_NO_ERR;
  tev_Connection fresh = nullptr;
  tev_Integer sum = 0;
  *pe = tev_ProtocolException_KernelError;
  tev_Method add = calc_T_Adder::TEVClassRecord->cl_methods;
  if (!tev_StartCall(&call, server, calc_T_Adder::TEVClassRecord, add, other_language, nullptr,
                     &fresh, &err)) {
    tev_FreeErrp(&err);
    return 0;
  }
  if (fresh) tevServer::MonitorConn(fresh);
  if (tev_StartRequest(&call, 0, &err)) {
    tev_OutputInteger(&call, a, &err);
    tev_OutputInteger(&call, b, &err);
    tev_cardinal code = 0;
    if (!TEV_ERRNOK(err) && tev_FinishRequest(&call, &err)) *pe = tev_GetReply(&call, &code, &err);
    if (*pe == tev_ProtocolException_Success) {
      tev_InputInteger(&call, &sum, &err);
      tev_ReplyRead(&call, &err);
    }
  }
  tev_FinishCall(&call, &err);
  tev_FreeErrp(&err);
  return sum;
}

void call_a_local_adder() {
  calc__InitializeServer();
  static tevServer* server = new tevServer(nullptr, nullptr);
  tev::SetDefaultServer(server);
  static Adder* adder = new Adder(nullptr);  // served until the process ends
  ASSERT_NE(adder->TEVGetRPCObject(), nullptr);
  tev::ExitServer(server->KernelServer(), calc_T_Adder::TEVClassRecord);
  for (tev_Integer i = 0; i < 3; ++i) {
    tev_ProtocolException pe = tev_ProtocolException_Success;
    EXPECT_EQ(add_through_the_kernel(server->KernelServer(), i, 40, &pe), 40 + i);
    EXPECT_EQ(pe, tev_ProtocolException_Success);
  }
}

TEST(LocalCalls, AClientOfAnotherLanguageCallsACxxObjectOfItsOwnProcess) {
  call_a_local_adder();
}

TEST(LocalCalls, AClientOfAnotherLanguageCallsACxxObjectOfItsOwnThreadedProcess) {
  ASSERT_TRUE(tevServer::StartThreading(tev_InitializeOSThreading, start_thread));
  call_a_local_adder();
}

}  // namespace
