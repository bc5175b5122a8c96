// The HTTP 1.0 message flow. Every slot checks the call's state, does the text work of that
// step and moves the call on: plain calls map a resource's GET, HEAD and POST onto ordinary
// HTTP messages, tunnelled calls carry any other method with its values as text lines. This file
// holds a call's data, the header read on both sides and the protocol's record.

#include "http.hh"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <string_view>

#include "connection.hh"
#include "connections.hh"
#include "locks.hh"
#include "owned.hh"
#include "raise.hh"
#include "trace.hh"
#include "transport_io.hh"
#include "types.hh"
#include "value_slots.hh"

namespace tevk::http {
namespace flow {

// The match is exact and case-sensitive, so "get" is not a plain method, and a null name gives
// false. init_call uses this to choose a client call's mode, and interpret_request to decide what
// an ordinary HTTP request may reach.
bool plain_method_name(const char* name) {
  return name && (std::strcmp(name, "GET") == 0 || std::strcmp(name, "HEAD") == 0 ||
                  std::strcmp(name, "POST") == 0);
}

// False when the type is null or when no class is known under resource_type_id. The subtype test
// is the unlocked form, so tev_otmu is held around it; the lookup by id comes before the lock is
// taken.
bool is_resource(tev_Class type) {
  tev_Class resource = tev_FindClassFromID(resource_type_id);
  if (!resource || !type) return false;
  Locked held(tev_otmu);
  return is_sub_object_type_unlocked(type, resource);
}

// Text that goes into a header must not end it early or forge another.
bool refuse_line_breaks(std::string_view text, tev_Error* err) {
  // Either character alone is enough: "a\nb" is refused as much as "a\r\nb". Note the sense of the
  // result: true means refused, the reverse of write and flush.
  if (text.find_first_of("\r\n") == std::string_view::npos) return false;
  raise(err, codes::line_break);
  return true;
}

// Empty text succeeds without touching the transport, and err is cleared even then. Callers can
// therefore chain writes with || and stop at the first failure, whose error stays in err.
bool write(tev_Call call, std::string_view text, tev_Error* err) {
  clear(err);
  return text.empty() ||
         wire::put(call->ca_transport, reinterpret_cast<const tev_byte*>(text.data()), text.size(),
                   err);
}

// A write of no bytes with the flag set to true, which pushes out what earlier writes left
// buffered.
bool flush(tev_Call call, tev_Error* err) {
  tev_Transport t = call->ca_transport;
  return t->tr_class->tc_write_bytes(t, nullptr, 0, true, err);
}

bool finish_message(tev_Call call, State plain_last, State plain_after, State tunnel_last,
                    State tunnel_after, tev_Error* err, const char* file, int line) {
  CallData& d = *data_of(call);
  if (d.state != plain_last && d.state != tunnel_last)
    return unexpected_state(call, err, file, line), false;
  // The state moves only after the flush succeeds, so a failed flush leaves the call in its last
  // sending state.
  if (!flush(call, err)) return false;
  // For finish_request this takes a plain call from state 14 to 100 and a tunnelled one from 202
  // to 203, where read_header expects them.
  d.state = d.state == plain_last ? plain_after : tunnel_after;
  return true;
}

}  // namespace flow

namespace {

using namespace flow;

// ---- message slots

char* form_protocol_handle(tev_Object) {
  char text[32];
  std::snprintf(text, sizeof text, "http_%hu_%hu", static_cast<unsigned short>(1),
                static_cast<unsigned short>(0));
  // The slot has no error parameter, so a failed copy is reported on stderr, its error freed here,
  // and the caller gets null.
  tev_Error err = TEV_INIT_NO_ERR;
  char* handle = tev_StrdupE(text, &err);
  if (!handle) {
    std::fprintf(stderr, "_http_form_protocol_handle couldn't tev_StrdupE\n");
    tev_FreeErrp(&err);
  }
  return handle;
}

// A small zeroed block that free_data_block gives back. Nothing about a call is kept in it; that
// lives in the CallData that init_call makes.
void* create_data_block(tev_Error* err) {
  constexpr size_t size = 8;
  void* block = tev_MallocE(size, err);
  if (!block) return raise_no_memory(err, size);
  std::memset(block, 0, size);
  return block;
}

void free_data_block(void* data) {
  tev_free(data);
}

// Chooses the call's mode and first state. An incoming call starts as server_unread, because only
// its headers tell plain from tunnelled. An outgoing call is plain only if its method name and its
// type both fit: a GET introduced by a type that is no resource is tunnelled. ca_transport is null
// when the call has no connection.
tev_boolean init_call(tev_Call call, tev_Error* err) {
  call->ca_transport = call->ca_connection ? call->ca_connection->co_transport : nullptr;
  // The nothrow form turns a lack of memory into an error on err, so no exception leaves the slot.
  auto* d = new (std::nothrow) CallData;
  if (!d) return raise_no_memory(err, sizeof(CallData));
  clear(err);
  if (call->ca_incoming) {
    d->mode = server_unread;
    d->state = serve_read_header;
  } else if (call->ca_method && plain_method_name(call->ca_method->me_name) &&
             is_resource(call->ca_introType)) {
    d->mode = client_plain;
    d->state = plain_start;
  } else {
    d->mode = client_tunnelled;
    d->state = tunnel_start;
  }
  // The call owns the data from here until finish_call deletes it.
  call->ca_prdata = d;
  return true;
}

tev_boolean finish_call(tev_Call call, tev_Error* err) {
  delete data_of(call);
  // With the pointer reset, data_of gives null, which prefinish_call and unexpected_state both
  // allow for.
  call->ca_prdata = nullptr;
  clear(err);
  return true;
}

// Reads the whole first line and header block in one go, then moves to the interpret state. The
// packet type is 1 for a reply and 0 for a request. Both outputs are set only on success; a reply
// is given the call's own serial number and a request 0.
tev_ReadHeaderResultCode read_header(tev_Call call, tev_cardinal* packet_type,
                                     tev_cardinal* serial_number, tev_Error* err) {
  CallData& d = *data_of(call);
  clear(err);
  bool read = false;
  switch (d.state) {
    case plain_read_header:
    case tunnel_read_header:
      read = read_status_line(call, d, err) && read_header_block(call, d, err);
      if (read) {
        *packet_type = 1;
        *serial_number = call->ca_SN;
        d.state = d.state == plain_read_header ? plain_interpret_reply : tunnel_interpret_reply;
      }
      break;
    case serve_read_header:
      read = read_request_line(call, d, err) && read_header_block(call, d, err);
      if (read) {
        *packet_type = 0;
        *serial_number = 0;
        // A TEV_ServerID header is what marks a request as tunnelled. Until this point the mode is
        // server_unread, which begin_exception answers with status 400.
        d.mode = d.has_server_id ? server_tunnelled : server_plain;
        d.state = d.has_server_id ? serve_tunnel_interpret : serve_plain_interpret;
      }
      break;
    default:
      // A client call that is not waiting for a reply has nothing to read, so it gets end of file
      // with err left clear. On the server the same situation is a broken order of slot calls.
      if (d.mode == client_plain || d.mode == client_tunnelled) return tev_ReadHeaderResult_EOF;
      unexpected_state(call, err);
      return tev_ReadHeaderResult_Error;
  }
  if (read) return tev_ReadHeaderResult_Success;
  // This one failure counts as an end of file, not an error. It is freed and err cleared, so the
  // caller does not see an EOF result together with a raised error.
  if (err->type == tev_ErrorType_comm_failure && err->members.comm_failure.minor == 6) {
    tev_FreeErrp(err);
    clear(err);
    return tev_ReadHeaderResult_EOF;
  }
  TEV_TRACE(INCOMING, "_http_ReadHeader:  call %p, error %s in state %d\n",
            static_cast<void*>(call), tev_GetErrorTypeDetails(err->type)->name, d.state);
  return tev_ReadHeaderResult_Error;
}

// The record sets pr_concurrent_requests to false, so a call to this slot or to the next two is a
// failed consistency check.
void* delay_interp(tev_Call, tev_Error* err) {
  tev_DebugPrintf("Not a concurrent protocol\n");
  tev_FullCheckFailed(err, __FILE__, __LINE__);
  return nullptr;
}

void resume_interp(tev_Call, void*) {
  // This slot cannot pass an error back, so it raises the failure on a local one and frees it.
  tev_Error err = TEV_INIT_NO_ERR;
  tev_DebugPrintf("Not a concurrent protocol\n");
  tev_FullCheckFailed(&err, __FILE__, __LINE__);
  tev_FreeErrp(&err);
}

tev_boolean abandon_delayed_interp(void*, tev_Error* err) {
  tev_DebugPrintf("Not a concurrent protocol\n");
  return tev_FullCheckFailed(err, __FILE__, __LINE__);
}

// Messages are read and written as they go, so there is nothing to drop; the caller's error
// stays as it is.
tev_boolean nothing_to_discard(tev_Call, tev_Error*) {
  return true;
}

// HTTP 1.0 carries one plain call on a connection; a tunnelled one is kept only after a whole
// exchange, so that nothing unread is taken for the next message.
tev_boolean prefinish_call(tev_Call call, tev_Error* err) {
  clear(err);
  const CallData* d = data_of(call);
  tev_Connection c = call->ca_connection;
  // Without a connection, or with one not marked co_ioing, there is nothing to close.
  if (!c || !c->co_ioing) return true;
  // A client must have passed reply_read. A server must have sent its reply and also read the
  // request: an exception sent before the arguments were read ends in serve_tunnel_done too, but
  // with request_read false, and the connection is closed.
  const bool whole =
      d && (d->state == tunnel_reply_done || (d->state == serve_tunnel_done && d->request_read));
  if (!whole) close_ioing_connection(c, false);
  return true;
}

// The record is zeroed first, so a slot that nobody fills stays null. The last two calls must keep
// their order: fill_shared_slots replaces some of the slots that fill_text_slots sets, and the
// reverse order would lose the plain message flow.
void build(tev_Protocol p) {
  *p = tev_Protocol_s{};
  p->pr_concurrent_requests = false;
  p->pr_sizing_required = false;
  p->pr_form_protocol_handle = form_protocol_handle;
  p->pr_create_data_block = create_data_block;
  p->pr_free_data_block = free_data_block;
  p->pr_init_call = init_call;
  p->pr_start_request = start_request;
  p->pr_discard_output = nothing_to_discard;
  p->pr_finish_request = finish_request;
  p->pr_read_header = read_header;
  p->pr_delay_interp = delay_interp;
  p->pr_resume_interp = resume_interp;
  p->pr_abandon_delayed_interp = abandon_delayed_interp;
  p->pr_interpret_reply = interpret_reply;
  p->pr_discard_input = nothing_to_discard;
  p->pr_reply_read = reply_read;
  p->pr_interpret_request = interpret_request;
  p->pr_request_read = request_read;
  p->pr_begin_reply = begin_reply;
  p->pr_finish_reply = finish_reply;
  p->pr_begin_exception = begin_exception;
  p->pr_finish_exception = finish_exception;
  p->pr_prefinish_call = prefinish_call;
  p->pr_finish_call = finish_call;
  fill_text_slots(p);
  fill_shared_slots(p);
}

}  // namespace

// Works for a call without data too, which is traced as state -1 and mode -1. The file and line
// default to those of the caller, so the failed check points at the slot that was called out of
// order.
void unexpected_state(tev_Call call, tev_Error* err, const char* file, int line) {
  const CallData* d = data_of(call);
  TEV_TRACE(INCOMING, "_http:  call %p in state %d, mode %d\n", static_cast<void*>(call),
            d ? d->state : -1, d ? d->mode : -1);
  tev_DebugPrintf("Unexpected http state\n");
  tev_FullCheckFailed(err, file, line);
}

// One record serves every call: nothing in it changes once built.
tev_Protocol protocol() {
  static tev_Protocol_s record;
  static std::once_flag built;
  // Threads that arrive together wait here until one of them has built the record, so none sees it
  // half filled.
  std::call_once(built, [] { build(&record); });
  return &record;
}

}  // namespace tevk::http
