// GIOP 1.0 messages: the request and reply headers, the messages that the protocol consumes
// itself, and the IIOP record's message slots. On a bare byte stream the size in each header is
// the only boundary, so every message is read to exactly that size and never beyond it.

#include "giop.hh"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <new>
#include <string>

#include "cdr_slots.hh"
#include "connection.hh"
#include "iiop_minors.hh"
#include "ior.hh"
#include "locks.hh"
#include "memory.hh"
#include "object.hh"
#include "packet.hh"
#include "raise.hh"
#include "server.hh"
#include "servers.hh"
#include "trace.hh"
#include "transport_io.hh"
#include "value_slots.hh"

namespace tevk::iiop {
namespace {

struct Version {
  tev_cardinal major = 1;
  tev_cardinal minor = 0;
};

const Version& version_of(tev_Call call) {
  static const Version one_zero;
  if (!call->ca_connection || !call->ca_connection->co_protocolData) return one_zero;
  return *static_cast<const Version*>(call->ca_connection->co_protocolData);
}

tev_IIOPPacket packet_of(tev_Call call) {
  return static_cast<tev_IIOPPacket>(call->ca_prdata);
}

bool boundaried(tev_Transport t) {
  return t->tr_class && t->tr_class->tc_boundaried;
}

const char* message_name(tev_cardinal type) {
  static const char* const names[] = {"Request",       "Reply",       "CancelRequest",
                                      "LocateRequest", "LocateReply", "CloseConnection",
                                      "MessageError"};
  return type < 7 ? names[type] : "(unrecognized message)";
}

// ---- writing

// The header of a message, and the little-endian words that follow it (at most three), in one
// piece: every message is written from position 0 and the words need no padding after it.
bool put_header(tev_Call call, tev_IIOPPacket p, tev_cardinal type, tev_cardinal size,
                tev_Error* err, std::initializer_list<tev_cardinal> words = {}) {
  const Version& v = version_of(call);
  tev_byte bytes[header_size + 12] = {'G',
                                      'I',
                                      'O',
                                      'P',
                                      static_cast<tev_byte>(v.major),
                                      static_cast<tev_byte>(v.minor),
                                      1,
                                      static_cast<tev_byte>(type)};
  tev_cardinal at = 8;
  const auto store = [&](tev_cardinal word) {
    for (int i = 0; i < 4; ++i) bytes[at++] = static_cast<tev_byte>(word >> (8 * i));
  };
  store(size);
  for (const tev_cardinal word : words)
    if (at < sizeof bytes) store(word);
  const bool written = cdr::put_opaque(p, bytes, at, err);
  tev_Transport t = p->pk_transport;
  const bool in_place = written && t->tr_outBuff && t->tr_outNext >= at;
  p->pk_headerBuffer = in_place ? t->tr_outBuff : nullptr;
  p->pk_headerOffset = in_place ? t->tr_outNext - at : 0;
  return written;
}

// A message whose size was reckoned wrong is set right while all of it is still in the output
// buffer; once part of it has left, the peer would read the rest as the next message, so the
// connection has to close.
bool settle_size(tev_IIOPPacket p, tev_Error* err) {
  tev_Transport t = p->pk_transport;
  if (p->pk_headerBuffer && p->pk_headerBuffer == t->tr_outBuff &&
      uint64_t{p->pk_headerOffset} + p->pk_position == t->tr_outNext) {
    const tev_cardinal size = p->pk_position - header_size;
    for (int i = 0; i < 4; ++i)
      p->pk_headerBuffer[p->pk_headerOffset + 8 + i] = static_cast<tev_byte>(size >> (8 * i));
    return true;
  }
  return raise(err, comm_failure::output_abandoned);
}

bool begin_output(tev_Transport t, tev_Error* err) {
  clear(err);
  if (!boundaried(t)) return true;
  if (t->tr_class->tc_begin_message(t, false, err) == tev_ReadHeaderResult_Success) return true;
  if (!TEV_ERRNOK(*err)) raise(err, comm_failure::no_message_begun);
  return false;
}

bool end_output(tev_Transport t, tev_Error* err) {
  if (boundaried(t)) return t->tr_class->tc_end_message(t, true, nullptr, err);
  return t->tr_class->tc_write_bytes(t, nullptr, 0, true, err);
}

bool finish_message(tev_Call call, const char* what, tev_Error* err) {
  tev_IIOPPacket p = packet_of(call);
  if (p->pk_msgSize != p->pk_position)
    TEV_TRACE(IIOP, "IIOP bad message size %lu in \"%s\" %s %ld.  %lu bytes actually output.\n",
              static_cast<unsigned long>(p->pk_msgSize),
              call->ca_method ? call->ca_method->me_name : "", what, static_cast<long>(call->ca_SN),
              static_cast<unsigned long>(p->pk_position));
  if (p->pk_msgSize != p->pk_position && !settle_size(p, err)) return false;
  const bool ended = end_output(call->ca_transport, err);
  p->pk_position = 0;
  return ended;
}

// A message of only a header, on a packet of its own.
void send_bare_message(tev_Call call, tev_cardinal type) {
  tev_Error err = TEV_INIT_NO_ERR;
  tev_IIOPPacket p = cdr::make_packet(call->ca_transport, cdr::little_endian, 0, &err);
  if (p && begin_output(call->ca_transport, &err) && put_header(call, p, type, 0, &err))
    end_output(call->ca_transport, &err);
  cdr::destroy_packet(p);
  tev_FreeErrp(&err);
}

// ---- reading

// Drops what is left of a message that the protocol consumed itself.
bool check_boundaries(tev_Call call, tev_Error* err) {
  tev_IIOPPacket p = packet_of(call);
  const auto left =
      static_cast<long long>(header_size) + p->pk_msgSize - static_cast<long long>(p->pk_position);
  if (left != 0) {
    const char* peer = "*";
    if (tev_Connection c = call->ca_connection) {
      if (c->co_port && c->co_peerinfo)
        peer = static_cast<const char*>(c->co_peerinfo);
      else if (c->co_server)
        peer = c->co_server->sr_id;
    }
    TEV_TRACE(IIOP,
              "_IIOP_CheckBoundaries:  Warning:  Received IIOP \"%s\" message on connection "
              "\"%s\" with %d bytes of trailing garbage.\n",
              message_name(p->pk_msgType), peer, static_cast<int>(left));
  }
  if (!cdr::skip_to_end(p, err)) return false;
  tev_Transport t = call->ca_transport;
  if (boundaried(t)) return t->tr_class->tc_end_message(t, true, nullptr, err);
  return true;
}

bool end_input(tev_Call call, tev_Error* err) {
  tev_IIOPPacket p = packet_of(call);
  // Whatever the reader left of the message (trailing bytes, an unread body) is dropped, so
  // that it is never taken for the next header.
  const bool skipped = cdr::skip_to_end(p, err);
  p->pk_position = 0;
  p->pk_inputEnd = 0;
  tev_Transport t = call->ca_transport;
  if (skipped && boundaried(t)) return t->tr_class->tc_end_message(t, true, nullptr, err);
  return skipped;
}

bool locate_status(const tev_byte* key, tev_cardinal length, tev_IOR* forward) {
  OwnKey own;
  if (!split_own_key(key, length, &own)) return false;
  const std::string sid(own.sid), ih(own.ih);
  tev_Error err = TEV_INIT_NO_ERR;
  tev_Server server = find_server(sid.c_str(), false, nullptr, 0, &err);
  tev_FreeErrp(&err);
  if (!server) {
    TEV_TRACE(IIOP, "_IIOP_SendLocateReply:  No local server with sid \"%s\".\n", sid.c_str());
    return false;
  }
  tev_EnterServer(server, tev_rootClass);
  bool here = false;
  if (!server->sr_objs) {
    TEV_TRACE(IIOP, "%s %s is in closed server %s.\n", "_IIOP_SendLocateReply:  instance",
              ih.c_str(), sid.c_str());
  } else if (tev_Object object = find_object_in_server(ih.c_str(), server)) {
    here = true;
    if (!object->ob_server->sr_true) {
      *forward = cached_or_built_ior(object, &err);
      here = *forward != nullptr;
      tev_FreeErrp(&err);
    }
  } else {
    TEV_TRACE(IIOP, "%s %s not found in server %s.\n", "_IIOP_SendLocateReply:  instance",
              ih.c_str(), sid.c_str());
  }
  tev_ExitServer(server, tev_rootClass);
  return here;
}

bool send_locate_reply(tev_Call call, tev_cardinal request_id, const tev_byte* key,
                       tev_cardinal length, tev_Error* err) {
  TEV_TRACE(IIOP, "(tev_IIOP:SendLocateReply): %lu, 0x%p (%ld bytes)\n",
            static_cast<unsigned long>(request_id), static_cast<const void*>(key),
            static_cast<long>(length));
  tev_IOR forward = nullptr;
  const bool found = locate_status(key, length, &forward);
  const tev_cardinal status = !found ? 0 : forward ? 2 : 1;
  if (tracing(debug_bit::IIOP)) {
    OwnedString printable(_tev_IIOP_PrintableKey(key, length));
    static const char* const names[] = {"UNKNOWN_OBJECT", "OBJECT_HERE", "OBJECT_FORWARD"};
    trace("_IIOP_SendLocateReply:  replying with %s to LocateRequest for <%s>\n", names[status],
          printable ? printable.get() : "");
  }
  tev_IIOPPacket p = cdr::make_packet(call->ca_transport, cdr::little_endian, 0, err);
  if (!p) return false;
  tev_cardinal size = 8;
  if (forward) {
    p->pk_position = 20;
    size += size_of_ior_body(p, forward);
    p->pk_position = 0;
  }
  const bool sent =
      begin_output(call->ca_transport, err) && put_header(call, p, msg_locate_reply, size, err) &&
      cdr::put<uint32_t>(p, request_id, err) && cdr::put<uint32_t>(p, status, err) &&
      (!forward || write_ior_body(p, forward, err)) && end_output(call->ca_transport, err);
  cdr::destroy_packet(p);
  if (!sent)
    TEV_TRACE(IIOP, "_IIOP_SendLocateReply:  error %s on attempt to reply.\n",
              tev_GetErrorTypeDetails(err->type)->name);
  return sent;
}

// The body of a message that the protocol answers or drops itself.
bool consume_message(tev_Call call, tev_cardinal type, tev_cardinal* request_id, tev_Error* err) {
  tev_IIOPPacket p = packet_of(call);
  switch (type) {
    case msg_cancel_request:
      if (!cdr::get<uint32_t>(p, request_id, err) || !check_boundaries(call, err)) return false;
      TEV_TRACE(IIOP, "_IIOP_ReadHeader:  Cancel for request %lu received and discarded.\n",
                static_cast<unsigned long>(*request_id));
      return true;
    case msg_locate_request: {
      tev_byte* key = nullptr;
      tev_cardinal length = 0;
      if (!cdr::get<uint32_t>(p, request_id, err) || !cdr::get_bytes(p, &key, &length, 0, err))
        return false;
      Owned<tev_byte> owned(key);
      if (!check_boundaries(call, err)) return false;
      if (tracing(debug_bit::IIOP)) {
        OwnedString printable(_tev_IIOP_PrintableKey(key, length));
        trace("_IIOP_ReadHeader:  LocateRequest for object <%s> received.\n",
              printable ? printable.get() : "");
      }
      return send_locate_reply(call, *request_id, key, length, err);
    }
    case msg_locate_reply: {
      tev_cardinal status = 0;
      if (!cdr::get<uint32_t>(p, request_id, err) || !cdr::get<uint32_t>(p, &status, err))
        return false;
      if (status == 2 && !read_ior_body(p, err)) return false;
      if (!check_boundaries(call, err)) return false;
      TEV_TRACE(IIOP, "_IIOP_ReadHeader:  LocateReply for request %lu received, status %lu.\n",
                static_cast<unsigned long>(*request_id), static_cast<unsigned long>(status));
      return true;
    }
    case msg_close_connection:
    case msg_message_error:
      if (!check_boundaries(call, err)) return false;
      TEV_TRACE(IIOP, "_IIOP_ReadHeader:  %s advisory received.\n", message_name(type));
      return true;
    default:
      return false;
  }
}

// The first 8 octets of a header. A header that arrives in pieces is waited for.
tev_ReadHeaderResultCode read_fixed_header(tev_Transport t, tev_byte* head, tev_Error* err) {
  tev_TransportReport report{};
  const tev_cardinal n = _tev_transportReadUpTo(t, head, 8, &report, err);
  if (TEV_ERRNOK(*err)) return tev_ReadHeaderResult_Error;
  if (n == 8) return tev_ReadHeaderResult_Success;
  if (report.eof) return tev_ReadHeaderResult_EOF;
  if (n == 0) return tev_ReadHeaderResult_NoData;
  if (report.eom || _tev_transportReadBytes(t, head + n, 8 - n, err) != 8 - n) {
    TEV_TRACE(IIOP, "_IIOP_ReadHeader:  partial message header encountered.  %ld bytes.\n",
              static_cast<long>(n));
    tev_FreeErrp(err);
    raise(err, comm_failure_bad_header);
    return tev_ReadHeaderResult_Error;
  }
  return tev_ReadHeaderResult_Success;
}

// A header that is not GIOP 1.0, or of an unknown type, is answered with MessageError; the
// error returned then ends the connection, as nothing after it can be trusted to be a message.
tev_ReadHeaderResultCode refuse_message(tev_Call call, const char* why, tev_Error* err) {
  TEV_TRACE(IIOP, "_IIOP_ReadHeader:  %s; answering with MessageError.\n", why);
  send_bare_message(call, msg_message_error);
  raise(err, comm_failure_bad_header);
  return tev_ReadHeaderResult_Error;
}

tev_ReadHeaderResultCode read_header(tev_Call call, tev_cardinal* reply_flag,
                                     tev_cardinal* request_id, tev_Error* err) {
  tev_Transport t = call->ca_transport;
  tev_IIOPPacket p = packet_of(call);
  clear(err);
  if (boundaried(t)) {
    const tev_ReadHeaderResultCode begun = t->tr_class->tc_begin_message(t, true, err);
    if (begun == tev_ReadHeaderResult_Error) {
      if (tracing(debug_bit::IIOP | debug_bit::INCOMING))
        trace("%s:  error %s on transport_begin_message (input)\n", "_IIOP_ReadHeader",
              tev_GetErrorTypeDetails(err->type)->name);
      tev_FreeErrp(err);
      raise(err, comm_failure_bad_header);
      return begun;
    }
    if (begun != tev_ReadHeaderResult_Success) return begun;
  }
  p->pk_position = 0;
  p->pk_inputEnd = 0;
  tev_byte head[8];
  const tev_ReadHeaderResultCode got = read_fixed_header(t, head, err);
  if (got != tev_ReadHeaderResult_Success) return got;
  p->pk_position = 8;
  const Version& v = version_of(call);
  if (std::memcmp(head, "GIOP", 4) != 0 || head[4] != v.major || head[5] != v.minor)
    return refuse_message(call, "not a GIOP 1.0 header", err);
  const tev_cardinal type = head[7];
  p->pk_byteOrder = head[6] == 1 ? cdr::little_endian : cdr::big_endian;
  p->pk_msgType = type;
  if (!cdr::get<uint32_t>(p, &p->pk_msgSize, err)) return tev_ReadHeaderResult_Error;
  p->pk_inputEnd = uint64_t{header_size} + p->pk_msgSize;
  if (type > msg_message_error) return refuse_message(call, "unknown message type", err);

  tev_cardinal id = 0;
  bool ok = true;
  if (type == msg_request || type == msg_reply) {
    tev_cardinal contexts = 0;
    ok = cdr::get<uint32_t>(p, &contexts, err);
    for (tev_cardinal i = 0; ok && i < contexts; ++i) {
      tev_cardinal context_id = 0;
      tev_byte* data = nullptr;
      tev_cardinal length = 0;
      ok = cdr::get<uint32_t>(p, &context_id, err) && cdr::get_bytes(p, &data, &length, 0, err);
      tev_free(data);
    }
    ok = ok && cdr::get<uint32_t>(p, &id, err);
    *reply_flag = type == msg_reply;
  } else {
    ok = consume_message(call, type, &id, err);
  }
  if (tracing(debug_bit::IIOP))
    tev_DebugPrintf("%s %s #%lu, %u bytes, byte order %s.\n",
                    "_IIOP_ReadHeader:  ", message_name(type), static_cast<unsigned long>(id),
                    static_cast<unsigned>(p->pk_msgSize),
                    p->pk_byteOrder ? "little-endian" : "big-endian");
  if (!ok) return tev_ReadHeaderResult_Error;
  *request_id = id;
  return type <= msg_reply ? tev_ReadHeaderResult_Success : tev_ReadHeaderResult_Handled;
}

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

tev_boolean finish_reply(tev_Call call, tev_Error* err) {
  return finish_message(call, "reply", err);
}

tev_boolean reply_read(tev_Call call, tev_Error* err) {
  return end_input(call, err);
}

tev_cardinal exception_index_of_id(tev_Method method, const char* id) {
  TEV_TRACE(IIOP, "(FigureExceptionIndexFromIDLName):  exception <%s> received.\n", id);
  for (tev_cardinal i = 0; method && i < method->me_exceptionCount; ++i)
    if (std::strcmp(method->me_exceptionVector[i], id) == 0) return i + 1;
  TEV_TRACE(IIOP, "(FigureExceptionIndexFromIDLName):  no exception on method '%s' with ID '%s'.\n",
            method ? method->me_name : "", id);
  return 0;
}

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
  if (!begun) {
    if (!TEV_ERRNOK(*err)) raise(err, internal_nothing_to_write);
    TEV_TRACE(IIOP, "_IIOP_BeginReply:  err <%s> starting reply %lu (size %lu).\n",
              tev_GetErrorTypeDetails(err->type)->name, static_cast<unsigned long>(call->ca_SN),
              static_cast<unsigned long>(size));
    return false;
  }
  TEV_TRACE(IIOP, "_IIOP_BeginReply:  started reply %lu (size %lu).\n",
            static_cast<unsigned long>(call->ca_SN), static_cast<unsigned long>(size));
  return true;
}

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
  if (!begun) {
    TEV_TRACE(IIOP, "_IIOP_BeginException:  err <%s> starting reply %lu (size %lu).\n",
              tev_GetErrorTypeDetails(err->type)->name, static_cast<unsigned long>(call->ca_SN),
              static_cast<unsigned long>(size));
    return false;
  }
  TEV_TRACE(IIOP, "_IIOP_BeginException:  started reply %lu (size %lu).\n",
            static_cast<unsigned long>(call->ca_SN), static_cast<unsigned long>(size));
  return true;
}

