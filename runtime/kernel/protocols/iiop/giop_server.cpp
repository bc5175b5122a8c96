// The server's side of GIOP: finding a request's method by its operation, and the headers of
// replies and of the exceptions sent in their place.

#include "giop_messages.hh"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "cdr_slots.hh"
#include "iiop_minors.hh"
#include "ior.hh"
#include "locks.hh"
#include "memory.hh"
#include "object.hh"
#include "raise.hh"
#include "trace.hh"

namespace tevk::iiop::giop {
namespace {

tev_Method method_named(tev_Class type, std::string_view operation, bool attribute,
                        tev_Class* found_in, int depth) {
  if (!type || depth > 64) return nullptr;
  for (tev_cardinal i = 0; i < type->cl_methodCount; ++i) {
    tev_Method m = &type->cl_methods[i];
    if (m->me_name && names_operation(m->me_name, operation, attribute)) {
      *found_in = type;
      return m;
    }
  }
  for (tev_cardinal i = 0; type->cl_sclses && i < type->cl_sclsCount; ++i)
    if (tev_Method m = method_named(type->cl_sclses[i], operation, attribute, found_in, depth + 1))
      return m;
  return nullptr;
}

// The class's own methods, its supertypes depth-first, then the root type. An operation that
// begins with '_' is also looked up without the attribute prefix, so that _is_a reaches the
// root type's "-is-a". Names are matched in place: a request builds none.
tev_Method find_method(tev_Class type, std::string_view operation, tev_Class* found_in) {
  for (const bool attribute : {true, false}) {
    if (tev_Method m = method_named(type, operation, attribute, found_in, 0)) return m;
    if (tev_Method m = method_named(tev_rootClass, operation, attribute, found_in, 0)) return m;
    if (operation.empty() || operation[0] != '_') break;
  }
  return nullptr;
}

// Traces whether the routine named `routine` began the reply of `size` bytes; answers `begun`.
bool traced_start(tev_Call call, const char* routine, bool begun, tev_cardinal size,
                  const tev_Error* err) {
  if (begun)
    TEV_TRACE(IIOP, "%s:  started reply %lu (size %lu).\n", routine,
              static_cast<unsigned long>(call->ca_SN), static_cast<unsigned long>(size));
  else
    TEV_TRACE(IIOP, "%s:  err <%s> starting reply %lu (size %lu).\n", routine,
              tev_GetErrorTypeDetails(err->type)->name, static_cast<unsigned long>(call->ca_SN),
              static_cast<unsigned long>(size));
  return begun;
}

}  // namespace

tev_boolean interpret_request(tev_Call call, tev_Error* err) {
  tev_IIOPPacket p = packet_of(call);
  if (p->pk_msgType != msg_request) return raise(err, marshal_not_a_request);
  uint8_t response = 0;
  // The key and the operation are read into rooms of their own when they are short, as they
  // usually are, so that a request allocates neither.
  char operation_room[64];
  char* operation_text = nullptr;
  tev_cardinal operation_length = 0;
  cdr::drop_object_key(p);
  if (!cdr::get<uint8_t>(p, &response, err) ||
      !cdr::get_bytes_in(p, p->pk_keyRoom, sizeof p->pk_keyRoom, &p->pk_objKey, &p->pk_objKeyLen, 0,
                         err) ||
      !cdr::get_string_in(p, operation_room, sizeof operation_room, &operation_text,
                          &operation_length, 0, err)) {
    call->ca_pe = tev_ProtocolException_GarbageArguments;
    return false;
  }
  const OwnedString owned_operation(operation_text == operation_room ? nullptr : operation_text);
  tev_Class type = nullptr;
  if (is_own_key_prefix(p->pk_objKey, p->pk_objKeyLen) && p->pk_objKeyLen > 4) {
    // get_bytes_in ends the key with a NUL, so the type id after the prefix is a C string that
    // stops within the key.
    const char* id = reinterpret_cast<const char*>(p->pk_objKey) + 4;
    Locked held(tev_prmu);
    type = tev_FindClassFromID(id);
  } else {
    TEV_TRACE(IIOP, "_IIOP_InterpretRequest:  object key not an TEV object key\n");
  }
  if (!type) {
    TEV_TRACE(IIOP, "%s  (call %lu) %s %p (%ul)\n",
              "_IIOP_InterpretRequest:", static_cast<unsigned long>(call->ca_SN),
              "Can't find tev_Class for object_key", static_cast<void*>(p->pk_objKey),
              p->pk_objKeyLen);
    call->ca_pe = tev_ProtocolException_NoSuchClassAtServer;
    return false;
  }
  tev_Class found_in = nullptr;
  tev_Method method =
      find_method(type, std::string_view(operation_text, operation_length), &found_in);
  if (!method) {
    TEV_TRACE(IIOP, "%s  (call %lu) %s \"%s\" with methodID = <%s>.\n",
              "_IIOP_InterpretRequest:", static_cast<unsigned long>(call->ca_SN),
              "Can't find method on class", type->cl_name, operation_text);
    call->ca_pe = tev_ProtocolException_NoSuchMethodOnClass;
    return raise(err, MinorCode{tev_ErrorType_bad_operation, 0});
  }
  call->ca_introType = found_in;
  call->ca_method = method;
  TEV_TRACE(IIOP, "%sclass %s, method %s is %p (%s).\n", "_IIOP_InterpretRequest:  ", type->cl_name,
            operation_text, static_cast<void*>(method), method->me_name);
  tev_byte* principal = nullptr;
  tev_cardinal principal_length = 0;
  if (!cdr::get_bytes(p, &principal, &principal_length, encapsulated_limit, err)) {
    if (tracing(debug_bit::IIOP | debug_bit::SECURITY))
      trace("%s:  error <%s> fetching principal of call %lu (%s)\n", "_IIOP_InterpretRequest",
            tev_GetErrorTypeDetails(err->type)->name, static_cast<unsigned long>(call->ca_SN),
            method->me_name);
    call->ca_pe = tev_ProtocolException_RequestRejected;
    return false;
  }
  if (tracing(debug_bit::IIOP | debug_bit::SECURITY))
    trace("%s:  Principal of call %lu (%s) is %lu bytes at %p\n", "_IIOP_InterpretRequest",
          static_cast<unsigned long>(call->ca_SN), method->me_name,
          static_cast<unsigned long>(principal_length), static_cast<void*>(principal));
  tev_free(principal);
  TEV_TRACE(IIOP, "_IIOP_InterpretRequest:  returning TRUE\n");
  return true;
}

tev_boolean request_read(tev_Call call, tev_Error* err) {
  return end_input(call, err);
}

tev_cardinal begin_sizing_reply(tev_Call call, tev_boolean, tev_Error* err) {
  packet_of(call)->pk_byteOrder = cdr::little_endian;
  clear(err);
  return reply_fixed_size;
}

tev_boolean begin_reply(tev_Call call, tev_boolean exceptions_possible, tev_cardinal size,
                        tev_Error* err) {
  tev_IIOPPacket p = packet_of(call);
  TEV_TRACE(IIOP, "%s %lu, argSize %lu, exceptions %s.\n", "_IIOP_BeginReply:  SN",
            static_cast<unsigned long>(call->ca_SN), static_cast<unsigned long>(size),
            exceptions_possible ? "TRUE" : "FALSE");
  p->pk_position = 0;
  p->pk_byteOrder = cdr::little_endian;
  p->pk_msgSize = size;
  const bool begun =
      begin_output(call->ca_transport, err) &&
      put_header(call, p, msg_reply, size - std::min(size, header_size), err, {0, call->ca_SN, 0});
  if (!begun && !TEV_ERRNOK(*err)) raise(err, internal_nothing_to_write);
  return traced_start(call, "_IIOP_BeginReply", begun, size, err);
}

tev_boolean finish_reply(tev_Call call, tev_Error* err) {
  return finish_message(call, "reply", err);
}

namespace {

// The repository id of an exception: the method's own for an index, else the system
// exception of the protocol exception. An index or protocol exception without one is sent as
// the system exception UNKNOWN.
const char* exception_id(tev_Call call, tev_cardinal index, tev_ProtocolException pe, bool* user) {
  *user = index > 0;
  if (index > 0) {
    if (call->ca_method && index <= call->ca_method->me_exceptionCount)
      return call->ca_method->me_exceptionVector[index - 1];
    TEV_TRACE(IIOP, "Invalid exception index %u specified for method %s.\n", index,
              call->ca_method ? call->ca_method->me_name : "");
  } else if (const char* id = system_exception_id(pe)) {
    return id;
  } else {
    TEV_TRACE(IIOP,
              "(iiop:FigureNameOfException):  Unknown tev_ProtocolException value passed:  "
              "%lu.\n",
              static_cast<unsigned long>(pe));
  }
  *user = false;
  return system_exception_id(tev_ProtocolException_Unknown);
}

}  // namespace

tev_cardinal begin_sizing_exception(tev_Call call, tev_cardinal index, tev_ProtocolException pe,
                                    tev_Error* err) {
  tev_IIOPPacket p = packet_of(call);
  p->pk_byteOrder = cdr::little_endian;
  bool user = false;
  const char* id = exception_id(call, index, pe, &user);
  TEV_TRACE(IIOP, "_IIOP_BeginSizingException:  exception string is <%s>\n", id);
  p->pk_position = reply_fixed_size;
  tev_cardinal size = reply_fixed_size +
                      cdr::size_counted(p, static_cast<tev_cardinal>(std::strlen(id)) + 1, 0, err);
  if (!user) size += cdr::size_fixed(p, 4, 4) + cdr::size_fixed(p, 4, 4);
  return size;
}

tev_boolean begin_exception(tev_Call call, tev_cardinal index, tev_ProtocolException pe,
                            tev_cardinal size, tev_Error* err) {
  tev_IIOPPacket p = packet_of(call);
  bool user = false;
  const char* id = exception_id(call, index, pe, &user);
  // A system exception's header is the whole message, whatever size the caller had.
  if (!user) size = begin_sizing_exception(call, index, pe, err);
  p->pk_position = 0;
  p->pk_msgSize = size;
  const bool begun =
      begin_output(call->ca_transport, err) &&
      put_header(call, p, msg_reply, size - std::min(size, header_size), err,
                 {0, call->ca_SN, user ? 1u : 2u}) &&
      cdr::put_string(p, id, static_cast<tev_cardinal>(std::strlen(id)), err) &&
      (user || (cdr::put<uint32_t>(p, index ? tev_ProtocolException_Unknown : pe, err) &&
                cdr::put<uint32_t>(p, 2, err)));
  return traced_start(call, "_IIOP_BeginException", begun, size, err);
}

}  // namespace tevk::iiop::giop
