#pragma once

// What the HTTP tests share: the resource type and a tunnelled type as generated code would
// define them, their true stubs, a server in a child process, raw sockets and a scripted peer.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "child_process.hh"
#include "loopback.hh"
#include "tevkern.h"

namespace http_test {

using HeaderList = std::vector<std::pair<std::string, std::optional<std::string>>>;

// The request or reply record of a resource's methods.
struct Message {
  std::string url;  // request
  int status = 0;   // reply
  HeaderList headers;
  std::optional<std::string> body;
};

inline bool ok(const tev_Error* err) {
  return !TEV_ERRNOK(*err);
}

inline void output_text(tev_Call call, const std::string& s, tev_Error* err) {
  tev_OutputString(call, s.data(), static_cast<tev_cardinal>(s.size()), 0, err);
}

inline bool input_text(tev_Call call, std::string* out, tev_cardinal limit, tev_Error* err) {
  char* s = nullptr;
  tev_cardinal n = 0;
  tev_InputString(call, &s, &n, limit, err);
  if (s && ok(err)) out->assign(s, n);
  tev_free(s);
  return ok(err);
}

inline bool output_message(tev_Call call, const Message& m, bool reply, tev_Error* err) {
  tev_OutputRecord(call, err);
  if (!ok(err)) return false;
  if (reply)
    tev_OutputEnum(call, static_cast<tev_shortcardinal>(m.status), err);
  else
    output_text(call, m.url, err);
  if (!ok(err)) return false;
  tev_OutputSequence(call, static_cast<tev_cardinal>(m.headers.size()), 0, err);
  for (const auto& [name, value] : m.headers) {
    if (!ok(err)) return false;
    tev_OutputRecord(call, err);
    if (ok(err)) output_text(call, name, err);
    if (ok(err)) tev_OutputOptional(call, value.has_value(), err);
    if (ok(err) && value) output_text(call, *value, err);
    if (ok(err)) tev_EndRecord(call, err);
  }
  if (ok(err)) tev_EndSequence(call, err);
  if (ok(err)) tev_OutputOptional(call, m.body.has_value(), err);
  if (ok(err) && m.body)
    tev_OutputBytes(call, reinterpret_cast<const tev_byte*>(m.body->data()),
                    static_cast<tev_cardinal>(m.body->size()), 0, err);
  if (ok(err)) tev_EndRecord(call, err);
  return ok(err);
}

inline bool input_message(tev_Call call, Message* m, bool reply, tev_cardinal limit,
                          tev_Error* err) {
  tev_InputRecord(call, err);
  if (!ok(err)) return false;
  if (reply) {
    tev_shortcardinal status = 0;
    tev_InputEnum(call, &status, err);
    m->status = static_cast<int16_t>(status);
  } else {
    input_text(call, &m->url, limit, err);
  }
  tev_cardinal n = 0;
  if (ok(err)) tev_InputSequence(call, &n, limit, err);
  for (tev_cardinal i = 0; ok(err) && i < n; ++i) {
    std::string name, value;
    tev_boolean present = false;
    tev_InputRecord(call, err);
    if (ok(err)) input_text(call, &name, limit, err);
    if (ok(err)) tev_InputOptional(call, &present, err);
    if (ok(err) && present) input_text(call, &value, limit, err);
    if (ok(err)) tev_EndRecord(call, err);
    m->headers.emplace_back(name, present ? std::optional<std::string>(value) : std::nullopt);
  }
  if (ok(err)) tev_EndSequence(call, err);
  tev_boolean present = false;
  if (ok(err)) tev_InputOptional(call, &present, err);
  if (ok(err) && present) {
    tev_bytes bytes = nullptr;
    tev_cardinal length = 0;
    tev_InputBytes(call, &bytes, &length, limit, err);
    if (ok(err)) m->body = std::string(reinterpret_cast<char*>(bytes), length);
    tev_free(bytes);
  }
  if (ok(err)) tev_EndRecord(call, err);
  return ok(err);
}

// Every kind of value, as the kinds method takes and gives them back.
struct Kinds {
  tev_integer integer = 0;
  tev_cardinal cardinal = 0;
  tev_shortinteger short_integer = 0;
  tev_shortcardinal short_cardinal = 0;
  tev_real real = 0;
  tev_shortreal short_real = 0;
  tev_longinteger long_integer = 0;
  tev_longcardinal long_cardinal = 0;
  tev_longreal long_real{};
  tev_byte byte = 0;
  tev_boolean boolean = false;
  tev_character character = 0;
  tev_shortcharacter short_character = 0;
  tev_shortcardinal enumeration = 0;
  std::string text;
  std::string bytes;
  std::vector<tev_character> wide;
  std::string opaque = std::string(4, '\0');
  bool present = false;
  std::vector<tev_integer> sequence;
  tev_cardinal discriminant = 0;
  tev_integer arm = 0;
  tev_Object nil = nullptr;
  tev_Object object = nullptr;