// ---- the call's packet and the connection's version

char* form_protocol_handle(tev_Object) {
  return _tev_Strdup(iiop_pinfo);
}

void* create_data_block(tev_Error* err) {
  auto* data = new (std::nothrow) Version;
  if (!data) return raise_no_memory(err, sizeof(Version));
  clear(err);
  return data;
}

void free_data_block(void* data) {
  delete static_cast<Version*>(data);
}

tev_boolean init_call(tev_Call call, tev_Error* err) {
  tev_Transport t = call->ca_connection->co_transport;
  tev_IIOPPacket p = cdr::make_packet(t, cdr::little_endian, 0, err);
  if (!p) return false;
  call->ca_prdata = p;
  call->ca_transport = t;
  return true;
}

tev_boolean finish_call(tev_Call call, tev_Error* err) {
  clear(err);
  if (tev_IIOPPacket p = packet_of(call)) {
    if (p->pk_resumed) free_saved(static_cast<SavedInput*>(p->pk_resumed));
    cdr::destroy_packet(p);
    call->ca_prdata = nullptr;
  }
  if (tev_Connection c = call->ca_connection) {
    // On a thread of its own a request ends while the connection's reader may close it; the
    // transport changes under the server's mutex.
    Locked held(c->co_server->sr_lock);
    call->ca_transport = c->co_transport;
  }
  return true;
}

