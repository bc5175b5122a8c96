#pragma once

// A singleton type whose true stubs are written as tevcgen writes them, and a client of the
// kernel's own in the same process, which another language index lets call it.

#include <gtest/gtest.h>

#include <initializer_list>

#include "tevchdrs.h"

namespace crun_test {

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
  TEV_C_OBJECT object = nullptr;  // the one made by counter_server
};

inline Counter& counter() {
  static Counter c;
  return c;
}

inline tev_Method method(tev_cardinal index) {
  return &counter().type->cl_methods[index];
}

// The value of Negative goes out by its letter, as a true stub's exception description says.
inline struct _TEV_C_ExceptionDescription_s negative_description[] = {
    {'b', nullptr, nullptr, nullptr, nullptr, nullptr}};

inline void add_truestub(tev_Call call, tev_Error* err) {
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
inline void raise_truestub(tev_Call call, tev_Error* err) {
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
inline void nobody_truestub(tev_Call call, tev_Error* err) {
  if (!_TEV_C_FinishParameters(call, nullptr, err)) {
    _TEV_C_FinishServingCall(call, err);
    return;
  }
  ADD_FAILURE() << "a request without a target was served";
  _TEV_C_FinishServingCall(call, err);
}

inline void note_truestub(tev_Call call, tev_Error* err) {
  TEV_C_OBJECT self = _TEV_C_GetServerSingleton(call, err);
  if (!TEV_ERRNOK(*err) && _TEV_C_FinishParameters(call, self, err)) {
    ++counter().notes;
    _TEV_C_NoReply(call, err);
  }
  _TEV_C_FinishServingCall(call, err);
}

inline void define_counter() {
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
  // Stored as generated C code stores them: tev_SetMethodStubProc installs C++ stubs.
  for (tev_cardinal i = 0; i < 4; ++i)
    method(i)->me_stubproc = reinterpret_cast<tev_StubProc>(reinterpret_cast<void (*)()>(stubs[i]));
  c.block.c = c.type;
  c.vector[0] = reinterpret_cast<_TEV_C_MethodBlock*>(&c.block);
}

struct Reply {
  tev_ProtocolException pe = tev_ProtocolException_KernelError;
  tev_cardinal exception_index = 0;
  tev_integer value = 0;
};

// A call from another language of this process, as the kernel's own clients make it.
inline Reply call(tev_Server server, tev_cardinal index, std::initializer_list<tev_integer> args) {
  Reply reply;
  tev_Call_s c{};
  tev_Connection fresh = nullptr;
  tev_Error err = TEV_INIT_NO_ERR;
  const bool started =
      tev_StartCall(&c, server, counter().type, method(index), 99, nullptr, &fresh, &err);
  // With threads a new connection gets its watcher, as a threaded runtime gives it one.
  if (fresh) {
    tev_Error e = TEV_INIT_NO_ERR;
    tev_OSForkNewThread(
        [](void* rock) {
          tev_Error watch_err = TEV_INIT_NO_ERR;
          tev_OutgoingConnectionThreadProc(static_cast<tev_Connection>(rock), &watch_err);
          tev_FreeErrp(&watch_err);
          tev_DestroyConnection(static_cast<tev_Connection>(rock));
        },
        fresh, &e);
    tev_FreeErrp(&e);
  }
  if (started && tev_StartRequest(&c, 0, &err)) {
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

// A server of the Counter on 127.0.0.1 with the Counter in it; pinfo names its protocol.
inline tev_Server counter_server(const char* id, const char* pinfo) {
  char record_marking[] = "sunrpcrm", tcp[] = "tcp_127.0.0.1_0";
  char* tinfo[] = {record_marking, tcp, nullptr};
  tev_Server server = TEV_C_InitializeServer(id, nullptr, pinfo, tinfo, nullptr, tev_TRUE);
  if (!server) return nullptr;
  counter().object =
      _TEV_C_CreateTrueObject(counter().vector, "counter", server, nullptr, tev_FALSE);
  return counter().object ? server : nullptr;
}

}  // namespace crun_test
