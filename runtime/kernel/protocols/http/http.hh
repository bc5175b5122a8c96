#pragma once

// The HTTP 1.0 protocol: plain calls on resources and tunnelled calls of any method, the text
// lines that tunnelled values travel as, and http: handles.

#include <cstdint>
#include <string>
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

// Each call's place in its message; the numbers are those of the protocol's state tables.
// The header list and body of a plain message are walked the same way on both sides: the steps
// of HeaderWalk, counted from the walk's first state.
enum State : int {
  plain_start = 0,
  plain_object = 1,
  plain_request_record = 2,
  plain_url = 3,
  plain_request_headers = 4,  // .. 13, then 14
  plain_finish_request = 14,
  plain_read_header = 100,
  plain_interpret_reply = 101,
  plain_reply_record = 102,
  plain_reply_status = 103,
  plain_reply_headers = 104,  // .. 113, then 114
  plain_reply_read = 114,
  plain_reply_done = 115,
  tunnel_start = 200,
  tunnel_object = 201,
  tunnel_arguments = 202,
  tunnel_read_header = 203,
  tunnel_interpret_reply = 204,
  tunnel_results = 205,
  tunnel_reply_done = 206,
  serve_read_header = 300,
  serve_plain_interpret = 301,
  serve_plain_server_id = 302,
  serve_plain_ih = 303,
  serve_plain_request_record = 304,
  serve_plain_url = 305,
  serve_plain_request_headers = 306,  // .. 315, then 316
  serve_plain_request_read = 316,
  serve_plain_begin_reply = 400,
  serve_plain_reply_record = 401,
  serve_plain_status = 402,
  serve_plain_reply_headers = 403,  // .. 412, then 413
  serve_plain_finish_reply = 413,
  serve_plain_done = 414,
  serve_plain_exception = 415,
  serve_tunnel_interpret = 500,
  serve_tunnel_server_id = 501,
  serve_tunnel_ih = 502,
  serve_tunnel_arguments = 503,
  serve_tunnel_begin_reply = 504,
  serve_tunnel_results = 505,
  serve_tunnel_done = 506,
  serve_tunnel_exception = 507,
};

enum HeaderWalk : int {
  walk_count = 0,
  walk_record = 1,
  walk_name = 2,
  walk_has_value = 3,
  walk_value = 4,
  walk_end_header = 5,
  walk_end_list = 6,
  walk_has_body = 7,
  walk_body = 8,
  walk_end_message = 9,
  walk_after = 10,
};

enum Mode : int {
  client_plain = 0,
  client_tunnelled = 1,
  server_plain = 2,
  server_tunnelled = 3,
  server_unread = 4,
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

// ---- text lines

// Reads one line without its line end; a line above 64 KiB is marshal minor 9.
bool read_line(tev_Transport t, std::string* line, tev_Error* err);
bool write_text(tev_Transport t, const std::string& text, tev_Error* err);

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
void text_input_enum(tev_Call call, tev_shortcardinal* value, tev_Error* err);
void text_output_object(tev_Call call, tev_Object object, tev_Class static_type, tev_Error* err);
void text_input_object(tev_Call call, tev_Object* object, tev_Class static_type, tev_Error* err);

// ---- http: handles

tev_boolean parse_url(const char* sbh, char** ih, char** sid, char** mstid, char** cinfo,
                      tev_cardinal* cinfo_length, tev_Error* err);

// Whether TEV_HTTP_PROXY_INFO names a usable proxy now.
bool proxy_set();

// The http: form of an object named by a server id "httpd.<host>_<port>" and a path.
std::string url_of(const char* sid, const char* ih);

}  // namespace tevk::http
