#include "byte_relay.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

// A socket that closes with its owner.
struct Fd {
  // A negative value owns nothing, so the -1 of a failed accept_one() can be held too.
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd >= 0) close(fd);
  }
};

// True for a hang-up or an error as well as for data, so the recv or accept that follows must tell
// them apart.
bool readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, 5000) == 1;
}

// The target: a listening socket on 127.0.0.1 whose connections the test accepts itself.
struct Target {
  Fd listener{socket(AF_INET, SOCK_STREAM, 0)};
  unsigned short port = 0;

  // The port in the address stays 0, so the system picks a free one and getsockname reads it back.
  Target() {
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof at;
    EXPECT_EQ(bind(listener.fd, reinterpret_cast<sockaddr*>(&at), size), 0);
    EXPECT_EQ(listen(listener.fd, 8), 0);
    EXPECT_EQ(getsockname(listener.fd, reinterpret_cast<sockaddr*>(&at), &size), 0);
    port = ntohs(at.sin_port);
  }

  // The accepted socket is the caller's to close; -1 after five seconds without a connection.
  int accept_one() { return readable(listener.fd) ? accept(listener.fd, nullptr, nullptr) : -1; }
};

int connect_to(unsigned short port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
  return fd;
}

// The assertion leaves only this helper, not the test that called it. MSG_NOSIGNAL turns a send to
// a closed peer into a failed check instead of a SIGPIPE that ends the process.
void send_text(int fd, const std::string& text) {
  ASSERT_EQ(send(fd, text.data(), text.size(), MSG_NOSIGNAL), static_cast<ssize_t>(text.size()));
}

// What arrives on fd until it closes or nothing comes for five seconds; "<open>" is appended
// when it stays open after want bytes.
std::string receive(int fd, size_t want) {
  std::string got;
  char buffer[256];
  while (readable(fd)) {
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    // A reset counts as a close, like an orderly end.
    if (n <= 0) return got;
    got.append(buffer, static_cast<size_t>(n));
    // With want 7, "req" followed by "uest" is read in two rounds; only then does a poll without
    // waiting decide. If more bytes or a close are already there, the loop goes on and reads them.
    if (got.size() >= want) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 0) == 0) return got + "<open>";
    }
  }
  return got + "<open>";
}

std::string take(tevt_relay* relay, tevt_relay_way way) {
  size_t size = 0;
  // The relay hands over a malloc'd buffer, freed here after its bytes are copied by size; null
  // becomes an empty string.
  std::unique_ptr<unsigned char, decltype(&std::free)> bytes(tevt_relay_take(relay, way, &size),
                                                             &std::free);
  return bytes ? std::string(reinterpret_cast<char*>(bytes.get()), size) : std::string();
}

using Relay = std::unique_ptr<tevt_relay, decltype(&tevt_relay_stop)>;

TEST(Relay, ForwardsBothWaysAndRecordsEachWayUntilTaken) {
  Target target;
  Relay relay(tevt_relay_start(target.port), &tevt_relay_stop);
  ASSERT_NE(relay, nullptr);
  ASSERT_NE(tevt_relay_port(relay.get()), target.port);
  Fd client(connect_to(tevt_relay_port(relay.get())));
  Fd server(target.accept_one());
  ASSERT_GE(server.fd, 0);

  send_text(client.fd, "request");
  EXPECT_EQ(receive(server.fd, 7), "request<open>");
  send_text(server.fd, "reply!");
  EXPECT_EQ(receive(client.fd, 6), "reply!<open>");
  send_text(client.fd, "+more");
  EXPECT_EQ(receive(server.fd, 5), "+more<open>");

  // Both sends count together: 7 bytes of "request" and 5 of "+more".
  EXPECT_EQ(tevt_relay_recorded(relay.get(), tevt_relay_up), 12u);
  EXPECT_EQ(take(relay.get(), tevt_relay_up), "request+more");
  EXPECT_EQ(take(relay.get(), tevt_relay_up), "");
  EXPECT_EQ(take(relay.get(), tevt_relay_down), "reply!");

  // The target hangs up: so does the relay, to the client.
  close(server.fd);
  // Keeps the destructor from closing this number again, when another descriptor may have taken
  // it.
  server.fd = -1;
  EXPECT_EQ(receive(client.fd, 1), "");
  EXPECT_EQ(tevt_relay_cuts(relay.get()), 0);
}

