// Reading HTTP 1.0 messages: the first line of a request or a reply, the header block after it,
// and the body.

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "http.hh"
#include "owned.hh"
#include "raise.hh"
#include "text.hh"
#include "transport_io.hh"
#include "value_slots.hh"

namespace tevk::http {
namespace {

constexpr size_t longest_header_block = size_t{1024} * 1024;
constexpr size_t body_step = size_t{64} * 1024;

bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() && _tev_StrNCaseCmp(a.data(), b.data(), a.size()) == 0;
}

// Takes tokens off a line: leading delimiters are skipped, and the delimiter that ends a token
// is reported.
struct Tokens {
  std::string_view rest;

  bool next(std::string_view delimiters, std::string_view* token, char* ended_by = nullptr) {
    const size_t start = rest.find_first_not_of(delimiters);
    if (start == std::string_view::npos) return false;
    rest.remove_prefix(start);
    const size_t end = rest.find_first_of(delimiters);
    *token = rest.substr(0, end);
    if (ended_by) *ended_by = end == std::string_view::npos ? 0 : rest[end];
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    return true;
  }
};

// "HTTP/<major>.<minor>", which must be 1.0.
bool check_version(std::string_view token, tev_Error* err) {
  unsigned major = 0, minor = 0;
  char tail = 0;
  const std::string text(token);
  if (std::sscanf(text.c_str(), "HTTP/%u.%u%c", &major, &minor, &tail) < 2)
    return raise(err, codes::wrong_version);
  if (major != 1 || minor != 0) return raise(err, codes::wrong_version);
  return true;
}

bool scan_length(std::string_view value, uint32_t* length) {
  if (value.empty() || value.size() > 10) return false;
  uint64_t n = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + static_cast<uint64_t>(c - '0');
  }
  if (n > UINT32_MAX) return false;
  *length = static_cast<uint32_t>(n);
  return true;
}

}  // namespace

bool is_content_length(std::string_view name) {
  return same_name(name, "Content-Length");
}

bool read_request_line(tev_Call call, CallData& d, tev_Error* err) {
  std::string line;
  if (!read_line(call->ca_transport, &line, err)) return false;
  Tokens tokens{line};
  std::string_view method, path, params, version;
  char ended_by = 0;
  if (!tokens.next(" \t", &method)) return raise(err, codes::malformed);
  d.method = method;
  d.head = method == "HEAD";
  if (!tokens.next(" \t;?", &path, &ended_by)) return raise(err, codes::malformed);
  d.path = path;
  if (ended_by == ';' || ended_by == '?') {
    d.separator = ended_by;
    // An empty query ends at once; it does not take the version's place.
    if (!tokens.rest.empty() && tokens.rest[0] != ' ' && tokens.rest[0] != '\t') {
      tokens.next(" \t", &params);
      d.params = params;
    }
  }
  if (!tokens.next(" \t", &version)) return raise(err, codes::malformed);
  return check_version(version, err);
}

bool read_status_line(tev_Call call, CallData& d, tev_Error* err) {
  std::string line;
  if (!read_line(call->ca_transport, &line, err)) return false;
  Tokens tokens{line};
  std::string_view version, status, reason;
  if (!tokens.next(" \t", &version)) return raise(err, codes::malformed);
  if (!check_version(version, err)) return false;
  if (!tokens.next(" \t", &status)) return raise(err, codes::malformed);
  const std::string status_text(status);
  short code = 0;
  if (std::sscanf(status_text.c_str(), "%hd", &code) != 1) return raise(err, codes::malformed);
  d.status = code;
  if (tokens.next(" \t", &reason)) d.reason = reason;
  return true;
}

bool read_header_block(tev_Call call, CallData& d, tev_Error* err) {
  size_t total = 0;
  std::string line;
  for (;;) {
    if (!read_line(call->ca_transport, &line, err)) return false;
    if (line.empty()) break;
    total += line.size() + 2;
    if (total > longest_header_block) return raise(err, codes::malformed);
    if (line[0] == ' ' || line[0] == '\t') {
      if (d.headers.empty()) return raise(err, codes::malformed);
      d.headers.back().value += line;
      d.headers.back().has_value = true;
      continue;
    }
    const size_t split = line.find_first_of(": \t");
    if (split == std::string::npos) return raise(err, codes::malformed);
    Header header;
    header.name = line.substr(0, split);
    const size_t value = line.find_first_not_of(" \t", split + 1);
    if (value != std::string::npos) header.value = line.substr(value);
    header.has_value = !header.value.empty();
    if (header.name == "TEV_ServerID") {
      d.server_id = header.value;
      d.has_server_id = true;
    }
    if (is_content_length(header.name)) {
      d.has_content_length = scan_length(header.value, &d.content_length);
      if (!d.has_content_length) {
        d.content_length = 0;
        return raise(err, codes::malformed);
      }
    }
    d.headers.push_back(std::move(header));
  }
  d.cursor = 0;
  return true;
}

// Replies that carry no body whatever their headers say.
bool reply_has_body(const CallData& d) {
  if (d.head) return false;
  return !(d.status >= 100 && d.status < 200) && d.status != 204 && d.status != 304;
}

// A reply's body: its declared length, all of it, or without one everything to the end of the
// connection; either way held to the limit.
bool read_reply_body(tev_Call call, CallData& d, tev_cardinal limit, tev_byte** value,
                     tev_cardinal* length, tev_Error* err) {
  tev_Transport t = call->ca_transport;
  if (d.has_content_length) {
    if (limit && d.content_length > limit) return raise(err, marshal::over_limit);
    tev_byte* bytes = nullptr;
    const bool ok = wire::get_grown(t, d.content_length, 0, &bytes, err);
    Owned<tev_byte> owned(bytes);
    if (!ok) return false;
    *length = d.content_length;
    *value = d.content_length ? owned.release() : nullptr;
    return true;
  }
  std::vector<tev_byte> body;
  for (;;) {
    if (!t->tr_class->tc_wait_for_input(t, nullptr, err)) return false;
    const size_t had = body.size();
    body.resize(had + body_step);
    tev_TransportReport report{};
    const tev_cardinal n = _tev_transportReadUpTo(
        t, body.data() + had, static_cast<tev_cardinal>(body_step), &report, err);
    body.resize(had + n);
    if (TEV_ERRNOK(*err)) return false;
    if (limit && body.size() > limit) return raise(err, marshal::over_limit);
    if (body.size() > UINT32_MAX) return raise(err, imp_limit::message_too_long);
    if (report.eof) break;
  }
  *length = static_cast<tev_cardinal>(body.size());
  *value = nullptr;
  if (body.empty()) return true;
  auto* copy = static_cast<tev_byte*>(tev_MallocE(body.size(), err));
  if (!copy) return false;
  std::memcpy(copy, body.data(), body.size());
  *value = copy;
  return true;
}

bool read_request_body(tev_Call call, CallData& d, tev_cardinal limit, tev_byte** value,
                       tev_cardinal* length, tev_Error* err) {
  if (limit && d.content_length > limit) return raise(err, marshal::over_limit);
  tev_byte* bytes = nullptr;
  const bool ok = wire::get_grown(call->ca_transport, d.content_length, 0, &bytes, err);
  Owned<tev_byte> owned(bytes);
  if (!ok) return false;
  *length = d.content_length;
  *value = owned.release();
  return true;
}

}  // namespace tevk::http
