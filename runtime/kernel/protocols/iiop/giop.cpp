// GIOP 1.0 messages: their headers, how each one is ended, and the IIOP record's message slots.
// On a bare byte stream the size in each header is the only boundary, so every message is read
// to exactly that size and never beyond it.

#include "giop_messages.hh"

#include <cstdint>
#include <new>

#include "cdr_slots.hh"
#include "connection.hh"
#include "iiop_minors.hh"
#include "ior.hh"
#include "locks.hh"
#include "memory.hh"
#include "raise.hh"
#include "server.hh"
#include "trace.hh"
#include "transport_io.hh"
#include "value_slots.hh"

namespace tevk::iiop::giop {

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
                tev_Error* err, std::initializer_list<tev_cardinal> words) {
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

namespace {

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

}  // namespace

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

}  // namespace tevk::iiop::giop

namespace tevk::iiop {
namespace {

using namespace giop;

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
