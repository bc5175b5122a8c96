// The environment, the system-exception identifiers, the ORB and the small part of the CORBA C
// mapping that the runtime offers.

#include "environment.hh"

#include <cstring>
#include <iterator>

#include "signature.hh"

namespace {

// Only the address of the one instance matters: it is the value of TEV_C_ORB, against which
// callers' ORBs are compared.
struct TheOrb {
  int unused;
};
TheOrb the_orb;

// Element sizes are those of the C types, so a string buffer holds pointers.
template <class Element>
Element* uninitialised_buffer(CORBA_unsigned_long count) {
  // The count is widened before the multiplication, so with a 64-bit size_t 0x20000000 pointers of
  // 8 bytes ask for 4 GiB and do not wrap to 0.
  const size_t bytes = sizeof(Element) * size_t{count};
  auto* buffer = static_cast<Element*>(tev_malloc(bytes));
  if (!buffer) _TEV_C_MallocFailure(bytes);
  return buffer;
}

// For elements that hold pointers, zeroing lets a partly filled buffer be told from a full one.
template <class Element>
Element* zeroed_buffer(CORBA_unsigned_long count) {
  Element* buffer = uninitialised_buffer<Element>(count);
  if (buffer) std::memset(static_cast<void*>(buffer), 0, sizeof(Element) * size_t{count});
  return buffer;
}

}  // namespace

namespace tevc {

// The value is a flat record from tev_must_malloc, so no free routine is set and
// CORBA_exception_free releases just the block. An earlier env->ptr is overwritten, not freed; a
// caller whose environment still owns a value has to free it first.
void set_system_exception(TEV_C_ENVIRONMENT* env, TEV_C_ExceptionCode code, tev_cardinal minor,
                          tev_cardinal completion) {
  auto* value =
      static_cast<TEV_C_SystemExceptionValue*>(tev_must_malloc(sizeof(TEV_C_SystemExceptionValue)));
  value->minor = minor;
  value->completed = completion;
  env->_major = TEV_C_SYSTEM_EXCEPTION;
  env->returnCode = code;
  env->ptr = value;
  env->freeRoutine = nullptr;
}

// The table and the definitions of the identifiers expand from the same macro list, so the order
// of that list fixes the index of each exception.
TEV_C_ExceptionCode system_exception_of_index(int index) {
#define TEV_C_SYSTEM_EXCEPTION_ADDRESS_(name, text) &ex_CORBA_##name,
  static const TEV_C_ExceptionCode* const identifiers[] = {
      TEV_C_SYSTEM_EXCEPTIONS(TEV_C_SYSTEM_EXCEPTION_ADDRESS_)};
#undef TEV_C_SYSTEM_EXCEPTION_ADDRESS_
  if (index < 0 || index >= static_cast<int>(std::size(identifiers))) return nullptr;
  return *identifiers[index];
}

}  // namespace tevc

using tevc::set_system_exception;

extern "C" {

#define TEV_C_SYSTEM_EXCEPTION_DEFINITION_(name, text) \
  const TEV_C_ExceptionCode ex_CORBA_##name = text;
TEV_C_SYSTEM_EXCEPTIONS(TEV_C_SYSTEM_EXCEPTION_DEFINITION_)
#undef TEV_C_SYSTEM_EXCEPTION_DEFINITION_

const CORBA_ORB TEV_C_ORB = reinterpret_cast<CORBA_ORB>(&the_orb);

// Meaningful only while _major reports an exception: tevc::clear resets _major alone and leaves
// the old code and value in place.
TEV_EXPORT TEV_C_ExceptionCode CORBA_exception_id(TEV_C_ENVIRONMENT* env) {
  return env->returnCode;
}

TEV_EXPORT void* CORBA_exception_value(TEV_C_ENVIRONMENT* env) {
  return env->ptr;
}

// Serves as a marker: CORBA_exception_free compares against its address to recognise a value that
// is an object and must be left alone.
TEV_EXPORT void _TEV_C_FreeObjectValue(void* /*object*/) {}

TEVC_CALLS_GENERIC_FUNCTIONS TEV_EXPORT void CORBA_exception_free(TEV_C_ENVIRONMENT* env) {
  // Objects are not reference counted, and a C object record is never freed.
  if (env->freeRoutine != _TEV_C_FreeObjectValue) {
    // The routine releases what the value refers to; the block itself is freed after it, since the
    // routine still reads it.
    if (env->freeRoutine && env->ptr) env->freeRoutine(env->ptr);
    tev_free(env->ptr);
  }
  // With both fields reset, a second call finds no value to free. _major and the code are not
  // touched.
  env->ptr = nullptr;
  env->freeRoutine = nullptr;
}

TEV_EXPORT CORBA_char* CORBA_string_alloc(CORBA_unsigned_long n) {
  // Room for n characters and the NUL. Widening n first keeps the largest count from wrapping to 0
  // where size_t has 64 bits.
  return static_cast<CORBA_char*>(tev_malloc(size_t{n} + 1));
}

TEV_EXPORT void CORBA_free(void* p) {
  tev_free(p);
}

// Reports an exception in either case: not implemented for the runtime's own ORB, a bad reference
// for any other.
TEV_EXPORT void CORBA_ORB_get_default_context(CORBA_ORB orb, void* /*context*/,
                                              TEV_C_ENVIRONMENT* env) {
  set_system_exception(env, orb == TEV_C_ORB ? ex_CORBA_NO_IMPLEMENT : ex_CORBA_INV_OBJREF, 0,
                       TEV_C_COMPLETED_NO);
}

TEV_EXPORT CORBA_boolean CORBA_Object_is_nil(CORBA_Object object, TEV_C_ENVIRONMENT* env) {
  tevc::clear(env);
  return object == nullptr;
}

// The same pointer is returned and nothing is counted, which is why CORBA_Object_release has
// nothing to undo.
TEV_EXPORT CORBA_Object CORBA_Object_duplicate(CORBA_Object object, TEV_C_ENVIRONMENT* env) {
  tevc::clear(env);
  return object;
}

TEV_EXPORT void CORBA_Object_release(CORBA_Object /*object*/, TEV_C_ENVIRONMENT* env) {
  tevc::clear(env);
}

// Defines one allocator for each listed type. The bufalloc functions leave the contents
// uninitialised, while the allocbuf functions below return zeroed memory.
#define TEV_C_BUFALLOC_DEFINITION_(name, type)                                   \
  TEV_EXPORT type* CORBA_sequence_##name##_bufalloc(CORBA_unsigned_long count) { \
    return uninitialised_buffer<type>(count);                                    \
  }
