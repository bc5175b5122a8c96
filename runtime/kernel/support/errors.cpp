// The table of error types, and freeing, copying and mapping error values.

#include <cstring>

#include "owned.hh"
#include "tevkern_containers.h"
#include "tevkern_errors.h"

namespace {

constexpr char corba[] = "(a standard CORBA system exception)";

constexpr const char* descriptions[] = {
    "(the error code that signals success)",
    corba,
    corba,
    corba,
    corba,
    corba,
    corba,
    corba,
    corba,
    corba,
    corba,
    corba,
    corba,
    corba,
    corba,
    corba,
    corba,
    corba,
    corba,
    corba,
    corba,
    corba,
    corba,
    corba,
    corba,
    corba,
    "caller violated locking precondition",
    "locking meta-object broken",
    "caller asked for RPC interruption",
    "a standard GSS security error",
    "Internal bug in kernel",
    "Pointer to invalid data structure encountered",
    "Couldn't allocated dynamic memory",
    "Kernel tev_Object that has bad fields",
    "An attempt was made to fill an array or structure beyond its fixed limit",
    "Specified protocol was already in registry of protocols",
    "Specified transport was already in registry of transports",
    "Locking precondition not met",
    "Bogus protocol info",
    "Invalid arguments for function",
    "[Un]RegisterGCInterest failed",
    "Attempt to marshal or unmarshal to/from a non-existent connection",
    "Received discriminant for closed server",
    "Object can't be located on specified server",
    "Can't determine object",
    "Condition variables not available to kernel",
};
static_assert(std::size(descriptions) == tev_ErrorType_count);

void free_nothing(tev_Error*) {}

// The shapes with a heap text own it; every other shape owns nothing.
void free_text(tev_Error* e) {
  tev_full_free(e->members.BadProtocolInfo.text, __FILE__, __LINE__);
}

void free_second_word_text(tev_Error* e) {
  tev_full_free(e->members.BadArguments.text, __FILE__, __LINE__);
}

template <class Shape>
constexpr void (*freer_of)(tev_Error*) = free_nothing;
template <>
constexpr void (*freer_of<tev_ErrText>)(tev_Error*) = free_text;
template <>
constexpr void (*freer_of<tev_ErrWordText>)(tev_Error*) = free_second_word_text;

}  // namespace

#define TEVK_DEFINE_DETAILS_(name, shape)                  \
  extern "C" const tev_ErrorTypeDetails tev_ETS_##name = { \
      #name, descriptions[tev_ErrorType_##name], freer_of<shape>};
TEV_ERROR_TYPES(TEVK_DEFINE_DETAILS_)
#undef TEVK_DEFINE_DETAILS_

namespace {

#define TEVK_DETAILS_ADDRESS_(name, shape) &tev_ETS_##name,
const tev_ErrorTypeDetails* const details_by_type[] = {TEV_ERROR_TYPES(TEVK_DETAILS_ADDRESS_)};
#undef TEVK_DETAILS_ADDRESS_

// The minor code of a failed consistency check becomes a number of its source position, so
// that a system exception tells where the kernel broke.
tev_cardinal check_position_code(const tev_Error* e) {
  const char* file = e->file ? e->file : "";
  const tev_cardinal crc = _tev_CRC32(file, std::strlen(file));
  return (crc % 32771u) * 10000u + static_cast<tev_cardinal>(e->line) + 1000u;
}

}  // namespace

extern "C" {

const tev_Error tev_success_err = TEV_INIT_NO_ERR;

const tev_ErrorTypeDetails* tev_GetErrorTypeDetails(int index) {
  _tev_Assert(index >= 0 && index < tev_ErrorType_count, "uninitialized tev_Error?");
  return details_by_type[index];
}

const char* tev_ErrorFile(const tev_Error* e) {
  _tev_Assert(e != nullptr, "tev_ErrorFile(NIL)");
  return e->file;
}

int tev_ErrorLine(const tev_Error* e) {
  _tev_Assert(e != nullptr, "tev_ErrorLine(NIL)");
  return e->line;
}

void tev_FreeErrp(tev_Error* e) {
  _tev_Assert(e != nullptr, "tev_FreeErrp(NIL)");
  if (e->type != tev_ErrorType_success) tev_GetErrorTypeDetails(e->type)->freer(e);
}

void tev_FreeNestedErr(tev_Error* e) {
  if (!e) return;
  tev_FreeErrp(e);
  tev_full_free(e, __FILE__, __LINE__);
}

tev_Error* tev_ErrDup(const tev_Error* e) {
  if (!e) return nullptr;
  auto* copy = static_cast<tev_Error*>(tev_full_malloc(sizeof(tev_Error), __FILE__, __LINE__));
  if (copy) *copy = *e;
  return copy;
}

#define TEVK_DEFINE_QUA_(name, shape)                                         \
  shape* tev_ErrpQua_##name(tev_Error* e) {                                   \
    return e && e->type == tev_ErrorType_##name ? &e->members.name : nullptr; \
  }
TEV_ERROR_TYPES(TEVK_DEFINE_QUA_)
#undef TEVK_DEFINE_QUA_

tev_cardinal tev_CORBAizeSystemErr(tev_Error* e, int* index) {
  const int type = e->type;
  tev_cardinal minor = 0;
  *index = type - 1;
  switch (type) {
    case tev_ErrorType_bad_param:
    case tev_ErrorType_no_memory:
    case tev_ErrorType_imp_limit:
    case tev_ErrorType_comm_failure:
    case tev_ErrorType_inv_objref:
    case tev_ErrorType_marshal:
    case tev_ErrorType_bad_typecode:
    case tev_ErrorType_bad_operation:
    case tev_ErrorType_no_resources:
      minor = e->members.bad_param.minor;
      break;
    case tev_ErrorType_internal:
      minor = e->members.internal.minor == 29 ? check_position_code(e) : e->members.internal.minor;
      break;
    case tev_ErrorType_bad_locks:
      *index = tev_ErrorType_internal - 1;
      minor = 7;
      break;
    case tev_ErrorType_broken_locks:
      *index = tev_ErrorType_internal - 1;
      minor = 1;
      break;
    case tev_ErrorType_interrupted:
      *index = tev_ErrorType_no_response - 1;
      minor = 65536u + e->members.interrupted.set;
      break;
    case tev_ErrorType_gss_security:
      *index = tev_ErrorType_no_permission - 1;
      minor = e->members.gss_security.minor;
      break;
    default:
      if (type < tev_ErrorType_unknown || type > tev_ErrorType_data_conversion) *index = -1;
      break;
  }
  tev_FreeErrp(e);
  return minor;
}

}  // extern "C"
