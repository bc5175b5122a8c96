// The C and the C++ client of the suite send the same bytes for the same values. Each runs all
// its calls through relays of its own, one for each server port that the handles name, which
// record what it sends; each port's two records are cut into messages of its protocol (Sun RPC,
// brantle or GIOP) and compared. Prints what the two sent differently, and exits 1 when anything
// differed or a client failed.
//
// Usage: everytype_same_bytes DIAMOND OTHER CANVAS EXTRA ONLY   (handles on TCP)
// The two clients are the programs named at build time.

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "byte_relay.h"

namespace {

using Bytes = std::vector<unsigned char>;
using Handles = std::vector<std::string>;

// Runs client on the handles; answers its exit status, or -1 when it did not exit.
int run(const char* client, const Handles& handles) {
  std::vector<char*> argv{const_cast<char*>(client)};
  for (const std::string& h : handles) argv.push_back(const_cast<char*>(h.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    execv(client, argv.data());
    _exit(127);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

enum class Protocol { sun_rpc, brantle, giop };

// One server port, seen through a relay of its own, and what each client sent to it.
struct Port {
  std::unique_ptr<tevt_relay, decltype(&tevt_relay_stop)> relay{nullptr, &tevt_relay_stop};
  Protocol protocol = Protocol::sun_rpc;
  Bytes c, cxx;
};

const char* name_of(Protocol protocol) {
  static const char* const names[] = {"Sun RPC", "brantle", "GIOP"};
  return names[static_cast<int>(protocol)];
}

Protocol protocol_in(const std::string& handle) {
  if (handle.find(";brantle_") != std::string::npos) return Protocol::brantle;
  if (handle.find(";iiop_") != std::string::npos) return Protocol::giop;
  return Protocol::sun_rpc;
}

// A relay for each port that the handles name. Both clients go through the same relays, so that
// the handles of the objects they send name the same ports.
bool open_ports(const Handles& handles, std::vector<Port>* ports) {
  std::vector<unsigned short> seen;
  for (const std::string& h : handles) {
    const unsigned short target = tevt_relay_port_in(h.c_str());
    if (target == 0 || std::find(seen.begin(), seen.end(), target) != seen.end()) continue;
    seen.push_back(target);
    Port& port = ports->emplace_back();
    port.relay.reset(tevt_relay_start(target));
    port.protocol = protocol_in(h);
    if (!port.relay) return false;
  }
  return !ports->empty();
}

// What client sent to each port. Fails when the client failed a check of its own or did not
// end well: the bytes are compared only for a client that got every answer right.
bool record(std::vector<Port>& ports, const char* client, const Handles& handles,
            Bytes Port::*sent) {
  Handles through;
  for (std::string h : handles) {
    for (const Port& port : ports) {
      std::unique_ptr<char, decltype(&std::free)> copy(
          tevt_relay_through(port.relay.get(), h.c_str()), &std::free);
      if (!copy) return false;
      h = copy.get();
    }
    through.push_back(h);
  }
  size_t size = 0;
  for (Port& port : ports) std::free(tevt_relay_take(port.relay.get(), tevt_relay_up, &size));
  const int status = run(client, through);
  for (Port& port : ports) {
    std::unique_ptr<unsigned char, decltype(&std::free)> bytes(
        tevt_relay_take(port.relay.get(), tevt_relay_up, &size), &std::free);
    if (bytes) (port.*sent).assign(bytes.get(), bytes.get() + size);
  }
  if (status != 0) std::printf("%s exited with status %d\n", client, status);
  return status == 0;
}

uint32_t big_endian(const Bytes& b, size_t at) {
  return uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3];
}

// A message as the comparison sees it: its bytes with the serial number that the connection
// gave it zeroed, and the procedure it calls.
struct Message {
  Bytes bytes;
  std::string procedure;
};

uint32_t big_endian_short(const Bytes& b, size_t at) {
  return uint32_t{b[at]} << 8 | b[at + 1];
}

// A record-marked stream: records gathered from their fragments. The serial number is in the
// first word (for brantle with the packet type before it); the procedure is the program,
// version and procedure numbers, words for Sun RPC and for brantle a word and two shorts.
std::vector<Message> record_messages(const Bytes& stream, Protocol protocol) {
  std::vector<Message> messages;
  size_t at = 0;
  while (at + 4 <= stream.size()) {
    Message m;
    bool last = false;
    while (!last && at + 4 <= stream.size()) {
      const uint32_t header = big_endian(stream, at);
      last = header & 0x80000000u;
      const size_t end = std::min(stream.size(), at + 4 + (header & 0x7fffffffu));
      m.bytes.insert(m.bytes.end(), stream.begin() + static_cast<long>(at + 4),
                     stream.begin() + static_cast<long>(end));
      at = end;
    }
    char text[64];
    if (protocol == Protocol::sun_rpc && m.bytes.size() >= 24) {
      std::fill_n(m.bytes.begin(), 4, 0);
      std::snprintf(text, sizeof text, "%x.%u.%u", big_endian(m.bytes, 12), big_endian(m.bytes, 16),
                    big_endian(m.bytes, 20));
      m.procedure = text;
    } else if (protocol == Protocol::brantle && m.bytes.size() >= 12) {
      std::fill_n(m.bytes.begin(), 4, 0);
      std::snprintf(text, sizeof text, "%x.%u.%u", big_endian(m.bytes, 4),
                    big_endian_short(m.bytes, 8), big_endian_short(m.bytes, 10));
      m.procedure = text;
    }
    messages.push_back(std::move(m));
  }
  return messages;
}

uint32_t word_at(const Bytes& b, size_t at, bool little) {
  return little ? uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 |
                      uint32_t{b[at + 3]} << 24
                : big_endian(b, at);
}

// Reads the CDR of one GIOP message, in its byte order, aligned from the end of its header.
struct Cdr {
  const Bytes& b;
  bool little;
  size_t at = 12;

  bool word(uint32_t* w) {
    at = 12 + (at - 12 + 3) / 4 * 4;
    if (at + 4 > b.size()) return false;
    *w = word_at(b, at, little);
    at += 4;
    return true;
  }
  bool skip_counted() {
    uint32_t n = 0;
    if (!word(&n) || n > b.size() - at) return false;
    at += n;
    return true;
  }
};

// A GIOP stream: messages by the size in their headers. A request's id follows its service
// contexts; its procedure is the operation named after the object key.
std::vector<Message> giop_messages(const Bytes& stream) {
  std::vector<Message> messages;
  size_t at = 0;
  while (at + 12 <= stream.size()) {
    Message m;
    const size_t end =
        std::min<size_t>(stream.size(), at + 12 + word_at(stream, at + 8, stream[at + 6] & 1));
    m.bytes.assign(stream.begin() + static_cast<long>(at), stream.begin() + static_cast<long>(end));
    at = end;
    Cdr cdr{m.bytes, (m.bytes[6] & 1) != 0};
    uint32_t contexts = 0, id = 0, operation = 0;
    bool ok = m.bytes[7] == 0 && cdr.word(&contexts);
    for (uint32_t i = 0; ok && i < contexts; ++i) ok = cdr.word(&id) && cdr.skip_counted();
    if (ok && cdr.word(&id)) {
      std::fill_n(m.bytes.begin() + static_cast<long>(cdr.at - 4), 4, 0);
      cdr.at += 1;  // response expected
      if (cdr.skip_counted() && cdr.word(&operation) && operation <= m.bytes.size() - cdr.at)
        m.procedure.assign(m.bytes.begin() + static_cast<long>(cdr.at),
                           m.bytes.begin() + static_cast<long>(cdr.at + operation));
    }
    messages.push_back(std::move(m));
  }
  return messages;
}

std::vector<Message> messages_of(const Bytes& stream, Protocol protocol) {
  return protocol == Protocol::giop ? giop_messages(stream) : record_messages(stream, protocol);
}

std::string hex(const Bytes& b, size_t from, size_t to) {
  std::string out;
  char byte[4];
  for (size_t i = from; i < std::min(to, b.size()); ++i) {
    std::snprintf(byte, sizeof byte, "%02x ", b[i]);
    out += byte;
  }
  return out;
}

size_t common_prefix(const Bytes& a, const Bytes& b) {
  return static_cast<size_t>(std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first -
                             a.begin());
}

// Messages are matched by their bytes, each message's serial number aside. A message left over on
// one side beside a left-over message of the same procedure on the other is a difference, shown at
// its first byte that differs; a procedure that one client called more often than the other (a
// check of its own, such as a name() of a returned object) is only noted. Answers the number of
// differences.
int compare(const std::vector<Message>& c, const std::vector<Message>& cxx) {
  std::vector<bool> matched(cxx.size(), false);
  std::vector<const Message*> c_only;
  for (const Message& m : c) {
    size_t j = 0;
    while (j < cxx.size() && (matched[j] || cxx[j].bytes != m.bytes)) ++j;
    if (j < cxx.size())
      matched[j] = true;
    else
      c_only.push_back(&m);
  }
  int differ = 0;
  for (const Message* m : c_only) {
    size_t like = cxx.size(), best = 0;
    for (size_t j = 0; j < cxx.size(); ++j)
      if (!matched[j] && cxx[j].procedure == m->procedure &&
          (like == cxx.size() || common_prefix(m->bytes, cxx[j].bytes) > best)) {
        like = j;
        best = common_prefix(m->bytes, cxx[j].bytes);
      }
    if (like == cxx.size()) {
      std::printf("note: a call of %s only the C client made (%zu bytes)\n", m->procedure.c_str(),
                  m->bytes.size());
      continue;
    }
    ++differ;
    matched[like] = true;
    const size_t from = best < 16 ? 0 : best - 16;
    std::printf(
        "a call of %s differs from byte %zu (C %zu bytes, C++ %zu bytes)\n  C   %s\n  C++ %s\n",
        m->procedure.c_str(), best, m->bytes.size(), cxx[like].bytes.size(),
        hex(m->bytes, from, best + 32).c_str(), hex(cxx[like].bytes, from, best + 32).c_str());
  }
  for (size_t j = 0; j < cxx.size(); ++j)
    if (!matched[j])
      std::printf("note: a call of %s only the C++ client made (%zu bytes)\n",
                  cxx[j].procedure.c_str(), cxx[j].bytes.size());
  return differ;
}

// Beyond the same messages, the same order: the C++ client sends its requests in the C client's
// order, but for a repeated call of a FUNCTIONAL method with a cacheable result, which its cache
// answers without a request. Answers the number of differences, 0 or 1.
int compare_order(const std::vector<Message>& c, const std::vector<Message>& cxx) {
  size_t at = 0;
  for (size_t k = 0; k < c.size(); ++k) {
    if (at < cxx.size() && cxx[at].bytes == c[k].bytes) {
      ++at;
    } else if (k == 0 || c[k].bytes != c[k - 1].bytes) {
      std::printf("the C client's message %zu (%s) is not the C++ client's %zu (%s)\n", k,
                  c[k].procedure.c_str(), at,
                  at < cxx.size() ? cxx[at].procedure.c_str() : "nothing");
      return 1;
    }
  }
  if (at == cxx.size()) return 0;
  std::printf("the C++ client sent %zu messages more than the C one\n", cxx.size() - at);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: %s DIAMOND OTHER CANVAS EXTRA ONLY\n", argv[0]);
    return 2;
  }
  setvbuf(stdout, nullptr, _IOLBF, 0);
  const Handles handles(argv + 1, argv + argc);
  std::vector<Port> ports;
  if (!open_ports(handles, &ports) || !record(ports, EVERYTYPE_CLIENT_C, handles, &Port::c) ||
      !record(ports, EVERYTYPE_CLIENT_CXX, handles, &Port::cxx))
    return 1;
  int differ = 0;
  for (const Port& port : ports) {
    const std::vector<Message> c = messages_of(port.c, port.protocol);
    const std::vector<Message> cxx = messages_of(port.cxx, port.protocol);
    const int port_differ = c.empty() ? 1 : compare(c, cxx) + compare_order(c, cxx);
    std::printf("%s: %zu messages from C, %zu from C++, %d differ\n", name_of(port.protocol),
                c.size(), cxx.size(), port_differ);
    differ += port_differ;
  }
  return differ ? 1 : 0;
}
