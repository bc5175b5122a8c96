// The HTTP 1.0 message flow. Every slot checks the call's state, does the text work of that
// step and moves the call on: plain calls map a resource's GET, HEAD and POST onto ordinary
// HTTP messages, tunnelled calls carry any other method with its values as text lines.

#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "connection.hh"
#include "connections.hh"
#include "http.hh"
#include "locks.hh"
#include "object.hh"
#include "owned.hh"
#include "raise.hh"
#include "server.hh"
#include "servers.hh"
#include "text.hh"
#include "trace.hh"
#include "transport_io.hh"
#include "types.hh"
#include "value_slots.hh"

namespace tevk::http {
namespace {

constexpr char version_line[] = " HTTP/1.0\r\n";

// ---- small helpers

bool plain_method_name(const char* name) {
  return name && (std::strcmp(name, "GET") == 0 || std::strcmp(name, "HEAD") == 0 ||
                  std::strcmp(name, "POST") == 0);
}

bool is_resource(tev_Class type) {
  tev_Class resource = tev_FindClassFromID(resource_type_id);
  if (!resource || !type) return false;
  Locked held(tev_otmu);
  return is_sub_object_type_unlocked(type, resource);
}

// Text that goes into a header must not end it early or forge another.
bool refuse_line_breaks(std::string_view text, tev_Error* err) {
  if (text.find_first_of("\r\n") == std::string_view::npos) return false;
  raise(err, codes::line_break);
  return true;
}

bool write(tev_Call call, std::string_view text, tev_Error* err) {
  clear(err);
  return text.empty() ||
         wire::put(call->ca_transport, reinterpret_cast<const tev_byte*>(text.data()), text.size(),
                   err);
}

bool flush(tev_Call call, tev_Error* err) {
  tev_Transport t = call->ca_transport;
  return t->tr_class->tc_write_bytes(t, nullptr, 0, true, err);
}

// A copy of text for the caller, held to the limit.
void hand_out(std::string_view text, tev_cardinal limit, char** value, tev_cardinal* length,
              tev_Error* err) {
  if (limit && text.size() > limit) {
    raise(err, marshal::over_limit);
    return;
  }
  auto* copy = static_cast<char*>(tev_MallocE(text.size() + 1, err));
  if (!copy) return;
  std::memcpy(copy, text.data(), text.size());
  copy[text.size()] = 0;
  *value = copy;
  *length = static_cast<tev_cardinal>(text.size());
}

// The step of a header walk that begins at base, or -1 outside it.
int walk_step(int state, int base) {
  const int step = state - base;
  return step >= 0 && step < walk_after ? step : -1;
}

int output_walk_base(const CallData& d) {
  return d.mode == client_plain ? plain_request_headers : serve_plain_reply_headers;
}

int input_walk_base(const CallData& d) {
  return d.mode == client_plain ? plain_reply_headers : serve_plain_request_headers;
}

bool in_output_walk(const CallData& d, int step) {
  return (d.mode == client_plain || d.mode == server_plain) &&
         walk_step(d.state, output_walk_base(d)) == step;
}

bool in_input_walk(const CallData& d, int step) {
  return (d.mode == client_plain || d.mode == server_plain) &&
         walk_step(d.state, input_walk_base(d)) == step;
}

void to_output_step(CallData& d, int step) {
  d.state = output_walk_base(d) + step;
}

void to_input_step(CallData& d, int step) {
  d.state = input_walk_base(d) + step;
}

const char* reason_phrase(int status) {
  static const struct {
    int status;
    const char* reason;
  } phrases[] = {
      {200, "OK"},
      {201, "Created"},
      {202, "Accepted"},
      {204, "No Content"},
      {301, "Moved Permanently"},
      {302, "Moved Temporarily"},
      {304, "Not Modified"},
      {400, "Bad Request"},
      {401, "Unauthorized"},
      {403, "Forbidden"},
      {404, "Not Found"},
      {500, "Internal Server Error"},
      {501, "Not Implemented"},
      {502, "Bad Gateway"},
      {503, "Service Unavailable"},
  };
  for (const auto& p : phrases)
    if (p.status == status) return p.reason;
  return "extension-code";
}

// ---- message slots

char* form_protocol_handle(tev_Object) {
  char text[32];
  std::snprintf(text, sizeof text, "http_%hu_%hu", static_cast<unsigned short>(1),
                static_cast<unsigned short>(0));
  tev_Error err = TEV_INIT_NO_ERR;
  char* handle = tev_StrdupE(text, &err);
  if (!handle) {
    std::fprintf(stderr, "_http_form_protocol_handle couldn't tev_StrdupE\n");
    tev_FreeErrp(&err);
  }
  return handle;
}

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

tev_boolean init_call(tev_Call call, tev_Error* err) {
  call->ca_transport = call->ca_connection ? call->ca_connection->co_transport : nullptr;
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
  call->ca_prdata = d;
  return true;
}

tev_boolean finish_call(tev_Call call, tev_Error* err) {
  delete data_of(call);
  call->ca_prdata = nullptr;
  clear(err);
  return true;
}

tev_boolean start_request(tev_Call call, tev_cardinal, tev_Error* err) {
  CallData& d = *data_of(call);
  if (d.state != plain_start && d.state != tunnel_start) return unexpected_state(call, err), false;
  // A request line names its target by instance handle, and a singleton's call sends no target:
  // HTTP has no form for it.
  if (call->ca_introType && call->ca_introType->cl_singleton) return raise(err, codes::no_object);
  d.head = std::strcmp(call->ca_method->me_name, "HEAD") == 0 && d.mode == client_plain;
  if (!write(call, call->ca_method->me_name, err) || !write(call, " ", err)) return false;
  d.state = d.state == plain_start ? plain_object : tunnel_object;
  return true;
}

tev_boolean finish_request(tev_Call call, tev_Message*, tev_Error* err) {
  CallData& d = *data_of(call);
  if (d.state != plain_finish_request && d.state != tunnel_arguments)
    return unexpected_state(call, err), false;
  if (!flush(call, err)) return false;
  d.state = d.state == plain_finish_request ? plain_read_header : tunnel_read_header;
  return true;
}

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
        d.mode = d.has_server_id ? server_tunnelled : server_plain;
        d.state = d.has_server_id ? serve_tunnel_interpret : serve_plain_interpret;
      }
      break;
    default:
      if (d.mode == client_plain || d.mode == client_tunnelled) return tev_ReadHeaderResult_EOF;
      unexpected_state(call, err);
      return tev_ReadHeaderResult_Error;
  }
  if (read) return tev_ReadHeaderResult_Success;
  if (err->type == tev_ErrorType_comm_failure && err->members.comm_failure.minor == 6) {
    tev_FreeErrp(err);
    clear(err);
    return tev_ReadHeaderResult_EOF;
  }
  TEV_TRACE(INCOMING, "_http_ReadHeader:  call %p, error %s in state %d\n",
            static_cast<void*>(call), tev_GetErrorTypeDetails(err->type)->name, d.state);
  return tev_ReadHeaderResult_Error;
}