tev_Protocol_s* make_record() {
  static tev_Protocol_s record{};
  record.pr_concurrent_requests = true;
  record.pr_sizing_required = true;
  record.pr_form_protocol_handle = form_protocol_handle;
  record.pr_create_data_block = create_data_block;
  record.pr_free_data_block = free_data_block;
  record.pr_init_call = init_call;
  record.pr_start_request = start_request;
  record.pr_discard_output = discard_output;
  record.pr_finish_request = finish_request;
  record.pr_read_header = read_header;
  record.pr_delay_interp = delay_interp;
  record.pr_resume_interp = resume_interp;
  record.pr_abandon_delayed_interp = abandon_delayed_interp;
  record.pr_interpret_reply = interpret_reply;
  record.pr_discard_input = discard_input;
  record.pr_reply_read = reply_read;
  record.pr_interpret_request = interpret_request;
  record.pr_request_read = request_read;
  record.pr_begin_sizing_reply = begin_sizing_reply;
  record.pr_begin_reply = begin_reply;
  record.pr_finish_reply = finish_reply;
  record.pr_begin_sizing_exception = begin_sizing_exception;
  record.pr_begin_exception = begin_exception;
  record.pr_finish_exception = finish_reply;
  record.pr_prefinish_call = nullptr;
  record.pr_finish_call = finish_call;
  fill_cdr_value_slots(&record);
  fill_object_slots(&record);
  return &record;
}

}  // namespace

tev_Protocol protocol() {
  static tev_Protocol_s* record = nullptr;
  Locked held(tev_prmu);
  if (!record) record = make_record();
  return record;
}

}  // namespace tevk::iiop
