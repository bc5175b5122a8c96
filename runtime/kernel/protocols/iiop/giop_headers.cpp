// Reading a GIOP message header, and the messages that the protocol answers or drops itself:
// CancelRequest, LocateRequest and LocateReply, CloseConnection and MessageError.

#include "giop_messages.hh"

#include <cstring>
#include <string>

#include "cdr_slots.hh"
#include "connection.hh"
#include "iiop_minors.hh"
#include "ior.hh"
#include "memory.hh"
#include "object.hh"
#include "raise.hh"
#include "server.hh"
#include "servers.hh"
#include "trace.hh"
#include "transport_io.hh"

namespace tevk::iiop::giop {
namespace {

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

// Begins the LocateReply on a boundaried transport; a failure is traced, as the reply is sent
// from inside the reading of a header and nobody else sees its error.
bool begin_locate_reply(tev_Transport t, tev_Error* err) {
  clear(err);
  if (!boundaried(t)) return true;
  const tev_ReadHeaderResultCode begun = t->tr_class->tc_begin_message(t, false, err);
  _tev_Assert(begun <= tev_ReadHeaderResult_Handled,
              "_IIOP_SendLocateReply: bad tev_ReadHeaderResultCode value");
  if (begun == tev_ReadHeaderResult_Success) return true;
  if (TEV_ERRNOK(*err)) {
    TEV_TRACE(IIOP, "_IIOP_SendLocateReply:  error %s on transport_begin_message (output)\n",
              tev_GetErrorTypeDetails(err->type)->name);
  } else {
    raise(err, comm_failure::no_message_begun);
  }
  return false;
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
  const bool sent = begin_locate_reply(call->ca_transport, err) &&
                    put_header(call, p, msg_locate_reply, size, err) &&
                    cdr::put<uint32_t>(p, request_id, err) && cdr::put<uint32_t>(p, status, err) &&
                    (!forward || write_ior_body(p, forward, err)) &&
                    end_output(call->ca_transport, err);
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

}  // namespace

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
    _tev_Assert(begun <= tev_ReadHeaderResult_Handled,
                "iiop:ReadHeader -- bad tev_ReadHeaderResultCode value");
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

}  // namespace tevk::iiop::giop
