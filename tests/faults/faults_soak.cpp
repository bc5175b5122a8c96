// A long run against faults servers of our own on 127.0.0.1: calls, connections opened and
// dropped, UDP requests, and a message that claims 2 GiB and sends nothing. After a warm-up the
// server's resident memory may grow by less than the limit, and its descriptors and threads
// come back to where they were. Prints the figures; exits 1 when a bound is broken.
//
// Usage: faults_soak SERVER [--threads] [--calls N] [--connections N] [--udp N] [--limit-kib K]
//                   [--claim-limit-kib K]

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "loopback.hh"
#include "served_target.hh"

extern "C" {
#include "faults.h"
}

namespace {

using faults_test::ServedTarget;

struct Options {
  std::string server;
  bool threads = false;
  long calls = 1000000, connections = 20000, udp = 100000, limit_kib = 1024;
  long claim_limit_kib = 1024;  // what a 2 GiB claim may cost while it waits
};

struct Sample {
  long rss, fds, threads;
};

Sample sample(const ServedTarget& s) {
  return {s.resident_kib(), s.descriptors(), s.threads()};
}

faults_Target bind(const ServedTarget& server) {
  CORBA_Environment env{};
  faults_Target target =
      faults_Target__CreateFromSBH(const_cast<char*>(server.handle().c_str()), &env);
  const bool ok = TEV_C_SUCCESSFUL(&env);
  CORBA_exception_free(&env);
  return ok ? target : nullptr;
}

// n calls of add, each answer checked; false at the first wrong or failed one.
bool calls(faults_Target target, long n) {
  for (long i = 0; i < n; ++i) {
    CORBA_Environment env{};
    const CORBA_long a = static_cast<CORBA_long>(i % 100000);
    const CORBA_long sum = faults_Target_add(target, a, 7, &env);
    const bool ok = TEV_C_SUCCESSFUL(&env) && sum == a + 7;
    CORBA_exception_free(&env);
    if (!ok) {
      std::fprintf(stderr, "call %ld failed or was wrong\n", i);
      return false;
    }
  }
  return true;
}

// A request of a program the server does not have, on a connection of its own: its reply
// shows that the server took the connection, since the listening socket queues only four.
bool probe(int port) {
  const int fd = tevt::connect_to_loopback(port);
  if (fd < 0) return false;
  const unsigned char call[] = {0x80, 0,    0,    40,   0,    0, 0, 1, 0, 0, 0, 0, 0, 0, 0,
                                2,    0x2f, 0xff, 0xff, 0xff, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0,
                                0,    0,    0,    0,    0,    0, 0, 0, 0, 0, 0, 0, 0, 0};
  bool answered = write(fd, call, sizeof call) == static_cast<ssize_t>(sizeof call);
  if (answered) {
    pollfd readable{fd, POLLIN, 0};
    unsigned char reply[64];
    answered = poll(&readable, 1, 5000) == 1 && read(fd, reply, sizeof reply) > 0;
  }
  close(fd);
  return answered;
}

// Connections opened, used once and dropped, with a call now and then.
bool churn(faults_Target target, int port, long n) {
  for (long i = 0; i < n; ++i) {
    if (!probe(port)) {
      std::fprintf(stderr, "connection %ld was not served\n", i);
      return false;
    }
    if (i % 100 == 99 && !calls(target, 1)) return false;
  }
  return calls(target, 1);
}

// Waits, for ten seconds at most, until the server's descriptors and threads are back.
bool settles(const ServedTarget& server, const Sample& base, Sample* now) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  do {
    *now = sample(server);
    if (now->fds <= base.fds && now->threads <= base.threads) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  } while (std::chrono::steady_clock::now() < deadline);
  return false;
}

// The server once its descriptors and threads stopped changing: what connections that were
// still closing held is let go first.
Sample steady(const ServedTarget& server) {
  Sample last = sample(server);
  for (int i = 0; i < 100; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const Sample now = sample(server);
    if (now.fds == last.fds && now.threads == last.threads) return now;
    last = now;
  }
  return last;
}

