// Class tev: error reporting, the definition of types and methods, and the call protocol.

#include <cstring>

#include "call_errors.hh"
#include "runtime_state.hh"
#include "sizing_pass.hh"

// Takes an outgoing call from a zeroed record to a released error, and offers generated code the
// kernel's services for defining types and methods. Definition members give the kernel a local
// error and insist on success, while call members let it write into the call's own error.
// StartCall opens the sizing pass, StartRequest closes it and begins the message, and
// FinishRequest, WaitForReply and ReplyRead follow. FinishCall comes last for incoming calls too,
// and also closes a pass whose message never began.
tev_Exception tev::Success = nullptr;
tev_Exception tev::ProtocolError = "tev.ProtocolError";

// Only prints: the error stays set and still belongs to the caller, who must test and free it, as
// tev::SBHToObject does.
void tev::FullPreferSuccess(tev_Error* err, const char* file, int line) {
  if (!TEV_ERRNOK(*err)) return;
  tev_DebugPrintf("TEV warning: error %s from %s:%d simplified at %s:%d\n",
                  tev_GetErrorTypeDetails(err->type)->name, err->file ? err->file : "?", err->line,
                  file, line);
}

void tevcxx::report_failure(tevCall call, const char* file, int line) {
  tev::FullPreferSuccess(&call->err, file, line);
}

tev_cardinal tev::CppLangIdx() {
  // The function-local static registers the language once, even when threads race to the first
  // call, so that every user of the index shares one value.
  static const tev_cardinal index = tev_RegisterLanguage("C++");
  return index;
}

// The object-type mutex is fetched each time: switching to threads replaces it.
void tev::EnterOTMu() {
  tev_Error err = TEV_INIT_NO_ERR;
  tev_EnterMutexWork(tev_GetOTMutex(), tev_FALSE, &err, __FILE__, __LINE__);
  TEV_MUST_BE_SUCCESS(err);
}

void tev::ExitOTMu() {
  tev_Error err = TEV_INIT_NO_ERR;
  tev_ExitMutexWork(tev_GetOTMutex(), tev_FALSE, &err, __FILE__, __LINE__);
  TEV_MUST_BE_SUCCESS(err);
}

void tev::ObjectTypeDefined(tev_Class type) {
  tev_Error err = TEV_INIT_NO_ERR;
  tev_ObjectTypeDefined(type, &err);
  TEV_MUST_BE_SUCCESS(err);
}

tev_Exception tev::DefineException(const char* interface_name, const char* name) {
  tev_Error err = TEV_INIT_NO_ERR;
  tev_Exception exception = tev_DefineException(interface_name, name, &err);
  TEV_MUST_BE_SUCCESS(err);
  return exception;
}

tev_Class tev::DefineObjectType(const char* name, const char* brand, const char* unique_id,
                                const char* singleton, tev_Boolean optional,
                                tev_Boolean collectible, const char* authentication,
                                tev_Cardinal method_count, tev_Cardinal superclass_count,
                                tev_CString* superclass_ids) {
  tev_Error err = TEV_INIT_NO_ERR;
  // The two flags are reduced to plain truth values: 2 reaches the kernel as true.
  tev_Class type =
      tev_DefineObjectType(name, brand, unique_id, singleton, optional != 0, collectible != 0,
                           authentication, method_count, superclass_count, superclass_ids, &err);
  TEV_MUST_BE_SUCCESS(err);
  return type;
}

void tev::DefineMethod(tev_Class type, tev_Cardinal index, const char* name, tev_Cardinal id,
                       tev_Boolean cacheable, tev_Boolean asynchronous,
                       tev_Cardinal exception_count, tev_Exception* exceptions) {
  tev_Error err = TEV_INIT_NO_ERR;
  tev_DefineMethod(type, index, name, id, cacheable, asynchronous, exception_count, exceptions,
                   &err);
  TEV_MUST_BE_SUCCESS(err);
}

tev_Exception tev::ExceptionOfMethod(tev_Method method, tev_Cardinal index) {
  return tev_ExceptionOfMethod(method, index);
}

tev_Class tev::FindClassFromTypeName(const char* name) {
  return tev_FindClassFromName(name);
}

tev_Class tev::FindClassFromID(const char* unique_id) {
  return tev_FindClassFromID(unique_id);
}

tev_Boolean tev::StartCall(tevCall call, tev_Server server, tev_Class type, tev_Method method) {
  // Generated stubs hand in an uninitialised record.
  std::memset(&call->call, 0, sizeof call->call);
  // The memset covers only the kernel's part of the record, so the error beside it needs its own
  // starting value.
  call->err = tev_success_err;
  tevcxx::ensure_gc_callback();
  tev_Connection new_connection = nullptr;
  bool started = TEV_ON_CALL(call, [&](tev_Error* err) {
    tev_StartCall(&call->call, server, type, method, tev::CppLangIdx(), nullptr, &new_connection,
                  err);
  });
  // Tested before the outcome of the call, so a connection opened by a call that then failed to
  // start is monitored as well.
  if (new_connection && tevcxx::threaded()) tevServer::MonitorConn(new_connection);
  // A call that never started has nothing to finish: FinishCall sees no server.
  if (!started) {
    call->call.ca_server = nullptr;
    return tev_FALSE;
  }
  tevcxx::begin_sizing_pass(call);
  return tev_TRUE;
}

tev_Boolean tev::StartRequest(tevCall call, tev_Cardinal argument_size) {
  tevcxx::end_sizing_pass(call);
  return TEV_ON_CALL(call,
                     [&](tev_Error* err) { tev_StartRequest(&call->call, argument_size, err); });
}

tev_Boolean tev::FinishRequest(tevCall call) {
  return TEV_ON_CALL(call, [&](tev_Error* err) { tev_FinishRequest(&call->call, err); });
}

tev_ProtocolException tev::WaitForReply(tevCall call, tev_Cardinal* exception_index) {
  // Stands as the answer when the kernel is never asked; the exception index is then 0.
  tev_ProtocolException pe = tev_ProtocolException_KernelError;
  tev_cardinal index = 0;
  TEV_ON_CALL(call, [&](tev_Error* err) { pe = tev_GetReply(&call->call, &index, err); });
  if (exception_index) *exception_index = index;
  return pe;
}

tev_Boolean tev::ReplyRead(tevCall call) {
  return TEV_ON_CALL(call, [&](tev_Error* err) { tev_ReplyRead(&call->call, err); });
}

tev_Boolean tev::FinishCall(tevCall call) {
  tevcxx::end_sizing_pass(call);
  // The state StartCall leaves behind when it fails: the zeroed record is not incoming and its
  // server is null. Only the error is left to report.
  if (!call->call.ca_incoming && !call->call.ca_server) return !TEV_ERRNOK(call->err);
  bool finished =
      TEV_ALWAYS_ON_CALL(call, [&](tev_Error* err) { tev_FinishCall(&call->call, err); });
  // Requests are enabled again only once the kernel has finished this one.
  if (call->call.ca_incoming && call->call.ca_requestsEnabled == 0) {
    tevServer::EnableRequests(call, call->call.ca_connection);
  }
  // Settled before the error is freed below. Both tests are needed: finished speaks for the last
  // step, the call's error for the earlier ones too.
  const bool succeeded = finished && !TEV_ERRNOK(call->err);
  // An outgoing call's record ends with the stub that made it, which has taken the call's
  // protocol exception by now; what the error owns (a handle's text, say) goes with it.
  if (!call->call.ca_incoming && TEV_ERRNOK(call->err)) tev_FreeErrp(&call->err);
  return succeeded;
}