TEST(Relay, CutsAfterTheClientsNextKBytesOnceAndThenForwardsAgain) {
  Target target;
  Relay relay(tevt_relay_start(target.port), &tevt_relay_stop);
  ASSERT_NE(relay, nullptr);
  const std::string request = "0123456789";
  struct Case {
    long k;
    std::string already;  // sent on the connection before the relay is armed
    std::string arrives;
  };
  for (const Case& c : {Case{0, "", ""}, Case{1, "", "0"}, Case{9, "", "012345678"},
                        Case{4, "ab", "ab0123"}, Case{0, "ab", "ab"}}) {
    SCOPED_TRACE(c.k);
    Fd client(connect_to(tevt_relay_port(relay.get())));
    Fd server(target.accept_one());
    ASSERT_GE(server.fd, 0);
    if (!c.already.empty()) {
      send_text(client.fd, c.already);
      // These bytes must be through before the relay is armed, or they would count towards k: with
      // "ab" already sent and k 4, the target gets "ab0123".
      ASSERT_EQ(receive(server.fd, c.already.size()), c.already + "<open>");
    }
    tevt_relay_cut_after(relay.get(), c.k);
    // The wait below asks for one byte more than the request has, so receive() cannot stop at its
    // length and must see the close.
    send_text(client.fd, request);
    // The target gets k bytes and then its end closes; so does the client's.
    EXPECT_EQ(c.already + receive(server.fd, request.size() + 1), c.arrives);
    EXPECT_EQ(receive(client.fd, 1), "");
  }
  EXPECT_EQ(tevt_relay_cuts(relay.get()), 5);

  // Disarmed after each cut, and a negative k disarms before one.
  tevt_relay_cut_after(relay.get(), 3);
  tevt_relay_cut_after(relay.get(), -1);
  Fd client(connect_to(tevt_relay_port(relay.get())));
  Fd server(target.accept_one());
  send_text(client.fd, request);
  EXPECT_EQ(receive(server.fd, request.size()), request + "<open>");
  EXPECT_EQ(tevt_relay_cuts(relay.get()), 5);
}

TEST(Relay, HandlesNameItInPlaceOfItsTarget) {
  Target target;
  Relay relay(tevt_relay_start(target.port), &tevt_relay_stop);
  ASSERT_NE(relay, nullptr);
  const std::string port = std::to_string(target.port);
  const std::string relayed = std::to_string(tevt_relay_port(relay.get()));
  struct Case {
    std::string handle, through;
  };
  // Only a whole port after the tcp address is replaced: with target port 5000, 50001 stays as it
  // is, and so do a udp address and one without a port.
  for (const Case& c : {
           Case{"tev:s/o@sunrpc_2@sunrpcrm=tcp_127.0.0.1_" + port,
                "tev:s/o@sunrpc_2@sunrpcrm=tcp_127.0.0.1_" + relayed},
           Case{"a@tcp_127.0.0.1_" + port + "|b@tcp_127.0.0.1_" + port + "1;x",
                "a@tcp_127.0.0.1_" + relayed + "|b@tcp_127.0.0.1_" + port + "1;x"},
           Case{"a@udp_127.0.0.1_" + port, "a@udp_127.0.0.1_" + port},
           Case{"a@tcp_127.0.0.1_", "a@tcp_127.0.0.1_"},
       }) {
    std::unique_ptr<char, decltype(&std::free)> through(
        tevt_relay_through(relay.get(), c.handle.c_str()), &std::free);
    ASSERT_NE(through, nullptr);
    EXPECT_EQ(through.get(), c.through);
  }
  EXPECT_EQ(tevt_relay_port_in(("x@tcp_127.0.0.1_" + port + "_").c_str()), target.port);
  // A number above 65535 is no port, and a udp address is not looked at: both give 0.
  EXPECT_EQ(tevt_relay_port_in("x@tcp_127.0.0.1_99999"), 0);
  EXPECT_EQ(tevt_relay_port_in("x@udp_127.0.0.1_99"), 0);
}

}  // namespace
