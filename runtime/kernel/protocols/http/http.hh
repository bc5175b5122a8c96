#pragma once

// The HTTP 1.0 protocol: plain calls on resources and tunnelled calls of any method, the text
// lines that tunnelled values travel as, and http: handles.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "minor_codes.hh"
#include "tevkern_protocols.h"

namespace tevk::http {

// The minor codes of this protocol's own failures.
namespace codes {
inline constexpr MinorCode line_break{tev_ErrorType_bad_param, 0};  // CR or LF inside a header
inline constexpr MinorCode no_object{tev_ErrorType_bad_param, 8};
inline constexpr MinorCode bad_url{tev_ErrorType_inv_objref, 0};
inline constexpr MinorCode wrong_version{tev_ErrorType_marshal, 5};
inline constexpr MinorCode bad_number{tev_ErrorType_marshal, 6};
inline constexpr MinorCode malformed{tev_ErrorType_marshal, 9};
}  // namespace codes

inline constexpr char resource_type_id[] = "tev:Tev_Http_1_0_resource_object";
inline constexpr char protocol_info[] = "http_1_0";

// The header list and body of a plain message are walked the same way on both sides, in these
// steps, counted from the walk's first state.
enum HeaderWalk : int {
  walk_count,
  walk_record,
  walk_name,
  walk_has_value,
  walk_value,
  walk_end_header,
  walk_end_list,
  walk_has_body,
  walk_body,
  walk_end_message,
  walk_after,
};

// Each call's place in its message; the numbers are those of the protocol's state tables.
enum State : int {
  plain_start = 0,
  plain_object,
  plain_request_record,
  plain_url,
  plain_request_headers,  // and the rest of the walk
  plain_finish_request = plain_request_headers + walk_after,
  plain_read_header = 100,
  plain_interpret_reply,
  plain_reply_record,
  plain_reply_status,
  plain_reply_headers,  // and the rest of the walk
  plain_reply_read = plain_reply_headers + walk_after,
  plain_reply_done,
  tunnel_start = 200,
  tunnel_object,
  tunnel_arguments,
  tunnel_read_header,
  tunnel_interpret_reply,
  tunnel_results,
  tunnel_reply_done,
  serve_read_header = 300,
  serve_plain_interpret,
  serve_plain_server_id,
  serve_plain_ih,
  serve_plain_request_record,
  serve_plain_url,
  serve_plain_request_headers,  // and the rest of the walk
  serve_plain_request_read = serve_plain_request_headers + walk_after,
  serve_plain_begin_reply = 400,
  serve_plain_reply_record,
  serve_plain_status,
  serve_plain_reply_headers,  // and the rest of the walk
  serve_plain_finish_reply = serve_plain_reply_headers + walk_after,
  serve_plain_done,
  serve_plain_exception,
  serve_tunnel_interpret = 500,
  serve_tunnel_server_id,
  serve_tunnel_ih,
  serve_tunnel_arguments,
  serve_tunnel_begin_reply,
  serve_tunnel_results,
  serve_tunnel_done,
  serve_tunnel_exception,
};

enum Mode : int {
  client_plain,
  client_tunnelled,
  server_plain,
  server_tunnelled,
  server_unread,
};

struct Header {
  std::string name;
  std::string value;
  bool has_value = false;
};

// What a call knows of its message (ca_prdata).
struct CallData {
  int state = 0;
  int mode = 0;
  uint32_t remaining = 0;     // headers still to write
  bool head = false;          // the request's method is HEAD
  bool length_given = false;  // the caller wrote a Content-Length header
  bool request_read = false;  // a server read the whole request
  std::vector<Header> headers;
  size_t cursor = 0;
  std::string method;
  std::string path;
  std::string params;
  char separator = 0;  // the ';' or '?' before params; 0 without params
  std::string server_id;
  bool has_server_id = false;
  int16_t status = 0;
  std::string reason;
  bool has_content_length = false;
  uint32_t content_length = 0;
};

inline CallData* data_of(tev_Call call) {
  return static_cast<CallData*>(call->ca_prdata);
}

// The protocol's record, built once.
tev_Protocol protocol();

// A broken order of slot calls: a failed consistency check, reported on err.
void unexpected_state(tev_Call call, tev_Error* err, const char* file = __builtin_FILE(),
                      int line = __builtin_LINE());

// ---- the message flow

inline constexpr char version_line[] = " HTTP/1.0\r\n";

namespace flow {

// Whether a method is one that a plain call maps onto HTTP, and whether a type is a resource.
bool plain_method_name(const char* name);
bool is_resource(tev_Class type);
// A header's text may not hold a line end: true, with err set, when it does.
bool refuse_line_breaks(std::string_view text, tev_Error* err);
bool write(tev_Call call, std::string_view text, tev_Error* err);
bool flush(tev_Call call, tev_Error* err);
// Ends an outgoing message in its last state, plain or tunnelled: its bytes leave and the call
// moves to the state after it. Any other state is an unexpected order of slot calls, reported at
// the caller's line.
bool finish_message(tev_Call call, State plain_last, State plain_after, State tunnel_last,
                    State tunnel_after, tev_Error* err, const char* file = __builtin_FILE(),
                    int line = __builtin_LINE());

// The message slots, by side.
tev_boolean start_request(tev_Call call, tev_cardinal, tev_Error* err);
tev_boolean finish_request(tev_Call call, tev_Message*, tev_Error* err);
tev_ProtocolException interpret_reply(tev_Call call, tev_cardinal* exception_index, tev_Error* err);
tev_boolean reply_read(tev_Call call, tev_Error* err);
tev_boolean interpret_request(tev_Call call, tev_Error* err);
tev_boolean request_read(tev_Call call, tev_Error* err);
tev_boolean begin_reply(tev_Call call, tev_boolean, tev_cardinal, tev_Error* err);
tev_boolean finish_reply(tev_Call call, tev_Error* err);
tev_boolean begin_exception(tev_Call call, tev_cardinal exception_index, tev_ProtocolException pe,
                            tev_cardinal, tev_Error* err);
tev_boolean finish_exception(tev_Call call, tev_Error* err);

// The value and object slots that plain calls share with the text encoding, over those that
// fill_text_slots set.
void fill_shared_slots(tev_Protocol p);

// The string slot of that set, through which the call's target is read too.
void shared_input_string(tev_Call call, char** value, tev_cardinal* length, tev_cardinal limit,
                         tev_Error* err);

// The object-reference slots: the call's target (the discriminator) in the request line, any
// other reference in its text form.
void output_object_id(tev_Call call, tev_Object object, tev_boolean discriminator,
                      tev_Class static_type, tev_Error* err);
void input_object_id(tev_Call call, tev_Object* object, tev_boolean discriminator,
                     tev_Class static_type, tev_Error* err);

}  // namespace flow

// ---- text lines

// Reads one line without its line end; a line above 64 KiB is marshal minor 9.
bool read_line(tev_Transport t, std::string* line, tev_Error* err);

// True for the states in which values travel as text lines.
bool text_state(int state);

// Fills the value slots with the text encoding, for the states that carry values as text; the
// message flow then takes over the slots that plain calls also use.
void fill_text_slots(tev_Protocol p);

// The text forms that the message flow shares.
void text_output_string(tev_Call call, const char* value, tev_cardinal length, tev_cardinal limit,
                        tev_Error* err);
void text_input_string(tev_Call call, char** value, tev_cardinal* length, tev_cardinal limit,
                       tev_Error* err);
void text_output_bytes(tev_Call call, const tev_byte* value, tev_cardinal length,
                       tev_cardinal limit, tev_Error* err);
void text_input_bytes(tev_Call call, tev_byte** value, tev_cardinal* length, tev_cardinal limit,
                      tev_Error* err);
void text_output_cardinal(tev_Call call, tev_cardinal value, tev_Error* err);
void text_input_cardinal(tev_Call call, tev_cardinal* value, tev_Error* err);
void text_output_optional(tev_Call call, tev_boolean present, tev_Error* err);
void text_input_optional(tev_Call call, tev_boolean* present, tev_Error* err);
void text_output_enum(tev_Call call, tev_shortcardinal value, tev_Error* err);
void text_input_enum(tev_Call call, tev_shortcardinal* value, tev_Error* err);
void text_output_object(tev_Call call, tev_Object object, tev_Class static_type, tev_Error* err);
void text_input_object(tev_Call call, tev_Object* object, tev_Class static_type, tev_Error* err);

// ---- reading messages

bool is_content_length(std::string_view name);

// The first line of a request into d's method, head, path, separator and params, or of a reply
// into d's status and reason. Text of another shape is marshal minor 9, a version but 1.0 minor 5.
bool read_request_line(tev_Call call, CallData& d, tev_Error* err);
bool read_status_line(tev_Call call, CallData& d, tev_Error* err);

// The header lines up to the empty one into d.headers, with TEV_ServerID and Content-Length also
// kept apart; a block above 1 MiB or a line of no header is marshal minor 9.
bool read_header_block(tev_Call call, CallData& d, tev_Error* err);

// Whether a reply carries a body at all, whatever its headers say.
bool reply_has_body(const CallData& d);

// A body, held to limit (0 for none), handed to the caller in memory it frees. A reply's body is
// its declared length or, without one, everything to the end of the connection; a request's is
// its declared length.
bool read_reply_body(tev_Call call, CallData& d, tev_cardinal limit, tev_byte** value,
                     tev_cardinal* length, tev_Error* err);
bool read_request_body(tev_Call call, CallData& d, tev_cardinal limit, tev_byte** value,
                       tev_cardinal* length, tev_Error* err);

// ---- http: handles

tev_boolean parse_url(const char* sbh, char** ih, char** sid, char** mstid, char** cinfo,
                      tev_cardinal* cinfo_length, tev_Error* err);

// Whether TEV_HTTP_PROXY_INFO names a usable proxy now.
bool proxy_set();

// The http: form of an object named by a server id "httpd.<host>_<port>" and a path.
std::string url_of(const char* sid, const char* ih);

}  // namespace tevk::http
