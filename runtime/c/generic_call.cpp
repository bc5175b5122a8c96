// The client call of generated C stubs: one signature string and the argument list drive the
// kernel's call protocol and marshalling; every outcome goes into the caller's environment.

#include <cstring>

#include "environment.hh"
#include "objects.hh"
#include "signature.hh"
#include "threads.hh"
#include "values.hh"

namespace {

// One call in progress, with the completion a kernel failure would have at this point.
class GenericCall {
 public:
  GenericCall(TEV_C_OBJECT object, TEV_C_ENVIRONMENT* env) : object_(object), env_(env) {}
  GenericCall(const GenericCall&) = delete;
  GenericCall& operator=(const GenericCall&) = delete;
  ~GenericCall() { leave_interrupt_handle(); }

  tev_Call call() { return &call_; }
  tev_Error* err() { return &err_; }
  bool failed() const { return TEV_ERRNOK(err_); }
  void set_completion(tev_cardinal completion) { completion_ = completion; }

  bool start(tev_Class type, tev_Method method) {
    tev_Connection connection = nullptr;
    const bool started =
        tev_StartCall(&call_, object_->server, type, method, tevc::language_index(),
                      env_->callerPassport, &connection, &err_);
    if (connection) tevc::watch_outgoing_connection(connection);
    if (!started) {
      _TEV_C_ConvertError(env_, &err_, TEV_C_COMPLETED_NO);
      return false;
    }
    if (object_->interruptHandle) {
      if (!_TEV_C_AddCallToInterruptHandle(&call_, object_->interruptHandle))
        return give_up(ex_CORBA_NO_MEMORY, TEV_C_COMPLETED_NO);
      interrupt_ = object_->interruptHandle;
    }
    return true;
  }

  // Finishes the call with the error of the failed step, which the kernel reads, then reports
  // what is left of it.
  bool fail() {
    // Finishing may clear an error whose request it could discard; the caller must still hear
    // of the failure. A system exception's error holds only its minor code, so a copy is safe.
    const tev_Error failed = err_;
    leave_interrupt_handle();
    tev_FinishCall(&call_, &err_);
    if (!TEV_ERRNOK(err_) && failed.type <= tev_ErrorType_data_conversion) err_ = failed;
    if (TEV_ERRNOK(err_)) _TEV_C_ConvertError(env_, &err_, completion_);
    return false;
  }

  // Finishes the call for a failure of the runtime's own.
  bool give_up(TEV_C_ExceptionCode code, tev_cardinal completion) {
    finish_quietly();
    tevc::set_system_exception(env_, code, 0, completion);
    return false;
  }

  bool protocol_exception(tev_ProtocolException pe) {
    _TEV_C_SetProtocolError(env_, pe);
    finish_quietly();
    return false;
  }

  void finish() {
    leave_interrupt_handle();
    tev_FinishCall(&call_, &err_);
    if (TEV_ERRNOK(err_)) _TEV_C_ConvertError(env_, &err_, completion_);
  }

  // The identity of the target, which must not have been destroyed.
  bool size_of_target(tev_Class type, tev_cardinal* size) {
    *size = _TEV_C_SizeOfObject(&call_, object_, type, tev_TRUE, &err_);
    return !failed() || fail();
  }

  bool output_target(tev_Class type) {
    _TEV_C_OutputObject(&call_, object_, type, tev_TRUE, &err_);
    return !failed() || fail();
  }

 private:
  // Before the call is finished: finishing may free its connection, which an interruption
  // from another thread would still reach.
  void leave_interrupt_handle() {
    if (interrupt_) _TEV_C_RemoveCallFromInterruptHandle(&call_, interrupt_);
    interrupt_ = nullptr;
  }

  void finish_quietly() {
    leave_interrupt_handle();
    tev_Error dropped = TEV_INIT_NO_ERR;
    tev_FinishCall(&call_, &dropped);
    if (TEV_ERRNOK(dropped)) tev_FreeErrp(&dropped);
  }