void* delay_interp(tev_Call, tev_Error* err) {
  tev_DebugPrintf("Not a concurrent protocol\n");
  tev_FullCheckFailed(err, __FILE__, __LINE__);
  return nullptr;
}

void resume_interp(tev_Call, void*) {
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

tev_Method method_in_type(tev_Class type, const char* name, tev_Class* found_in) {
  if (!type) return nullptr;
  for (tev_cardinal i = 0; i < type->cl_methodCount; ++i) {
    tev_Method m = &type->cl_methods[i];
    if (m->me_name && std::strcmp(m->me_name, name) == 0) {
      *found_in = type;
      return m;
    }
  }
  for (tev_cardinal i = 0; i < type->cl_sclsCount; ++i)
    if (tev_Method m =
            method_in_type(type->cl_sclses ? type->cl_sclses[i] : nullptr, name, found_in))
      return m;
  return nullptr;
}

tev_boolean interpret_request(tev_Call call, tev_Error* err) {
  CallData& d = *data_of(call);
  tev_Server server = call->ca_server;
  clear(err);
  if (d.state == serve_plain_interpret) {
    d.state = serve_plain_server_id;
  } else if (d.state == serve_tunnel_interpret) {
    if (d.server_id != server->sr_id) return raise(err, marshal::wrong_server);
    d.state = serve_tunnel_server_id;
  } else {
    return unexpected_state(call, err), false;
  }
  tev_Class type = nullptr;
  {
    tev_EnterServer(server, tev_rootClass);
    tev_Object object = server->sr_objs ? find_object_in_server(d.path.c_str(), server) : nullptr;
    if (object) type = object->ob_class;
    tev_ExitServer(server, tev_rootClass);
  }
  if (!type) {
    TEV_TRACE(INCOMING, "_http_InterpretRequest:  no object <%s> in server <%s>\n", d.path.c_str(),
              server->sr_id);
    return raise(err, codes::no_object);
  }
  // A request without a server id is an ordinary HTTP request: it reaches only a resource's
  // GET, HEAD or POST, whose arguments are the request itself.
  if (d.mode == server_plain && (!plain_method_name(d.method.c_str()) || !is_resource(type))) {
    TEV_TRACE(INCOMING, "_http_InterpretRequest:  plain %s of <%s> refused\n", d.method.c_str(),
              d.path.c_str());
    return raise(err, codes::no_object);
  }
  tev_Class found_in = nullptr;
  tev_Method method = nullptr;
  if (d.mode == server_tunnelled)
    method = method_in_type(tev_rootClass, d.method.c_str(), &found_in);
  if (!method) method = method_in_type(type, d.method.c_str(), &found_in);
  if (!method) return raise(err, codes::no_object);
  call->ca_introType = found_in;
  call->ca_method = method;
  return true;
}

tev_ProtocolException interpret_reply(tev_Call call, tev_cardinal* exception_index,
                                      tev_Error* err) {
  CallData& d = *data_of(call);
  clear(err);
  *exception_index = 0;
  if (d.state == plain_interpret_reply) {
    d.state = plain_reply_record;
    return tev_ProtocolException_Success;
  }
  if (d.state != tunnel_interpret_reply) {
    unexpected_state(call, err);
    return tev_ProtocolException_Unknown;
  }
  d.state = tunnel_results;
  if (d.reason == "Protocol_Exception") {
    if (d.status < 1 || d.status > static_cast<int>(tev_ProtocolException_Not))
      return tev_ProtocolException_Unknown;
    return static_cast<tev_ProtocolException>(d.status);
  }
  if (d.reason == "Non_Protocol_Exception") {
    if (d.status < 1 || static_cast<tev_cardinal>(d.status) > call->ca_method->me_exceptionCount)
      return tev_ProtocolException_Unknown;
    *exception_index = static_cast<tev_cardinal>(d.status);
    return tev_ProtocolException_Success;
  }
  // Anything else that answers, a proxy's error page say, is no result of ours.
  return d.status == 200 ? tev_ProtocolException_Success : tev_ProtocolException_Unknown;
}

tev_boolean reply_read(tev_Call call, tev_Error* err) {
  CallData& d = *data_of(call);
  clear(err);
  if (d.state == plain_reply_read)
    d.state = plain_reply_done;
  else if (d.state == tunnel_results)
    d.state = tunnel_reply_done;
  else
    return unexpected_state(call, err), false;
  return true;
}

tev_boolean request_read(tev_Call call, tev_Error* err) {
  CallData& d = *data_of(call);
  clear(err);
  if (d.state == serve_plain_request_read) {
    d.state = serve_plain_begin_reply;
  } else if (d.state == serve_tunnel_arguments) {
    d.state = serve_tunnel_begin_reply;
  } else {
    return unexpected_state(call, err), false;
  }
  d.request_read = true;
  return true;
}

tev_boolean begin_reply(tev_Call call, tev_boolean, tev_cardinal, tev_Error* err) {
  CallData& d = *data_of(call);
  clear(err);
  if (d.state == serve_plain_begin_reply) {
    d.state = serve_plain_reply_record;
    return true;
  }
  if (d.state != serve_tunnel_begin_reply) return unexpected_state(call, err), false;
  if (!write(call, "HTTP/1.0 200 OK\r\n\r\n", err)) return false;
  d.state = serve_tunnel_results;
  return true;
}

tev_boolean finish_reply(tev_Call call, tev_Error* err) {
  CallData& d = *data_of(call);
  if (d.state != serve_plain_finish_reply && d.state != serve_tunnel_results)
    return unexpected_state(call, err), false;
  if (!flush(call, err)) return false;
  d.state = d.state == serve_plain_finish_reply ? serve_plain_done : serve_tunnel_done;
  return true;
}

tev_boolean begin_exception(tev_Call call, tev_cardinal exception_index, tev_ProtocolException pe,
                            tev_cardinal, tev_Error* err) {
  CallData& d = *data_of(call);
  char line[96];
  switch (d.mode) {
    case server_plain:
      std::snprintf(line, sizeof line, "HTTP/%d.%d %hd %s\r\n", 1, 0, static_cast<short>(500),
                    "Internal Server Error");
      d.state = serve_plain_exception;
      break;
    case server_unread:
      // A request that could not be read is no call of ours: the client hears why.
      std::snprintf(line, sizeof line, "HTTP/%d.%d %hd %s\r\n", 1, 0, static_cast<short>(400),
                    "Bad Request");
      d.state = serve_plain_exception;
      break;
    case server_tunnelled:
      std::snprintf(line, sizeof line, "HTTP/%d.%d %lu %s\r\n\r\n", 1, 0,
                    static_cast<unsigned long>(exception_index ? exception_index : pe),
                    exception_index ? "Non_Protocol_Exception" : "Protocol_Exception");
      d.state = serve_tunnel_exception;
      break;
    default:
      return unexpected_state(call, err), false;
  }
  return write(call, line, err);
}

tev_boolean finish_exception(tev_Call call, tev_Error* err) {
  CallData& d = *data_of(call);
  if (d.state == serve_plain_exception) {
    if (!write(call, "\r\n", err) || !flush(call, err)) return false;
    d.state = serve_plain_done;
    return true;
  }
  if (d.state != serve_tunnel_exception) return unexpected_state(call, err), false;
  if (!flush(call, err)) return false;
  d.state = serve_tunnel_done;
  return true;
}

// HTTP 1.0 carries one plain call on a connection; a tunnelled one is kept only after a whole
// exchange, so that nothing unread is taken for the next message.
tev_boolean prefinish_call(tev_Call call, tev_Error* err) {
  clear(err);
  const CallData* d = data_of(call);
  tev_Connection c = call->ca_connection;
  if (!c || !c->co_ioing) return true;
  const bool whole =
      d && (d->state == tunnel_reply_done || (d->state == serve_tunnel_done && d->request_read));
  if (!whole) close_ioing_connection(c, false);
  return true;
}

// ---- the slots that plain calls share with the text encoding

bool quiet_state(int state) {
  switch (state) {
    case plain_start:
    case tunnel_start:
    case tunnel_arguments:
    case tunnel_results:
    case serve_plain_begin_reply:
    case serve_plain_exception:
    case serve_tunnel_arguments:
    case serve_tunnel_begin_reply:
    case serve_tunnel_results:
    case serve_tunnel_exception:
      return true;
    default:
      return false;
  }
}

void output_record(tev_Call call, tev_Error* err) {
  CallData& d = *data_of(call);
  clear(err);
  if (d.state == plain_request_record)
    d.state = plain_url;
  else if (d.state == serve_plain_reply_record)
    d.state = serve_plain_status;
  else if (in_output_walk(d, walk_record))
    to_output_step(d, walk_name);
  else if (!text_state(d.state))
    unexpected_state(call, err);
}

void input_record(tev_Call call, tev_Error* err) {
  CallData& d = *data_of(call);
  clear(err);
  if (d.state == plain_reply_record)
    d.state = plain_reply_status;
  else if (d.state == serve_plain_request_record)
    d.state = serve_plain_url;
  else if (in_input_walk(d, walk_record))
    to_input_step(d, walk_name);
  else if (d.state != tunnel_results && d.state != serve_tunnel_arguments)
    unexpected_state(call, err);
}

void end_record(tev_Call call, tev_Error* err) {
  CallData& d = *data_of(call);
  clear(err);
  if (in_output_walk(d, walk_end_header)) {
    if (!write(call, "\r\n", err)) return;
    --d.remaining;
    to_output_step(d, d.remaining > 0 ? walk_record : walk_end_list);
  } else if (in_output_walk(d, walk_end_message)) {
    to_output_step(d, walk_after);
  } else if (in_input_walk(d, walk_end_header)) {
    ++d.cursor;
    to_input_step(d, d.cursor < d.headers.size() ? walk_record : walk_end_list);
  } else if (in_input_walk(d, walk_end_message)) {
    to_input_step(d, walk_after);
  } else if (!quiet_state(d.state)) {
    unexpected_state(call, err);
  }
}

// A value slot that plain calls share with the text encoding. In a text state the text form
// takes the value; otherwise the step moves the message on, answering false when the call's
// state takes no such value.
template <auto text, auto step, class Slot = decltype(text)>
struct SharedSlot;

template <auto text, auto step, class... Values>
struct SharedSlot<text, step, void (*)(tev_Call, Values...)> {
  static void take(tev_Call call, Values... values) {
    tev_Error* err = std::get<sizeof...(Values) - 1>(std::forward_as_tuple(values...));
    CallData& d = *data_of(call);
    clear(err);
    if (text_state(d.state))
      text(call, values...);
    else if (!step(call, d, values...))
      unexpected_state(call, err);
  }
};

// A count above the limit is refused before anything is written, whatever the call's state.
bool over_sequence_limit(tev_cardinal length, tev_cardinal limit, tev_Error* err) {
  if (!limit || length <= limit) return false;
  raise(err, bad_param::over_limit);
  return true;
}

void text_output_sequence(tev_Call call, tev_cardinal length, tev_cardinal limit, tev_Error* err) {
  if (!over_sequence_limit(length, limit, err)) text_output_cardinal(call, length, err);
}

bool output_sequence(tev_Call, CallData& d, tev_cardinal length, tev_cardinal limit,
                     tev_Error* err) {
  if (over_sequence_limit(length, limit, err)) return true;
  if (!in_output_walk(d, walk_count)) return false;
  d.remaining = length;
  to_output_step(d, length > 0 ? walk_record : walk_end_list);
  return true;
}

void text_input_sequence(tev_Call call, tev_cardinal* length, tev_cardinal limit, tev_Error* err) {
  tev_cardinal n = 0;
  text_input_cardinal(call, &n, err);
  if (TEV_ERRNOK(*err)) return;
  if (limit && n > limit) {
    raise(err, marshal::over_limit);
    return;
  }
  *length = n;
}

bool input_sequence(tev_Call, CallData& d, tev_cardinal* length, tev_cardinal limit,
                    tev_Error* err) {
  if (!in_input_walk(d, walk_count)) return false;
  if (limit && d.headers.size() > limit) {
    raise(err, marshal::over_limit);
    return true;
  }
  *length = static_cast<tev_cardinal>(d.headers.size());
  d.cursor = 0;
  to_input_step(d, d.headers.empty() ? walk_end_list : walk_record);
  return true;
}

void end_sequence(tev_Call call, tev_Error* err) {
  CallData& d = *data_of(call);
  clear(err);
  if (in_output_walk(d, walk_end_list))
    to_output_step(d, walk_has_body);
  else if (in_input_walk(d, walk_end_list))
    to_input_step(d, walk_has_body);
  else if (!quiet_state(d.state))
    unexpected_state(call, err);
}

bool output_optional(tev_Call call, CallData& d, tev_boolean present, tev_Error* err) {
  if (in_output_walk(d, walk_has_value)) {
    to_output_step(d, present ? walk_value : walk_end_header);
  } else if (in_output_walk(d, walk_has_body)) {
    if (!present && !write(call, "\r\n", err)) return true;
    to_output_step(d, present ? walk_body : walk_end_message);
  } else {
    return false;
  }
  return true;
}

bool input_optional(tev_Call, CallData& d, tev_boolean* present, tev_Error*) {
  if (in_input_walk(d, walk_has_value)) {
    *present = d.headers[d.cursor].has_value;
    to_input_step(d, *present ? walk_value : walk_end_header);
  } else if (in_input_walk(d, walk_has_body)) {
    *present = d.mode == client_plain ? reply_has_body(d) : d.content_length != 0;
    to_input_step(d, *present ? walk_body : walk_end_message);
  } else {
    return false;
  }
  return true;
}

bool output_string(tev_Call call, CallData& d, const char* value, tev_cardinal length, tev_cardinal,
                   tev_Error* err) {
  const std::string_view text(value ? value : "", value ? length : 0);
  if (d.state == plain_url) {
    if (refuse_line_breaks(text, err)) return true;
    const size_t query = text.find_first_of(";?");
    if (query != std::string_view::npos && !write(call, text.substr(query), err)) return true;
    if (!write(call, version_line, err)) return true;
    d.state = plain_request_headers;
  } else if (in_output_walk(d, walk_name)) {
    if (refuse_line_breaks(text, err)) return true;
    if (is_content_length(text)) d.length_given = true;
    if (!write(call, text, err) || !write(call, ":", err)) return true;
    to_output_step(d, walk_has_value);
  } else if (in_output_walk(d, walk_value)) {
    if (refuse_line_breaks(text, err)) return true;
    if (!write(call, " ", err) || !write(call, text, err)) return true;
    to_output_step(d, walk_end_header);
  } else {
    return false;
  }
  return true;
}

bool input_string(tev_Call call, CallData& d, char** value, tev_cardinal* length,
                  tev_cardinal limit, tev_Error* err) {
  switch (d.state) {
    case serve_plain_server_id:
      hand_out(call->ca_server->sr_id, 0, value, length, err);
      d.state = serve_plain_ih;
      return true;
    case serve_tunnel_server_id:
      hand_out(d.server_id, 0, value, length, err);
      d.state = serve_tunnel_ih;
      return true;
    case serve_plain_ih:
    case serve_tunnel_ih:
      hand_out(d.path, 0, value, length, err);
      d.state = d.state == serve_plain_ih ? serve_plain_request_record : serve_tunnel_arguments;
      return true;
    case serve_plain_url: {
      std::string url = d.path;
      if (d.separator) url += d.separator + d.params;
      hand_out(url, limit, value, length, err);
      d.state = serve_plain_request_headers;
      return true;
    }
    default:
      break;
  }
  if (in_input_walk(d, walk_name)) {
    hand_out(d.headers[d.cursor].name, limit, value, length, err);
    to_input_step(d, walk_has_value);
  } else if (in_input_walk(d, walk_value)) {
    hand_out(d.headers[d.cursor].value, limit, value, length, err);
    to_input_step(d, walk_end_header);
  } else {
    return false;
  }
  return true;
}

bool output_enum(tev_Call call, CallData& d, tev_shortcardinal value, tev_Error* err) {
  if (d.state != serve_plain_status) return false;
  char line[96];
  const auto status = static_cast<short>(value);
  std::snprintf(line, sizeof line, "HTTP/%d.%d %hd %s\r\n", 1, 0, status, reason_phrase(status));
  if (write(call, line, err)) d.state = serve_plain_reply_headers;
  return true;
}

bool input_enum(tev_Call, CallData& d, tev_shortcardinal* value, tev_Error*) {
  if (d.state != plain_reply_status) return false;
  *value = static_cast<tev_shortcardinal>(d.status);
  d.state = plain_reply_headers;
  return true;
}

bool output_bytes(tev_Call call, CallData& d, const tev_byte* value, tev_cardinal length,
                  tev_cardinal, tev_Error* err) {
  if (!in_output_walk(d, walk_body)) return false;
  char line[48];
  if (d.length_given)
    std::snprintf(line, sizeof line, "\r\n");
  else
    std::snprintf(line, sizeof line, "Content-Length: %lu\r\n\r\n",
                  static_cast<unsigned long>(length));
  if (!write(call, line, err)) return true;
  if (length && !wire::put(call->ca_transport, value, length, err)) return true;
  to_output_step(d, walk_end_message);
  return true;
}

bool input_bytes(tev_Call call, CallData& d, tev_byte** value, tev_cardinal* length,
                 tev_cardinal limit, tev_Error* err) {
  if (!in_input_walk(d, walk_body)) return false;
  const bool read = d.mode == client_plain ? read_reply_body(call, d, limit, value, length, err)
                                           : read_request_body(call, d, limit, value, length, err);
  if (read) to_input_step(d, walk_end_message);
  return true;
}

// The string slot, through which the discriminator is read too.
constexpr auto shared_input_string = SharedSlot<text_input_string, input_string>::take;

// ---- object references

void exit_server_of(tev_Object object) {
  if (object) tev_ExitServer(object->ob_server, object->ob_class);
}

// What the request line names: the path, or through a proxy the whole address.
std::string request_target(tev_Object object) {
  if (!proxy_set()) return object->ob_ih;
  if (object->ob_sbh && std::strncmp(object->ob_sbh, "http://", 7) == 0) return object->ob_sbh;
  return url_of(object->ob_server->sr_id, object->ob_ih);
}

void output_object_id(tev_Call call, tev_Object object, tev_boolean discriminator,
                      tev_Class static_type, tev_Error* err) {
  CallData& d = *data_of(call);
  clear(err);
  if (!discriminator && text_state(d.state)) {
    text_output_object(call, object, static_type, err);
    return;
  }
  const bool plain = d.state == plain_object;
  if (!discriminator || (!plain && d.state != tunnel_object)) {
    exit_server_of(object);
    unexpected_state(call, err);
    return;
  }
  if (!object) {
    raise(err, codes::no_object);
    return;
  }
  const std::string target = plain ? request_target(object) : std::string(object->ob_ih);
  const std::string server_id = object->ob_server->sr_id;
  exit_server_of(object);
  if (refuse_line_breaks(target, err) || refuse_line_breaks(server_id, err)) return;
  if (plain) {
    if (write(call, target, err)) d.state = plain_request_record;
    return;
  }
  const std::string text = target + version_line + "TEV_ServerID" + ": " + server_id + "\r\n\r\n";
  if (write(call, text, err)) d.state = tunnel_arguments;
}

void input_discriminator(tev_Call call, tev_Object* object, tev_Class static_type, tev_Error* err) {
  char* text = nullptr;
  tev_cardinal length = 0;
  shared_input_string(call, &text, &length, 0xFFFF, err);
  OwnedString sid(text);
  if (TEV_ERRNOK(*err)) return;
  text = nullptr;
  shared_input_string(call, &text, &length, 0xFFFF, err);
  OwnedString ih(text);
  if (TEV_ERRNOK(*err)) return;
  tev_Server server = call->ca_connection->co_server;
  if (std::strcmp(sid.get(), server->sr_id) != 0) {
    raise(err, marshal::wrong_server);
    return;
  }
  tev_EnterServer(server, static_type);
  if (!server->sr_objs) {
    tev_ExitServer(server, static_type);
    raise(err, inv_objref::closed_server);
    return;
  }
  tev_Object found = find_object_in_server(ih.get(), server);
  if (!found) {
    tev_ExitServer(server, static_type);
    raise(err, inv_objref::no_such_instance);
    return;
  }
  bool subtype = false;
  {
    Locked held(tev_otmu);
    subtype = is_sub_object_type_unlocked(found->ob_class, static_type);
  }
  if (!subtype) {
    tev_ExitServer(server, static_type);
    raise(err, inv_objref::wrong_type);
    return;
  }
  *object = found;
}

void input_object_id(tev_Call call, tev_Object* object, tev_boolean discriminator,
                     tev_Class static_type, tev_Error* err) {
  CallData& d = *data_of(call);
  clear(err);
  *object = nullptr;
  if (!call->ca_connection || !static_type) {
    raise(err, bad_param::no_connection_or_limit);
    return;
  }
  if (discriminator && (d.state == serve_plain_server_id || d.state == serve_tunnel_server_id))
    input_discriminator(call, object, static_type, err);
  else if (!discriminator && text_state(d.state))
    text_input_object(call, object, static_type, err);
  else
    unexpected_state(call, err);
}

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
  p->pr_output_record = output_record;
  p->pr_input_record = input_record;
  p->pr_end_record = end_record;
  p->pr_output_sequence = SharedSlot<text_output_sequence, output_sequence>::take;
  p->pr_input_sequence = SharedSlot<text_input_sequence, input_sequence>::take;
  p->pr_end_sequence = end_sequence;
  p->pr_output_optional = SharedSlot<text_output_optional, output_optional>::take;
  p->pr_input_optional = SharedSlot<text_input_optional, input_optional>::take;
  p->pr_output_string = SharedSlot<text_output_string, output_string>::take;
  p->pr_input_string = shared_input_string;
  p->pr_output_enum = SharedSlot<text_output_enum, output_enum>::take;
  p->pr_input_enum = SharedSlot<text_input_enum, input_enum>::take;
  p->pr_output_bytes = SharedSlot<text_output_bytes, output_bytes>::take;
  p->pr_input_bytes = SharedSlot<text_input_bytes, input_bytes>::take;
  p->pr_output_object_id = output_object_id;
  p->pr_input_object_id = input_object_id;
}

}  // namespace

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
  std::call_once(built, [] { build(&record); });
  return &record;
}

}  // namespace tevk::http
