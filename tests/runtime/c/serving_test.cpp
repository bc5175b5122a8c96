// True servers of the C runtime serving calls, single-threaded, through true stubs written as
// tevcgen writes them; the client is the kernel's own, in the same process, so that its wait
// for a reply runs the loop that serves the request.

#include <gtest/gtest.h>

#include <string>

#include "tevchdrs.h"

namespace {

constexpr tev_cardinal add_index = 0, raise_index = 1, nobody_index = 2, note_index = 3;

struct Counter {
  tev_Class type = nullptr;
  tev_Exception negative = nullptr;
  tev_Exception undeclared = nullptr;
  _TEV_C_MethodBlock* vector[2] = {};
  struct {
    tev_Class c;
  } block{};
  int notes = 0;
};

Counter& counter() {
  static Counter c;
  return c;
}

tev_Method method(tev_cardinal index) {
  return &counter().type->cl_methods[index];
}

// The value of Negative goes out by its letter, as a true stub's exception description says.
struct _TEV_C_ExceptionDescription_s negative_description[] = {
    {'b', nullptr, nullptr, nullptr, nullptr, nullptr}};

void add_truestub(tev_Call call, tev_Error* err) {
  tev_integer a = 0, b = 0;
  TEV_C_OBJECT self = _TEV_C_GetServerSingleton(call, err);
  if (!TEV_ERRNOK(*err)) tev_InputInteger(call, &a, err);
  if (!TEV_ERRNOK(*err)) tev_InputInteger(call, &b, err);
  if (!TEV_ERRNOK(*err) && _TEV_C_FinishParameters(call, self, err) &&
      _TEV_C_BeginReply(call, tev_FALSE, 0, err)) {
    tev_OutputInteger(call, a + b, err);
    if (!TEV_ERRNOK(*err)) _TEV_C_FinishReply(call, err);
  }
  _TEV_C_FinishServingCall(call, err);
}

// Raises Negative with its argument, or an exception the method does not declare for 0.
void raise_truestub(tev_Call call, tev_Error* err) {
  tev_integer value = 0;
  TEV_C_OBJECT self = _TEV_C_GetServerSingleton(call, err);
  if (!TEV_ERRNOK(*err)) tev_InputInteger(call, &value, err);
  if (!TEV_ERRNOK(*err) && _TEV_C_FinishParameters(call, self, err)) {
    TEV_C_ENVIRONMENT status{};
    auto* stored = static_cast<tev_integer*>(tev_must_malloc(sizeof(tev_integer)));
    *stored = value;
    status = {TEV_C_USER_EXCEPTION, value ? counter().negative : counter().undeclared, stored,
              nullptr, nullptr};
    _TEV_C_SendException(call, negative_description, &status, err);
    CORBA_exception_free(&status);
  }
  _TEV_C_FinishServingCall(call, err);
}

// A target that has no C object.
void nobody_truestub(tev_Call call, tev_Error* err) {
  if (!_TEV_C_FinishParameters(call, nullptr, err)) {
    _TEV_C_FinishServingCall(call, err);
    return;
  }
  ADD_FAILURE() << "a request without a target was served";
  _TEV_C_FinishServingCall(call, err);
}

void note_truestub(tev_Call call, tev_Error* err) {
  TEV_C_OBJECT self = _TEV_C_GetServerSingleton(call, err);
  if (!TEV_ERRNOK(*err) && _TEV_C_FinishParameters(call, self, err)) {
    ++counter().notes;
    _TEV_C_NoReply(call, err);
  }
  _TEV_C_FinishServingCall(call, err);
}

void define_counter() {
  Counter& c = counter();
  tev_Error err = TEV_INIT_NO_ERR;
  tev_AcquireMutex(tev_otmu);
  c.negative = tev_DefineException("crun", "Negative", &err);
  c.undeclared = tev_DefineException("crun", "Undeclared", &err);
  c.type =
      tev_DefineObjectType("crun.Counter", nullptr, "tev:crun-counter", "sunrpc_2_0x20000456_1",
                           tev_FALSE, tev_FALSE, nullptr, 4, 0, nullptr, &err);
  tev_DefineMethod(c.type, add_index, "add", 1, tev_FALSE, tev_FALSE, 0, nullptr, &err);
  tev_DefineMethod(c.type, raise_index, "raise", 2, tev_FALSE, tev_FALSE, 1, &c.negative, &err);
  tev_DefineMethod(c.type, nobody_index, "nobody", 3, tev_FALSE, tev_FALSE, 0, nullptr, &err);
  tev_DefineMethod(c.type, note_index, "note", 4, tev_FALSE, tev_TRUE, 0, nullptr, &err);
  tev_ReleaseMutex(tev_otmu);
  ASSERT_FALSE(TEV_ERRNOK(err));
  using Stub = void (*)(tev_Call, tev_Error*);
  const Stub stubs[] = {add_truestub, raise_truestub, nobody_truestub, note_truestub};
  for (tev_cardinal i = 0; i < 4; ++i)
    tev_SetMethodStubProc(method(i),
                          reinterpret_cast<tev_StubProc>(reinterpret_cast<void (*)()>(stubs[i])));
  c.block.c = c.type;
  c.vector[0] = reinterpret_cast<_TEV_C_MethodBlock*>(&c.block);
}

struct Reply {
  tev_ProtocolException pe = tev_ProtocolException_KernelError;
  tev_cardinal exception_index = 0;
  tev_integer value = 0;
};

// A call from another language of this process, as the kernel's own clients make it.
Reply call(tev_Server server, tev_cardinal index, std::initializer_list<tev_integer> args) {
  Reply reply;
  tev_Call_s c{};
  tev_Connection fresh = nullptr;
  tev_Error err = TEV_INIT_NO_ERR;
  if (tev_StartCall(&c, server, counter().type, method(index), 99, nullptr, &fresh, &err) &&
      tev_StartRequest(&c, 0, &err)) {
    for (tev_integer a : args) tev_OutputInteger(&c, a, &err);
    if (!TEV_ERRNOK(err) && tev_FinishRequest(&c, &err)) {
      if (method(index)->me_asynchronous) {
        reply.pe = tev_ProtocolException_Success;
      } else {
        reply.pe = tev_GetReply(&c, &reply.exception_index, &err);
        if (reply.pe == tev_ProtocolException_Success) {
          tev_InputInteger(&c, &reply.value, &err);
          tev_ReplyRead(&c, &err);
        }
      }
    }
  }
  tev_FinishCall(&c, &err);
  tev_FreeErrp(&err);
  return reply;
}

struct Serving : testing::Test {
  tev_Server server = nullptr;
  TEV_C_OBJECT object = nullptr;

  void SetUp() override {
    define_counter();
    char record_marking[] = "sunrpcrm", tcp[] = "tcp_127.0.0.1_0";
    char* tinfo[] = {record_marking, tcp, nullptr};
    server = TEV_C_InitializeServer("crun-serving", nullptr, "sunrpc_2_0x20000456_1", tinfo,
                                    nullptr, tev_TRUE);
    ASSERT_NE(server, nullptr);
    object = _TEV_C_CreateTrueObject(counter().vector, "counter", server, nullptr, tev_FALSE);
    ASSERT_NE(object, nullptr);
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

TEST(Servers, AnUnknownProtocolOpensNoServer) {
  char tcp[] = "tcp_127.0.0.1_0";
  char* tinfo[] = {tcp, nullptr};
  tev_SetDebugMessageHandler(nullptr);
  EXPECT_EQ(TEV_C_InitializeServer("crun-refused", nullptr, "nosuch_1", tinfo, nullptr, tev_TRUE),
            nullptr);
}

}  // namespace
