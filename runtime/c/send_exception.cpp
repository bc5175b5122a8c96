// User exceptions sent by true stubs from the environment that the application filled.

#include "environment.hh"
#include "values.hh"

namespace {

// The value of an exception of the true side as an In value of its letter. The value lives
// where the exception binder put it.
tevc::InValue exception_value(const _TEV_C_ExceptionDescription_s& d, void* ptr, bool sizing) {
  tevc::InValue value;
  value.letter = static_cast<char>(d.sizeOrKind);
  value.limit = 0xffff;  // tevcgen sends string values through the functions of their type
  // The letter decides which member of the value is filled and how wide a read from ptr is.
  // Narrower integers are widened into the member, so a byte holding 200 becomes the cardinal 200.
  switch (value.letter) {
    case 'a':
      value.integer = *static_cast<tev_shortinteger*>(ptr);
      break;
    case 'b':
      value.integer = *static_cast<tev_integer*>(ptr);
      break;
    case 'c':
      value.integer = *static_cast<tev_longinteger*>(ptr);
      break;
    case 'd':
      value.cardinal = *static_cast<tev_shortcardinal*>(ptr);
      break;
    case 'e':
    case 'o':  // an enumeration variable is 32 bits
      value.cardinal = *static_cast<tev_cardinal*>(ptr);
      break;
    case 'f':
      value.cardinal = *static_cast<tev_longcardinal*>(ptr);
      break;
    case 'g':
      value.shortreal = *static_cast<tev_shortreal*>(ptr);
      break;
    case 'h':
      value.real = *static_cast<tev_real*>(ptr);
      break;
    case 'i':
      value.longreal = *static_cast<tev_longreal*>(ptr);
      break;
    case 'j':
    case 'm':
    case 'n':
      value.cardinal = *static_cast<tev_byte*>(ptr);
      break;
    case 'k':
      value.cardinal = *static_cast<tev_character*>(ptr);
      break;
    case 'p':
      // Here ptr is passed on as it is, while the letters q and r below take the pointer that is
      // stored at ptr.
      value.pointer = ptr;  // the object itself
      value.type = d.objType;
      break;
    case 'q':
    case 'r':
      value.pointer = *static_cast<void**>(ptr);
      break;
    case 'z':
      value.pointer = ptr;
      // One description serves both passes: sizeFn when the size is computed, outputFn when the
      // value is sent.
      value.function = sizing ? reinterpret_cast<tevc::ValueFunction>(d.sizeFn)
                              : reinterpret_cast<tevc::ValueFunction>(d.outputFn);
      break;
    default:
      value.letter = '*';  // no value
      break;
  }
  return value;
}

// Codes are compared by identity, not by name. A code that is not listed gives the count itself:
// of three exceptions, the second gives 1 and an unknown one gives 3.
tev_cardinal position_of(tev_Method method, TEV_C_ExceptionCode code) {
  for (tev_cardinal i = 0; i < method->me_exceptionCount; ++i)
    if (method->me_exceptionVector[i] == code) return i;
  return method->me_exceptionCount;
}

}  // namespace

extern "C" {

TEV_EXPORT void _TEV_C_SendException(tev_Call call,
                                     struct _TEV_C_ExceptionDescription_s* exceptions,
                                     TEV_C_ENVIRONMENT* env, tev_Error* err) {
  *err = tev_success_err;
  // No exception was raised, so nothing is sent and err stays a success.
  if (!env->returnCode) return;
  tev_Method method = tev_MethodOfCall(call);
  const tev_cardinal i = position_of(method, env->returnCode);
  if (i == method->me_exceptionCount) {
    tev_DebugPrintf("tev: %s raises unexpected exception %p!\n", method->me_name,
                    static_cast<const void*>(env->returnCode));
    (void)TEV_ERR_CONS1(bad_param, err, minor, tev_bpm_some_raise, 0);
    return;
  }
  // The stub's descriptions must stand in the same order as the method's exception vector, because
  // one index is used for both.
  const _TEV_C_ExceptionDescription_s& d = exceptions[i];
  tev_cardinal size = 0;
  if (tev_CallNeedsSizing(call)) {
    // Exceptions are numbered from 1 in the message, so position 0 goes out as 1. The same number
    // must be given to _TEV_C_BeginException. On a protocol that needs no sizing, size stays 0.
    size = tev_BeginSizingException(call, i + 1, err);
    if (TEV_ERRNOK(*err)) return;
    size += tevc::size_of(call, exception_value(d, env->ptr, true), err);
    if (TEV_ERRNOK(*err)) return;
  }
  if (!_TEV_C_BeginException(call, i + 1, size, err)) return;
  tevc::output(call, exception_value(d, env->ptr, false), err);
  // The message is finished only when its value went out whole; otherwise err carries the failure
  // to the stub.
  if (!TEV_ERRNOK(*err)) _TEV_C_FinishException(call, err);
}

}  // extern "C"
