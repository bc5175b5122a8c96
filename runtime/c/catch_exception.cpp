// User exceptions read by the generic call into the caller's environment.

#include <cstring>

#include "environment.hh"
#include "values.hh"

namespace {

// What was read of a value that did not arrive whole; its storage was zeroed, so the free
// function finds only what the input function stored.
void discard_value(TEV_C_ENVIRONMENT* env, TEV_C_FreeFn free_fn) {
  if (free_fn) free_fn(env->ptr);
  tev_free(env->ptr);
  env->ptr = nullptr;
}

}  // namespace

extern "C" {

TEV_EXPORT tev_boolean _TEV_C_CatchUserException(tev_Call call, tev_Method method,
                                                 struct _TEV_C_ExceptionDescription_s* exceptions,
                                                 TEV_C_ENVIRONMENT* env, tev_cardinal index,
                                                 tev_Error* err) {
  if (index == 0 || index > method->me_exceptionCount || !exceptions) {
    auto* value = static_cast<TEV_C_SystemExceptionValue*>(
        tev_MallocE(sizeof(TEV_C_SystemExceptionValue), err));
    if (!value) return tev_FALSE;
    *value = {0, TEV_C_COMPLETED_YES};
    *env = {TEV_C_SYSTEM_EXCEPTION, ex_CORBA_UNKNOWN, value, nullptr, env->callerPassport};
    return tev_TRUE;
  }
  const _TEV_C_ExceptionDescription_s& d = exceptions[index - 1];
  env->_major = TEV_C_USER_EXCEPTION;
  env->returnCode = method->me_exceptionVector[index - 1];
  env->ptr = nullptr;
  env->freeRoutine = nullptr;
  if (d.sizeOrKind == 0) return tev_TRUE;
  if (d.objType) {
    // An object value is the object itself; the environment does not free it.
    env->ptr = _TEV_C_InputObject(call, d.objType, tev_FALSE, err);
    env->freeRoutine = _TEV_C_FreeObjectValue;
    return !TEV_ERRNOK(*err);
  }
  env->ptr = tev_MallocE(d.sizeOrKind, err);
  if (!env->ptr) return tev_FALSE;
  std::memset(env->ptr, 0, d.sizeOrKind);
  tevc::input_with(d.inputFn, call, env->ptr, err);
  if (TEV_ERRNOK(*err)) {
    discard_value(env, d.freeFn);
    return tev_FALSE;
  }
  env->freeRoutine = d.freeFn;
  return tev_TRUE;
}

}  // extern "C"