  TEV_C_OBJECT object_;
  TEV_C_ENVIRONMENT* env_;
  tev_Call_s call_{};
  tev_Error err_ = TEV_INIT_NO_ERR;
  tev_cardinal completion_ = TEV_C_COMPLETED_NO;
  TEV_C_InterruptHandle interrupt_ = nullptr;
};

// Walks the In values of one group; false when the call was given up.
bool in_group(GenericCall& call, const char* signature, tevc::VarArgs& args, bool sizing,
              bool needs_sizing, tev_cardinal* size) {
  const char* cursor = signature;
  const tevc::Walk walk = tevc::walk_in_values(cursor, args, [&](const tevc::InValue& value) {
    if (!sizing)
      tevc::output(call.call(), value, call.err());
    else if (needs_sizing)
      *size += tevc::size_of(call.call(), value, call.err());
    return !call.failed();
  });
  if (walk == tevc::Walk::bad_letter) return call.give_up(ex_CORBA_INTERNAL, TEV_C_COMPLETED_NO);
  return walk == tevc::Walk::done || call.fail();
}

bool out_group(GenericCall& call, const char* results, tevc::VarArgs& args) {
  const char* cursor = results;
  const tevc::Walk walk = tevc::walk_out_targets(cursor, args, [&](const tevc::OutTarget& target) {
    tevc::input(call.call(), target, call.err());
    return !call.failed();
  });
  if (walk == tevc::Walk::bad_letter) return call.give_up(ex_CORBA_INTERNAL, TEV_C_COMPLETED_MAYBE);
  return walk == tevc::Walk::done || call.fail();
}

void run(tev_Class type, tev_Method method, struct _TEV_C_ExceptionDescription_s* exceptions,
         TEV_C_OBJECT object, TEV_C_ENVIRONMENT* env, const char* signature, tevc::VarArgs& args) {
  GenericCall call(object, env);
  if (!call.start(type, method)) return;

  const bool needs_sizing = tev_CallNeedsSizing(call.call());
  const bool singleton = type->cl_singleton != nullptr;
  tev_cardinal size = 0;
  if (needs_sizing && !singleton && !call.size_of_target(type, &size)) return;
  if (!in_group(call, signature, args, true, needs_sizing, &size)) return;
  if (!tev_StartRequest(call.call(), size, call.err())) {
    call.fail();
    return;
  }
  if (!singleton && !call.output_target(type)) return;
  if (!in_group(call, signature, args, false, needs_sizing, &size)) return;

  call.set_completion(TEV_C_COMPLETED_MAYBE);
  if (!tev_FinishRequest(call.call(), call.err())) {
    call.fail();
    return;
  }
  if (!method->me_asynchronous) {
    tev_cardinal exception_index = 0;
    const tev_ProtocolException pe = tev_GetReply(call.call(), &exception_index, call.err());
    if (call.failed()) {
      call.fail();
      return;
    }
    if (pe != tev_ProtocolException_Success) {
      call.protocol_exception(pe);
      return;
    }
    call.set_completion(TEV_C_COMPLETED_YES);
    if (exception_index != 0) {
      if (!_TEV_C_CatchUserException(call.call(), method, exceptions, env, exception_index,
                                     call.err())) {
        call.fail();
        return;
      }
    } else {
      env->returnCode = nullptr;
      env->_major = TEV_C_NO_EXCEPTION;
      const char* colon = std::strchr(signature, ':');
      if (colon && !out_group(call, colon + 1, args)) return;
    }
    if (!tev_ReplyRead(call.call(), call.err())) {
      // The exception already read gives way to the failure, and its value goes with it.
      if (exception_index != 0) CORBA_exception_free(env);
      call.fail();
      return;
    }
  }
  call.finish();
}

}  // namespace

extern "C" TEV_EXPORT void _TEV_C_GenericCall(tev_Class type, tev_Method method,
                                              struct _TEV_C_ExceptionDescription_s* exceptions,
                                              TEV_C_OBJECT object, TEV_C_ENVIRONMENT* env,
                                              const char* signature, ...) {
  tevc::VarArgs args;
  va_start(args.list, signature);
  run(type, method, exceptions, object, env, signature, args);
  va_end(args.list);
}