  bool operator==(const Kinds&) const;
};

void write_kinds(tev_Call call, const Kinds& k, tev_Class object_type, tev_Error* err);
void read_kinds(tev_Call call, Kinds* k, tev_Class object_type, tev_Error* err);

// ---- types

struct Types {
  tev_Class resource = nullptr;  // GET, HEAD, POST
  tev_Class calc = nullptr;      // add, fail, kinds
  tev_Exception oops = nullptr;
};

Types& types();
void define_types();

inline tev_Method method_named(tev_Class type, const char* name) {
  for (tev_cardinal i = 0; i < type->cl_methodCount; ++i)
    if (std::strcmp(type->cl_methods[i].me_name, name) == 0) return &type->cl_methods[i];
  return nullptr;
}

// ---- calls from the client side

// A call on self: the request's object, the arguments that `write` puts, the results that
// `read` takes (told the exception index). Answers the protocol exception.
template <class Write, class Read>
tev_ProtocolException call_on(tev_Object self, tev_Class type, const char* method, Write write,
                              Read read, tev_Error* err) {
  tev_Server server = tev_ServerOfObject(self);
  tev_Call_s call;
  tev_Connection fresh = nullptr;
  if (!tev_StartCall(&call, server, type, method_named(type, method), 99, nullptr, &fresh, err))
    return tev_ProtocolException_KernelError;
  tev_ProtocolException pe = tev_ProtocolException_KernelError;
  if (tev_StartRequest(&call, 0, err)) {
    tev_EnterServer(server, type);
    tev_OutputObjectID(&call, self, true, type, err);
    if (ok(err)) write(&call, err);
    if (ok(err) && tev_FinishRequest(&call, err)) {
      tev_cardinal index = 0;
      pe = tev_GetReply(&call, &index, err);
      if (pe == tev_ProtocolException_Success) {
        read(&call, index, err);
        if (ok(err)) tev_ReplyRead(&call, err);
      }
    }
  }
  tev_FinishCall(&call, err);
  return pe;
}

// A plain call of a resource: GET, HEAD or POST.
inline tev_ProtocolException fetch(tev_Object resource, const char* method, const Message& request,
                                   Message* reply, tev_Error* err, tev_cardinal limit = 0) {
  return call_on(
      resource, types().resource, method,
      [&](tev_Call c, tev_Error* e) { output_message(c, request, false, e); },
      [&](tev_Call c, tev_cardinal, tev_Error* e) { input_message(c, reply, true, limit, e); },
      err);
}

// The calculator's add of a and b, into sum.
inline tev_ProtocolException add_on(tev_Object calc, tev_integer a, tev_integer b, tev_integer* sum,
                                    tev_Error* err) {
  return call_on(
      calc, types().calc, "add",
      [&](tev_Call c, tev_Error* e) {
        tev_OutputInteger(c, a, e);
        if (ok(e)) tev_OutputInteger(c, b, e);
      },
      [&](tev_Call c, tev_cardinal, tev_Error* e) { tev_InputInteger(c, sum, e); }, err);
}

// The calculator's kinds: every kind of value in k out, and back into back.
inline tev_ProtocolException kinds_on(tev_Object calc, const Kinds& k, Kinds* back,
                                      tev_Error* err) {
  return call_on(
      calc, types().calc, "kinds",
      [&](tev_Call c, tev_Error* e) { write_kinds(c, k, types().calc, e); },
      [&](tev_Call c, tev_cardinal, tev_Error* e) { read_kinds(c, back, types().calc, e); }, err);
}

// The surrogate that a handle names, its server exited again.
inline tev_Object object_of(const std::string& handle, tev_Class type, tev_Error* err) {
  tev_Object object = tev_ObjectOfSBH(handle.c_str(), type, err);
  if (object) tev_ExitServer(tev_ServerOfObject(object), type);
  return object;
}

// ---- a server of both types in a child process

struct ChildServer {
  tevt::Child child;
  std::string calc_handle;  // the tev: handle of the tunnelled object, empty when none came
  int port = 0;

  ChildServer();
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port) + path;
  }
};

// ---- raw sockets

// A connection whose reads give up after ten seconds, or -1.
inline int connect_to(int port) {
  const int fd = tevt::connect_to_loopback(port);
  timeval limit{10, 0};
  if (fd >= 0) setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  return fd;
}

inline void send_text(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

// Reads until the peer closes, the limit has come, or 10 seconds pass without a byte.
inline std::string receive(int fd, size_t limit = SIZE_MAX) {
  std::string out;
  char buffer[4096];
  while (out.size() < limit) {
    const ssize_t n = recv(fd, buffer, std::min(sizeof buffer, limit - out.size()), 0);
    if (n <= 0) break;
    out.append(buffer, static_cast<size_t>(n));
  }
  return out;
}

// One request and its whole answer on a connection of its own.
inline std::string exchange(int port, const std::string& request) {
  const int fd = connect_to(port);
  if (fd < 0) return "";
  send_text(fd, request);
  std::string reply = receive(fd);
  close(fd);
  return reply;
}

// A peer that accepts one connection, takes `expect` bytes of request, answers with `reply`
// and closes.
struct ScriptedPeer {
  int listener = -1;
  int port = 0;
  std::atomic<size_t> expect;  // may be set until the client connects
  std::string request;
  std::thread thread;

  ScriptedPeer(std::string reply, size_t expected) : expect(expected) {
    listener = tevt::listen_on_loopback(1, &port);
    if (listener < 0) {
      ADD_FAILURE() << "the scripted peer cannot listen on the loopback address: "
                    << std::strerror(errno);
      return;
    }
    thread = std::thread([this, reply = std::move(reply)] {
      const int fd = accept(listener, nullptr, nullptr);
      if (fd < 0) return;
      timeval limit{10, 0};
      setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
      request = receive(fd, expect);
      send_text(fd, reply);
      close(fd);
    });
  }

  ~ScriptedPeer() {
    if (listener < 0) return;
    shutdown(listener, SHUT_RDWR);
    if (thread.joinable()) thread.join();
    close(listener);
  }

  // The request as it came, once the peer has answered; call it after the client is done.
  const std::string& received() {
    if (listener >= 0) shutdown(listener, SHUT_RDWR);  // a client that never came is not waited for
    if (thread.joinable()) thread.join();
    return request;
  }
};

}  // namespace http_test