bool report(const char* what, const Sample& base, const Sample& now, long limit_kib, bool settled) {
  const long growth = now.rss - base.rss;
  const bool ok = settled && growth < limit_kib;
  std::printf("%-34s rss %ld -> %ld kB (%+ld), fds %ld -> %ld, threads %ld -> %ld%s\n", what,
              base.rss, now.rss, growth, base.fds, now.fds, base.threads, now.threads,
              ok ? "" : "  FAILED");
  return ok;
}

bool soak_stream(const Options& o) {
  std::vector<std::string> args{"sunrpc", "sunrpcrm", "tcp_127.0.0.1_0"};
  if (o.threads) args.insert(args.begin(), "--threads");
  ServedTarget server(o.server, args);
  faults_Target target = server.handle().empty() ? nullptr : bind(server);
  if (!target) return false;
  // Warm-up: the server's heap, buffers and thread stacks reach their working size.
  if (!calls(target, std::max(1000L, o.calls / 20)) ||
      !churn(target, server.port(), std::max(100L, o.connections / 20)))
    return false;
  const Sample base = steady(server);
  Sample now{};

  const auto start = std::chrono::steady_clock::now();
  if (!calls(target, o.calls)) return false;
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%ld calls over TCP in %.1f s (%.0f calls/s)\n", o.calls, seconds, o.calls / seconds);
  bool ok = report("after the calls", base, sample(server), o.limit_kib, true);

  if (!churn(target, server.port(), o.connections)) return false;
  ok = report("after the connections", base, now, o.limit_kib, settles(server, base, &now)) && ok;

  // A record mark that claims 2 GiB, then silence; the server must not reserve it.
  const Sample before = sample(server);
  const int claim = tevt::connect_to_loopback(server.port());
  const unsigned char mark[] = {0xff, 0xff, 0xff, 0xff};
  if (claim < 0 || write(claim, mark, sizeof mark) != sizeof mark) return false;
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  if (!calls(target, 100)) return false;
  ok = report("while a 2 GiB claim waits", before, sample(server), o.claim_limit_kib, true) && ok;
  close(claim);
  ok = report("after the claim went", base, now, o.limit_kib, settles(server, base, &now)) && ok;
  return ok;
}

bool soak_datagrams(const Options& o) {
  std::vector<std::string> args{"sunrpc", "udp_127.0.0.1_0"};
  if (o.threads) args.insert(args.begin(), "--threads");
  ServedTarget server(o.server, args);
  faults_Target target = server.handle().empty() ? nullptr : bind(server);
  if (!target || !calls(target, std::max(1000L, o.udp / 20))) return false;
  const Sample base = steady(server);
  const auto start = std::chrono::steady_clock::now();
  if (!calls(target, o.udp)) return false;
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%ld UDP requests in %.1f s\n", o.udp, seconds);
  Sample now{};
  return report("after the UDP requests", base, now, o.limit_kib, settles(server, base, &now));
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (argc < 2) {
    std::fprintf(stderr,
                 "usage: %s SERVER [--threads] [--calls N] [--connections N] [--udp N] "
                 "[--limit-kib K] [--claim-limit-kib K]\n",
                 argv[0]);
    return 2;
  }
  o.server = argv[1];
  for (int i = 2; i < argc; ++i) {
    const std::string flag = argv[i];
    long* value = flag == "--calls"             ? &o.calls
                  : flag == "--connections"     ? &o.connections
                  : flag == "--udp"             ? &o.udp
                  : flag == "--limit-kib"       ? &o.limit_kib
                  : flag == "--claim-limit-kib" ? &o.claim_limit_kib
                                                : nullptr;
    if (flag == "--threads") {
      o.threads = true;
    } else if (value && i + 1 < argc) {
      *value = std::strtol(argv[++i], nullptr, 10);
    } else {
      std::fprintf(stderr, "unknown option %s\n", argv[i]);
      return 2;
    }
  }
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  faults__Initialize();
  std::printf("%s server\n", o.threads ? "threaded" : "single-threaded");
  const bool ok = soak_stream(o) && soak_datagrams(o);
  std::printf("%s\n", ok ? "soak passed" : "soak FAILED");
  return ok ? 0 : 1;
}
