// The test relay: one thread polls the listening socket, a wake-up pipe and both ends of every
// connection, and copies what it reads to the other end. Writes block, bounded by a send
// timeout: the peers of a test read what they are sent.

#include "byte_relay.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

constexpr std::string_view tcp_endpoint = "tcp_127.0.0.1_";
constexpr size_t most_connections = 256;  // more are refused: a test that makes them is astray
constexpr int send_timeout_seconds = 5;

// Gives back a connected socket that the caller must close, or -1. The socket is blocking, so the
// worker waits here while a connection to the target is being made.
int connect_to(unsigned short port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Small writes go at once, and no write waits forever on a peer that stopped reading.
void tune(int fd) {
  const int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  timeval limit{send_timeout_seconds, 0};
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

// The port after the endpoint that starts at text[at], and where its digits end.
unsigned long port_at(std::string_view text, size_t at, size_t* end) {
  unsigned long port = 0;
  size_t i = at + tcp_endpoint.size();
  // The loop ends as soon as the value passes 65535, so it can't overflow. "70000" is read whole
  // and yields 0; with "655360" it stops after 65536, leaving the last digit outside *end. With no
  // digits, *end is just past the prefix and the result is 0.
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9' && port <= 65535; ++i)
    port = port * 10 + static_cast<unsigned long>(text[i] - '0');
  *end = i;
  return port <= 65535 ? port : 0;
}

// A send may take only part of the bytes, so this repeats until none are left. MSG_NOSIGNAL turns
// a closed peer into an error instead of a SIGPIPE that would end the process; an expired send
// timeout also returns false. Size 0 succeeds without a send.
bool send_all(int fd, const unsigned char* bytes, size_t size) {
  while (size > 0) {
    const ssize_t n = send(fd, bytes, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Two plain descriptors with no destructor: run() closes them when a link ends, and
// tevt_relay_stop closes those that remain.
struct Link {
  int client;
  int target;
};

}  // namespace

struct tevt_relay {
  // The -1 here and in wake marks a descriptor not yet opened, which lets tevt_relay_stop clean up
  // a relay whose start failed halfway.
  int listener = -1;
  unsigned short port = 0;
  unsigned short target_port = 0;
  std::array<int, 2> wake{-1, -1};  // a byte on wake[1] makes the thread look at stopping
  std::atomic<bool> stopping{false};
  std::thread worker;
  std::vector<Link> links;  // the worker's alone

  mutable std::mutex lock;  // guards what follows
  long armed = -1;          // client bytes still to forward before the cut; -1 when none
  long cuts = 0;
  std::array<std::vector<unsigned char>, 2> recorded;

  void run();
  void accept_one();
  // Moves what is ready on one end to the other; false when the link is to close.
  bool pass(const Link& link, bool up);
};

void tevt_relay::accept_one() {
  const int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  if (client < 0) return;
  // Past the limit no target is tried, so the client is accepted and then closed at once, just as
  // when the target can't be reached.
  const int target = links.size() < most_connections ? connect_to(target_port) : -1;
  if (target < 0) {
    close(client);
    return;
  }
  tune(client);
  tune(target);
  links.push_back({client, target});
}

bool tevt_relay::pass(const Link& link, bool up) {
  std::array<unsigned char, 65536> buffer;
  const int from = up ? link.client : link.target;
  const ssize_t n = recv(from, buffer.data(), buffer.size(), 0);
  if (n < 0 && errno == EINTR) return true;
  // Zero is the end of the stream; either that or an error closes the link in both directions.
  if (n <= 0) return false;
  size_t forward = static_cast<size_t>(n);
  bool cut = false;
  {
    std::lock_guard<std::mutex> held(lock);
    if (up && armed >= 0) {
      // With armed at 10, a read of 4 bytes passes whole and leaves 6; a following read of 9
      // forwards 6, drops 3 and cuts. A read that exactly reaches the count cuts too.
      if (static_cast<long>(forward) >= armed) {
        forward = static_cast<size_t>(armed);
        cut = true;
        armed = -1;
        ++cuts;
      } else {
        armed -= static_cast<long>(forward);
      }
    }
    // Only the forwarded part is recorded, and before it is sent, so a peer that has received
    // bytes will find them already in the log. The lock is released before the send, which may
    // block.
    auto& log = recorded[up ? tevt_relay_up : tevt_relay_down];
    log.insert(log.end(), buffer.data(), buffer.data() + forward);
  }
  // The send comes first so that the last bytes before a cut still go out; only then does the cut
  // close the link.
  return send_all(up ? link.target : link.client, buffer.data(), forward) && !cut;
}

void tevt_relay::run() {
  std::vector<pollfd> fds;
  while (!stopping) {
    fds.clear();
    // Slot 0 is the wake-up pipe and slot 1 the listener; link i has its client at 2 + 2i and its
    // target at 3 + 2i. The loop below relies on this order.
    fds.push_back({wake[0], POLLIN, 0});
    fds.push_back({listener, POLLIN, 0});
    for (const Link& link : links) {
      fds.push_back({link.client, POLLIN, 0});
      fds.push_back({link.target, POLLIN, 0});
    }
    // There is no timeout, so only a descriptor becoming ready, or a signal, gets the thread to
    // look at stopping again.
    if (poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      std::fprintf(stderr, "relay: poll failed: %s\n", std::strerror(errno));
      return;
    }
    if (fds[1].revents) accept_one();
    // The links as they were polled; one accepted just now waits for the next round.
    std::vector<Link> kept;
    // The count comes from fds because accept_one may have lengthened links: 3 polled links make 8
    // entries, and 8 / 2 - 1 is 3.
    for (size_t i = 0; i < fds.size() / 2 - 1; ++i) {
      const Link link = links[i];
      // Any event counts, hang-ups and errors included; the recv in pass then reports them and the
      // link is closed.
      const bool up_ready = fds[2 + 2 * i].revents != 0;
      const bool down_ready = fds[3 + 2 * i].revents != 0;
      const bool open = (!up_ready || pass(link, true)) && (!down_ready || pass(link, false));
      if (open) {
        kept.push_back(link);
      } else {
        close(link.client);
        close(link.target);
      }
    }
    // Carries over the link accepted in this round, if there is one, which has no entry in fds
    // yet.
    kept.insert(kept.end(), links.begin() + static_cast<long>(fds.size() / 2 - 1), links.end());
    links.swap(kept);
  }
}

extern "C" {

tevt_relay* tevt_relay_start(unsigned short target_port) {
  auto* relay = new tevt_relay;
  relay->target_port = target_port;
  relay->listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof at;
  // The port in at is left 0, so bind lets the system choose one and getsockname reads it back.
  // The chain stops at the first failure, so errno describes that step.
  if (relay->listener < 0 || bind(relay->listener, reinterpret_cast<sockaddr*>(&at), size) != 0 ||
      listen(relay->listener, 64) != 0 ||
      getsockname(relay->listener, reinterpret_cast<sockaddr*>(&at), &size) != 0 ||
      pipe2(relay->wake.data(), O_CLOEXEC) != 0) {
    std::fprintf(stderr, "relay: cannot listen: %s\n", std::strerror(errno));
    tevt_relay_stop(relay);
    return nullptr;
  }
  relay->port = ntohs(at.sin_port);
  try {
    // Started last: the worker reads listener, wake and target_port without the lock, which works
    // because they are set before it exists.
    relay->worker = std::thread([relay] { relay->run(); });
  } catch (const std::exception& e) {
    std::fprintf(stderr, "relay: cannot start its thread: %s\n", e.what());
    tevt_relay_stop(relay);
    return nullptr;
  }
  return relay;
}

void tevt_relay_stop(tevt_relay* relay) {
  if (!relay) return;
  // Set before the byte is written, so the worker finds it true once the pipe wakes it. The byte
  // is never read from the pipe.
  relay->stopping = true;
  if (relay->worker.joinable()) {
    const char byte = 0;
    while (write(relay->wake[1], &byte, 1) < 0 && errno == EINTR) {
    }
    relay->worker.join();
  }
  // Touching links without the lock is sound only after the join, since until then they belong to
  // the worker.
  for (const Link& link : relay->links) {
    close(link.client);
    close(link.target);
  }
  for (int fd : {relay->listener, relay->wake[0], relay->wake[1]})
    if (fd >= 0) close(fd);
  delete relay;
}

unsigned short tevt_relay_port(const tevt_relay* relay) {
  return relay->port;
}

void tevt_relay_cut_after(tevt_relay* relay, long k) {
  std::lock_guard<std::mutex> held(relay->lock);
  // Every negative k becomes -1, and a new call replaces whatever count was still pending.
  relay->armed = k < 0 ? -1 : k;
}

long tevt_relay_cuts(const tevt_relay* relay) {
  std::lock_guard<std::mutex> held(relay->lock);
  return relay->cuts;
}

size_t tevt_relay_recorded(const tevt_relay* relay, tevt_relay_way way) {
  std::lock_guard<std::mutex> held(relay->lock);
  return relay->recorded[way].size();
}

unsigned char* tevt_relay_take(tevt_relay* relay, tevt_relay_way way, size_t* size) {
  std::lock_guard<std::mutex> held(relay->lock);
  auto& log = relay->recorded[way];
  *size = 0;
  if (log.empty()) return nullptr;
  auto* copy = static_cast<unsigned char*>(std::malloc(log.size()));
  // The log is left as it was, so the bytes can still be taken by a later call.
  if (!copy) return nullptr;
  std::memcpy(copy, log.data(), log.size());
  *size = log.size();
  log.clear();
  return copy;
}

unsigned short tevt_relay_port_in(const char* handle) {
  const std::string_view text(handle);
  const size_t at = text.find(tcp_endpoint);
  size_t end = 0;
  return at == std::string_view::npos ? 0 : static_cast<unsigned short>(port_at(text, at, &end));
}

char* tevt_relay_through(const tevt_relay* relay, const char* handle) {
  const std::string_view text(handle);
  std::string out;
  size_t from = 0;
  // The search runs over the original text from the end of the last endpoint, so a port already
  // replaced is never looked at again.
  for (size_t at = text.find(tcp_endpoint); at != std::string_view::npos;
       at = text.find(tcp_endpoint, from)) {
    size_t end = 0;
    const unsigned long port = port_at(text, at, &end);
    out.append(text.substr(from, at - from));
    // Whole numbers are compared: with target port 5000, an endpoint at 50001 is copied unchanged.
    if (port == relay->target_port)
      out.append(tcp_endpoint).append(std::to_string(relay->port));
    else
      out.append(text.substr(at, end - at));
    from = end;
  }
  out.append(text.substr(from));
  auto* copy = static_cast<char*>(std::malloc(out.size() + 1));
  if (copy) std::memcpy(copy, out.c_str(), out.size() + 1);
  return copy;
}

}  // extern "C"
