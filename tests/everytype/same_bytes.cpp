// The C and the C++ client of the suite send the same bytes for the same values: each runs all
// its calls through a relay of its own, which records what it sends; the two records are cut
// into Sun RPC messages and matched. Prints each call that the two sent differently, and exits 1
// when there was one or a client failed.
//
// Usage: everytype_same_bytes DIAMOND OTHER CANVAS EXTRA ONLY   (handles on Sun RPC over TCP)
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

// What client sent through the relay. Both clients go through the one relay, so that the
// handles of the objects they send name the same port.
bool record(tevt_relay* relay, const char* client, const Handles& handles, Bytes* sent) {
  Handles through;
  for (const std::string& h : handles) {
    std::unique_ptr<char, decltype(&std::free)> copy(tevt_relay_through(relay, h.c_str()),
                                                     &std::free);
    if (!copy) return false;
    through.emplace_back(copy.get());
  }
  size_t size = 0;
  std::free(tevt_relay_take(relay, tevt_relay_up, &size));
  const int status = run(client, through);
  std::unique_ptr<unsigned char, decltype(&std::free)> bytes(
      tevt_relay_take(relay, tevt_relay_up, &size), &std::free);
  if (bytes) sent->assign(bytes.get(), bytes.get() + size);
  // A check that failed is the row's own test to report; the bytes were sent all the same.
  if (status == 1) std::printf("note: %s reported failed checks\n", client);
  if (status > 1 || status < 0) std::printf("%s exited with status %d\n", client, status);
  return status == 0 || status == 1;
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

// A Sun RPC stream: records gathered from their fragments; the serial number is the first word,
// the procedure the program, version and procedure numbers.
std::vector<Message> sun_rpc_messages(const Bytes& stream) {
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
    if (m.bytes.size() >= 24) {
      std::fill_n(m.bytes.begin(), 4, 0);
      char text[64];
      std::snprintf(text, sizeof text, "%x.%u.%u", big_endian(m.bytes, 12), big_endian(m.bytes, 16),
                    big_endian(m.bytes, 20));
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

std::vector<Message> messages_of(const Bytes& stream) {
  const bool giop = stream.size() >= 4 && std::equal(stream.begin(), stream.begin() + 4, "GIOP");
  return giop ? giop_messages(stream) : sun_rpc_messages(stream);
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

// The two clients make their calls in orders of their own, so messages are matched by their
// bytes, each message's serial number aside. A message left over on one side beside a left-over
// message of the same procedure on the other is a difference, shown at its first byte that
// differs; a procedure that one client called more often than the other (a check of its own,
// such as a name() of a returned object) is only noted. Answers the number of differences.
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

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: %s DIAMOND OTHER CANVAS EXTRA ONLY\n", argv[0]);
    return 2;
  }
  setvbuf(stdout, nullptr, _IOLBF, 0);
  const Handles handles(argv + 1, argv + argc);
  std::unique_ptr<tevt_relay, decltype(&tevt_relay_stop)> relay(
      tevt_relay_start(tevt_relay_port_in(handles[0].c_str())), &tevt_relay_stop);
  Bytes c, cxx;
  if (!relay || !record(relay.get(), EVERYTYPE_CLIENT_C, handles, &c) ||
      !record(relay.get(), EVERYTYPE_CLIENT_CXX, handles, &cxx))
    return 1;
  const std::vector<Message> c_messages = messages_of(c), cxx_messages = messages_of(cxx);
  const int differ = compare(c_messages, cxx_messages);
  std::printf("%zu messages from C, %zu from C++, %d differ\n", c_messages.size(),
              cxx_messages.size(), differ);
  return differ ? 1 : 0;
}
