// The value slots that plain calls share with the text encoding: the header list and body that
// a plain message walks through.

#include "http.hh"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <tuple>

#include "connection.hh"
#include "raise.hh"
#include "server.hh"
#include "text.hh"
#include "trace.hh"
#include "value_slots.hh"

namespace tevk::http::flow {
namespace {

// A copy of text for the caller, held to the limit.
void hand_out(std::string_view text, tev_cardinal limit, char** value, tev_cardinal* length,
              tev_Error* err) {
  // A limit of 0 means none. On this error, and on a failed allocation, value and length are left
  // as they were.
  if (limit && text.size() > limit) {
    raise(err, marshal::over_limit);
    return;
  }
  // The extra byte holds a terminating zero that length does not count, so even empty text gives
  // the caller a block of its own.
  auto* copy = static_cast<char*>(tev_MallocE(text.size() + 1, err));
  if (!copy) return;
  std::memcpy(copy, text.data(), text.size());
  copy[text.size()] = 0;
  *value = copy;
  *length = static_cast<tev_cardinal>(text.size());
}

// The step of a header walk that begins at base, or -1 outside it.
int walk_step(int state, int base) {
  // State 106 with base 104 is step 2, walk_name. walk_after lies outside the walk: state 114 with
  // the same base gives -1, because it belongs to whatever follows the message.
  const int step = state - base;
  return step >= 0 && step < walk_after ? step : -1;
}

// A client writes requests and a server writes replies. Any mode but client_plain gets the
// server's base, so the answer means something only for the two plain modes, which in_output_walk
// checks.
int output_walk_base(const CallData& d) {
  return d.mode == client_plain ? plain_request_headers : serve_plain_reply_headers;
}

// The mirror of output_walk_base: a client reads the reply's headers, a server the request's.
int input_walk_base(const CallData& d) {
  return d.mode == client_plain ? plain_reply_headers : serve_plain_request_headers;
}

// The mode test is needed because the base alone would treat tunnelled and unread calls as a plain
// server's.
bool in_output_walk(const CallData& d, int step) {
  return (d.mode == client_plain || d.mode == server_plain) &&
         walk_step(d.state, output_walk_base(d)) == step;
}

bool in_input_walk(const CallData& d, int step) {
  return (d.mode == client_plain || d.mode == server_plain) &&
         walk_step(d.state, input_walk_base(d)) == step;
}

// Does no check of its own; callers first match the current step with in_output_walk. Step
// walk_after lands on plain_finish_request or serve_plain_finish_reply, the states that
// finish_message accepts.
void to_output_step(CallData& d, int step) {
  d.state = output_walk_base(d) + step;
}

// Step walk_after lands on plain_reply_read or serve_plain_request_read, where reply_read and
// request_read take over.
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
  // A status outside the table still needs some reason text: 418 goes out as "418 extension-code".
  return "extension-code";
}

// ---- the slots that plain calls share with the text encoding

bool quiet_state(int state) {
  // States in which the end of a record or sequence needs no action, because end_record and
  // end_sequence have nothing to write or move there. Any state that is neither here nor at the
  // matching step of a walk is an error in those two.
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

// A record has no bytes of its own in HTTP. Its start only moves a plain message on, to the URL,
// the status or the next header's name, and is ignored in the text states.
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

// The reading counterpart of output_record, also without touching the transport, as the first line
// and headers were read before by read_header.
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
    // Ends the header line that output_string began. If the write fails, the count and the step
    // stay as they are.
    if (!write(call, "\r\n", err)) return;
    // This cannot drop below zero, because walk_record is entered only with at least one header
    // left. With two headers the count goes from 2 to 1 and back to walk_record, then to 0 and on
    // to walk_end_list.
    --d.remaining;
    to_output_step(d, d.remaining > 0 ? walk_record : walk_end_list);
  } else if (in_output_walk(d, walk_end_message)) {
    to_output_step(d, walk_after);
  } else if (in_input_walk(d, walk_end_header)) {
    // The cursor moves on only here, so a header's name, has_value and value are all taken from
    // the same entry.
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

// Takes its parameter list from the text form, so each slot gets exactly the signature its text
// function has. The step must accept the same values after the call and its data.
template <auto text, auto step, class... Values>
struct SharedSlot<text, step, void (*)(tev_Call, Values...)> {
  static void take(tev_Call call, Values... values) {
    // Every slot ends with its error pointer, so the last of the values is err.
    tev_Error* err = std::get<sizeof...(Values) - 1>(std::forward_as_tuple(values...));
    CallData& d = *data_of(call);
    clear(err);
    // Text states are tested first, so the steps see only the remaining ones. A step that fails
    // with an error of its own must still return true: false would bring unexpected_state in on
    // top of the error already raised.
    if (text_state(d.state))
      text(call, values...);
    else if (!step(call, d, values...))
      unexpected_state(call, err);
  }
};

// A count above the limit is refused before anything is written, whatever the call's state.
bool over_sequence_limit(tev_cardinal length, tev_cardinal limit, tev_Error* err) {
  // A limit of 0 means none, and a length equal to the limit passes. Sending too many is the
  // caller's bad parameter, while the input slots report the same excess as a marshal error.
  if (!limit || length <= limit) return false;
  raise(err, bad_param::over_limit);
  return true;
}

// In text form a sequence is introduced by its count alone, written as a cardinal once the limit
// has been checked.
void text_output_sequence(tev_Call call, tev_cardinal length, tev_cardinal limit, tev_Error* err) {
  if (!over_sequence_limit(length, limit, err)) text_output_cardinal(call, length, err);
}

bool output_sequence(tev_Call, CallData& d, tev_cardinal length, tev_cardinal limit,
                     tev_Error* err) {
  // True here means handled, with the error already on err.
  if (over_sequence_limit(length, limit, err)) return true;
  if (!in_output_walk(d, walk_count)) return false;
  // end_record counts this down to know when the header list is over. An empty list skips straight
  // to walk_end_list.
  d.remaining = length;
  to_output_step(d, length > 0 ? walk_record : walk_end_list);
  return true;
}

void text_input_sequence(tev_Call call, tev_cardinal* length, tev_cardinal limit, tev_Error* err) {
  tev_cardinal n = 0;
  text_input_cardinal(call, &n, err);
  // The caller's length is set only when the count was read and lies within the limit.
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
  // The headers are already in memory, so their number is known without reading. Three headers
  // against a limit of 2 are refused, and the walk stays at walk_count.
  if (limit && d.headers.size() > limit) {
    raise(err, marshal::over_limit);
    return true;
  }
  *length = static_cast<tev_cardinal>(d.headers.size());
  // The walk over d.headers starts at the first entry; the slots that follow index by this cursor.
  d.cursor = 0;
  to_input_step(d, d.headers.empty() ? walk_end_list : walk_record);
  return true;
}

// Writes nothing for a plain message. The empty line that closes the headers has to wait, as
// output_bytes may still add a Content-Length; output_optional or output_bytes sends it.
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
    // A header without a value skips walk_value, so it goes out as its name and a colon, and
    // end_record adds the line end.
    to_output_step(d, present ? walk_value : walk_end_header);
  } else if (in_output_walk(d, walk_has_body)) {
    // Without a body this is the last chance to close the header list. With one, output_bytes
    // writes the empty line after settling the length.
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
    // A header without a value goes directly to its end, so the caller is not expected to ask for
    // a string.
    to_input_step(d, *present ? walk_value : walk_end_header);
  } else if (in_input_walk(d, walk_has_body)) {
    *present = d.mode == client_plain ? reply_has_body(d) : d.content_length != 0;
    // For a request the body depends on content_length alone, so a missing Content-Length and one
    // of 0 both count as no body and go to walk_end_message.
    to_input_step(d, *present ? walk_body : walk_end_message);
  } else {
    return false;
  }
  return true;
}

