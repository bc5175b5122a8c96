// The client's side of GIOP: a request's header and end, the reply's status and exceptions,
// and replies parked for a call that was not yet waiting for them.

#include "giop_messages.hh"

#include <cstdint>
#include <cstring>
#include <new>

#include "cdr_slots.hh"
#include "iiop_minors.hh"
#include "ior.hh"
#include "memory.hh"
#include "raise.hh"
#include "trace.hh"
#include "transport_io.hh"

namespace tevk::iiop::giop {

// ---- parked replies

struct SavedInput {
  tev_Transport transport;
  tev_byte* bytes;
  int byte_order;
  tev_cardinal type, size, position;
  uint64_t end;
};

void free_saved(SavedInput* saved) {
  tev_Error ignored = TEV_INIT_NO_ERR;
  if (saved->transport) _tev_CloseBufferTransport(saved->transport, nullptr, nullptr, &ignored);
  tev_FreeErrp(&ignored);
  tev_free(saved->bytes);
  delete saved;
}

// Copies the rest of the message, by its size, for the call whose reply it is.
void* delay_interp(tev_Call call, tev_Error* err) {
  tev_IIOPPacket p = packet_of(call);
  const uint64_t rest = p->pk_inputEnd > p->pk_position ? p->pk_inputEnd - p->pk_position : 0;
  auto* saved =
      new (std::nothrow) SavedInput{nullptr,       nullptr,        p->pk_byteOrder, p->pk_msgType,
                                    p->pk_msgSize, p->pk_position, p->pk_inputEnd};
  if (!saved) return raise_no_memory(err, sizeof(SavedInput));
  tev_byte* bytes = nullptr;
  const bool read =
      wire::get_grown(call->ca_transport, static_cast<tev_cardinal>(rest), 1, &bytes, err);
  saved->bytes = bytes;
  tev_Transport t = call->ca_transport;
  if (read && boundaried(t) && !t->tr_class->tc_end_message(t, true, nullptr, err)) {
    free_saved(saved);
    return nullptr;
  }
  if (read) saved->transport = _tev_BufferTransport(static_cast<tev_cardinal>(rest), bytes, err);
  if (!saved->transport) {
    free_saved(saved);
    return nullptr;
  }
  p->pk_position = 0;
  p->pk_inputEnd = 0;
  return saved;
}

void resume_interp(tev_Call call, void* data) {
  auto* saved = static_cast<SavedInput*>(data);
  tev_IIOPPacket p = packet_of(call);
  call->ca_transport = saved->transport;
  p->pk_transport = saved->transport;
  p->pk_byteOrder = saved->byte_order;
  p->pk_msgType = saved->type;
  p->pk_msgSize = saved->size;
  p->pk_position = saved->position;
  p->pk_inputEnd = saved->end;
  p->pk_resumed = saved;
}

tev_boolean abandon_delayed_interp(void* data, tev_Error* err) {
  free_saved(static_cast<SavedInput*>(data));
  clear(err);
  return true;
}

// ---- requests and replies

tev_boolean start_request(tev_Call call, tev_cardinal argument_size, tev_Error* err) {
  tev_IIOPPacket p = packet_of(call);
  TEV_TRACE(IIOP, "%s %p (sn %lu), argSize %lu, class %s (%s), meth %s (%lu)\n",
            "_IIOP_BeginRequest:  call", static_cast<void*>(call),
            static_cast<unsigned long>(call->ca_SN), static_cast<unsigned long>(argument_size),
            call->ca_introType ? call->ca_introType->cl_name : "",
            call->ca_introType ? call->ca_introType->cl_uniqueId : "",
            call->ca_method ? call->ca_method->me_name : "",
            static_cast<unsigned long>(call->ca_method ? call->ca_method->me_id : 0));
  // A request names its target by the object key that the discriminator writes, and a
  // singleton's call writes none: the key would be missing from the header.
  if (call->ca_introType && call->ca_introType->cl_singleton)
    return raise(err, bad_param_no_target);
  if (argument_size > UINT32_MAX - request_fixed_size)
    return raise(err, imp_limit::message_too_long);
  if (!begin_output(call->ca_transport, err)) return false;
  p->pk_position = 0;
  p->pk_byteOrder = cdr::little_endian;
  p->pk_msgSize = argument_size + request_fixed_size;
  const bool response = !(call->ca_method && call->ca_method->me_asynchronous);
  // No service contexts, the request id, then whether a response is expected.
  if (!put_header(call, p, msg_request, argument_size + request_fixed_size - header_size, err,
                  {0, call->ca_SN}) ||
      !cdr::put<uint8_t>(p, response ? 1 : 0, err))
    return false;
  TEV_TRACE(IIOP, "_IIOP_StartRequest:  request %lu begun (argsize %lu).\n",
            static_cast<unsigned long>(call->ca_SN), static_cast<unsigned long>(argument_size));
  return true;
}

// Half a message must not stay in front of the next one: it is dropped while none of it has
// left, and otherwise the connection has to close.
tev_boolean discard_output(tev_Call call, tev_Error* err) {
  packet_of(call)->pk_position = 0;
  return drop_output_message(call->ca_transport, err);
}

tev_boolean discard_input(tev_Call call, tev_Error* err) {
  return end_input(call, err);
}

tev_boolean finish_request(tev_Call call, tev_Message*, tev_Error* err) {
  return finish_message(call, "request", err);
}

tev_boolean reply_read(tev_Call call, tev_Error* err) {
  return end_input(call, err);
}

namespace {

tev_cardinal exception_index_of_id(tev_Method method, const char* id) {
  TEV_TRACE(IIOP, "(FigureExceptionIndexFromIDLName):  exception <%s> received.\n", id);
  for (tev_cardinal i = 0; method && i < method->me_exceptionCount; ++i)
    if (std::strcmp(method->me_exceptionVector[i], id) == 0) return i + 1;
  TEV_TRACE(IIOP, "(FigureExceptionIndexFromIDLName):  no exception on method '%s' with ID '%s'.\n",
            method ? method->me_name : "", id);
  return 0;
}

}  // namespace

tev_ProtocolException interpret_reply(tev_Call call, tev_cardinal* exception_index,
                                      tev_Error* err) {
  tev_IIOPPacket p = packet_of(call);
  tev_cardinal status = 0;
  if (!cdr::get<uint32_t>(p, &status, err)) return tev_ProtocolException_KernelError;
  TEV_TRACE(IIOP, "_IIOP_InterpretReply:  replyStatus on reply %lu is %lu\n",
            static_cast<unsigned long>(call->ca_SN), static_cast<unsigned long>(status));
  switch (status) {
    case 0:
      *exception_index = 0;
      return tev_ProtocolException_Success;
    case 1: {
      char* id = nullptr;
      tev_cardinal length = 0;
      if (!cdr::get_string(p, &id, &length, encapsulated_limit, err))
        return tev_ProtocolException_KernelError;
      OwnedString owned(id);
      *exception_index = exception_index_of_id(call->ca_method, id);
      // An exception that the method does not list cannot be read as one of its results.
      return *exception_index ? tev_ProtocolException_Success : tev_ProtocolException_Unknown;
    }
    case 2: {
      char* id = nullptr;
      tev_cardinal length = 0, minor = 0, completed = 0;
      if (!cdr::get_string(p, &id, &length, encapsulated_limit, err))
        return tev_ProtocolException_KernelError;
      OwnedString owned(id);
      if (!cdr::get<uint32_t>(p, &minor, err) || !cdr::get<uint32_t>(p, &completed, err))
        return tev_ProtocolException_KernelError;
      const tev_ProtocolException pe = protocol_exception_of_id(id);
      *exception_index = minor;
      static const char* const completions[] = {"YES", "NO", "MAYBE"};
      TEV_TRACE(IIOP,
                "_IIOP_InterpretReply:  system exception <%s> received, minor code %lu, "
                "completed %s\n",
                tev_PENames[pe], static_cast<unsigned long>(minor),
                completed < 3 ? completions[completed] : "INVALID");
      return pe;
    }
    case 3:
      tev_DebugPrintf("_IIOP_InterpretReply:  IIOP LOCATION_FORWARD reply received!\n");
      tev_DebugPrintf("_IIOP_InterpretReply:  TEV does not yet handle LOCATION_FORWARD replies.\n");
      return tev_ProtocolException_RequestRejected;
    default:
      TEV_TRACE(IIOP, "_IIOP_InterpretReply:  unexpected reply status %lu.\n",
                static_cast<unsigned long>(status));
      raise(err, marshal_not_a_request);
      return tev_ProtocolException_KernelError;
  }
}

}  // namespace tevk::iiop::giop