TEV_C_BUFALLOC_TYPES(TEV_C_BUFALLOC_DEFINITION_)
#undef TEV_C_BUFALLOC_DEFINITION_

#define TEV_C_ALLOCBUF_DEFINITION_(name, type)                                   \
  TEV_EXPORT type* CORBA_sequence_##name##_allocbuf(CORBA_unsigned_long count) { \
    return zeroed_buffer<type>(count);                                           \
  }
TEV_C_BUILTIN_TYPES(TEV_C_ALLOCBUF_DEFINITION_)
#undef TEV_C_ALLOCBUF_DEFINITION_

TEV_EXPORT int _TEV_C_MallocFailure(size_t bytes) {
  tev_DebugPrintf("*** tev_malloc(%zu) failed.  Returning NIL.\n", bytes);
  return 0;
}

TEV_EXPORT void _TEV_C_SetProtocolError(TEV_C_ENVIRONMENT* env, tev_ProtocolException pe) {
  struct Mapping {
    TEV_C_ExceptionCode code;
    tev_cardinal completion;
  };
  // Indexed by the numeric value of pe, so the rows must keep the order of the protocol
  // exceptions. MAYBE marks failures after which the call may have run at the server.
  const Mapping mappings[] = {
      {nullptr, TEV_C_COMPLETED_NO},                   // Success: not a failure
      {ex_CORBA_BAD_TYPECODE, TEV_C_COMPLETED_NO},     // NoSuchClassAtServer
      {ex_CORBA_BAD_TYPECODE, TEV_C_COMPLETED_NO},     // ClassVersionMismatch
      {ex_CORBA_BAD_OPERATION, TEV_C_COMPLETED_NO},    // NoSuchMethodOnClass
      {ex_CORBA_BAD_PARAM, TEV_C_COMPLETED_NO},        // GarbageArguments
      {ex_CORBA_UNKNOWN, TEV_C_COMPLETED_MAYBE},       // Unknown
      {ex_CORBA_COMM_FAILURE, TEV_C_COMPLETED_MAYBE},  // LostConnection
      {ex_CORBA_BAD_OPERATION, TEV_C_COMPLETED_NO},    // RequestRejected
      {ex_CORBA_NO_RESPONSE, TEV_C_COMPLETED_MAYBE},   // RequestTimeout
  };
  // Row 0 has no code, so success is handled like a value past the end of the table.
  const bool known = pe < std::size(mappings) && mappings[pe].code;
  // An unknown protocol exception still marks the environment failed; its code stays as it was.
  const TEV_C_ExceptionCode code = known ? mappings[pe].code : env->returnCode;
  set_system_exception(env, code, 0, known ? mappings[pe].completion : TEV_C_COMPLETED_NO);
}

TEV_EXPORT void _TEV_C_ConvertError(TEV_C_ENVIRONMENT* env, tev_Error* err,
                                    tev_cardinal completion) {
  // Starts outside the table, so an error for which no index is stored ends in the fallback below,
  // as an index past the end does: INTERNAL with minor code 1000.
  int index = -1;
  tev_cardinal minor = tev_CORBAizeSystemErr(err, &index);
  TEV_C_ExceptionCode code = tevc::system_exception_of_index(index);
  if (!code) {
    code = ex_CORBA_INTERNAL;
    minor = 1000;
  }
  set_system_exception(env, code, minor, completion);
}

}  // extern "C"