bool output_string(tev_Call call, CallData& d, const char* value, tev_cardinal length, tev_cardinal,
                   tev_Error* err) {
  // A null value counts as empty text, whatever length says.
  const std::string_view text(value ? value : "", value ? length : 0);
  if (d.state == plain_url) {
    if (refuse_line_breaks(text, err)) return true;
    // Only the part from the first ';' or '?' is written here, since the target's path goes into
    // the request line through the object slot. For "/a/b?x=1" this sends "?x=1" and then the
    // version, which ends the line.
    const size_t query = text.find_first_of(";?");
    if (query != std::string_view::npos && !write(call, text.substr(query), err)) return true;
    if (!write(call, version_line, err)) return true;
    d.state = plain_request_headers;
  } else if (in_output_walk(d, walk_name)) {
    if (refuse_line_breaks(text, err)) return true;
    // Remembered so that output_bytes does not add a second Content-Length.
    if (is_content_length(text)) d.length_given = true;
    if (!write(call, text, err) || !write(call, ":", err)) return true;
    to_output_step(d, walk_has_value);
  } else if (in_output_walk(d, walk_value)) {
    if (refuse_line_breaks(text, err)) return true;
    // The space goes with the value, after the colon that the name step wrote, giving "Name:
    // value" once both steps are done.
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
      // An ordinary HTTP request carries no server id, so the server's own stands in for it. The
      // target is thus read in the same order for both kinds of request: server id, then path.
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
      // After the path the two kinds part: a plain request continues with its record and URL, a
      // tunnelled one with its arguments as text lines.
      d.state = d.state == serve_plain_ih ? serve_plain_request_record : serve_tunnel_arguments;
      return true;
    case serve_plain_url: {
      // Puts the request's target together again from its parts: path "/a", separator '?' and
      // params "x=1" give "/a?x=1". A separator of 0 means there were no params.
      std::string url = d.path;
      if (d.separator) url += d.separator + d.params;
      hand_out(url, limit, value, length, err);
      d.state = serve_plain_request_headers;
      return true;
    }
    default:
      break;
  }
  // Names and values are copied out of d.headers, so the caller's strings do not depend on the
  // call's data.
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

// In a plain message the status is the one enum that gets written, and it forms the whole status
// line that begin_reply left out. The state moves on only if the write succeeds.
bool output_enum(tev_Call call, CallData& d, tev_shortcardinal value, tev_Error* err) {
  if (d.state != serve_plain_status) return false;
  char line[96];
  const auto status = static_cast<short>(value);
  std::snprintf(line, sizeof line, "HTTP/%d.%d %hd %s\r\n", 1, 0, status, reason_phrase(status));
  if (write(call, line, err)) d.state = serve_plain_reply_headers;
  return true;
}

// Hands over the status that read_status_line stored; the caller's walk through the headers begins
// next.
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
  // With a Content-Length from the caller only the empty line is missing. Otherwise the header is
  // added first: 5 bytes give "Content-Length: 5" and then the empty line.
  if (d.length_given)
    std::snprintf(line, sizeof line, "\r\n");
  else
    std::snprintf(line, sizeof line, "Content-Length: %lu\r\n\r\n",
                  static_cast<unsigned long>(length));
  if (!write(call, line, err)) return true;
  // An empty body sends no bytes, but it has still been announced with its length of 0.
  if (length && !wire::put(call->ca_transport, value, length, err)) return true;
  to_output_step(d, walk_end_message);
  return true;
}

bool input_bytes(tev_Call call, CallData& d, tev_byte** value, tev_cardinal* length,
                 tev_cardinal limit, tev_Error* err) {
  if (!in_input_walk(d, walk_body)) return false;
  const bool read = d.mode == client_plain ? read_reply_body(call, d, limit, value, length, err)
                                           : read_request_body(call, d, limit, value, length, err);
  // A failed read leaves the walk at walk_body with its error on err. The result is true even so,
  // because the state was right and the error must stand.
  if (read) to_input_step(d, walk_end_message);
  return true;
}

}  // namespace

void shared_input_string(tev_Call call, char** value, tev_cardinal* length, tev_cardinal limit,
                         tev_Error* err) {
  SharedSlot<text_input_string, input_string>::take(call, value, length, limit, err);
}

// Must run after fill_text_slots, whose entries it replaces. The text functions are still reached
// through SharedSlot in the text states, and slots not named here keep their text form.
void fill_shared_slots(tev_Protocol p) {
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

}  // namespace tevk::http::flow
