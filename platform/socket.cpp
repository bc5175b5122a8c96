/*
 * Wraps the host's IPv4 socket calls and reports the outcome of socket operations as a SockResult:
 * a count or descriptor on success, or -1 with a portable SockError and the host's own code.
 * Sockets start out non-blocking, so a connect usually reports in_progress; the caller waits for
 * the socket to become writable and then asks connect_result how it ended. Endpoint values pass
 * through to_host and from_host, which keep the address in network byte order and the port in host
 * order. Closing goes through the waiter registry, so that threads blocked on the descriptor are
 * woken and given time to leave before its number is released.
 */
#include "platform_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "socket_waiters.h"

namespace plat {
namespace {

// Call this straight after the failing host call, as another call in between may overwrite errno.
SockResult failure() {
  const int code = errno;
  return {-1, classify_socket_error(code), code};
}

SockResult done(std::ptrdiff_t count) {
  return {count, SockError::none, 0};
}

// Only the port is converted: e.address is already in network byte order, as parse_ipv4 and
// loopback_address produce it. Port 80 (0x0050) is stored as the bytes 00 50.
sockaddr_in to_host(Endpoint e) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = e.address;
  a.sin_port = htons(e.port);
  return a;
}

Endpoint from_host(const sockaddr_in& a) {
  return {a.sin_addr.s_addr, ntohs(a.sin_port)};
}

// The host refuses lengths beyond what a signed size holds.
std::size_t clamp_length(std::size_t length) {
  // On a stream, a clamped transfer is simply a short one: a request for 3,000,000,000 bytes
  // becomes 2,147,483,647, and the returned count tells the caller where to go on.
  return length > static_cast<std::size_t>(INT_MAX) ? static_cast<std::size_t>(INT_MAX) : length;
}

SockResult open_socket(int type) {
  const int fd = ::socket(AF_INET, type | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return failure();
  return done(fd);
}

int send_flags(MoreFollows more) {
  // MSG_NOSIGNAL makes a send on a broken stream fail with EPIPE, classified as reset, instead of
  // raising SIGPIPE. MSG_MORE lets TCP hold back a partial segment for the data to come.
  return MSG_DONTWAIT | MSG_NOSIGNAL | (more == MoreFollows::yes ? MSG_MORE : 0);
}

}  // namespace

SockError classify_socket_error(int host_code) {
  switch (host_code) {
    case 0:
      return SockError::none;
    case EINTR:
      return SockError::interrupted;
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
      return SockError::would_block;
    case EINPROGRESS:
    case EALREADY:
      return SockError::in_progress;
    case ECONNREFUSED:
      return SockError::refused;
    case ECONNRESET:
    case EPIPE:
      return SockError::reset;
    case ECONNABORTED:
      return SockError::aborted;
    case ENETDOWN:
      return SockError::net_down;
    case ENETRESET:
      return SockError::net_reset;
    case ENOBUFS:
    case ENOMEM:
      return SockError::no_buffers;
    case ETIMEDOUT:
      return SockError::timed_out;
    case EHOSTUNREACH:
    case ENETUNREACH:
    case EHOSTDOWN:
      return SockError::unreachable;
    case EADDRINUSE:
      return SockError::address_in_use;
    case EADDRNOTAVAIL:
    case EAFNOSUPPORT:
      return SockError::address_invalid;
    case EBADF:
    case ENOTSOCK:
      return SockError::not_socket;
    case ENOTCONN:
      return SockError::not_connected;
    case ESHUTDOWN:
      return SockError::shut_down;
    default:
      return SockError::other;
  }
}

const char* socket_error_text(int host_code) {
  return std::strerror(host_code);
}

bool parse_ipv4(const char* text, std::uint32_t* address) {
  in_addr a{};
  if (text == nullptr || inet_pton(AF_INET, text, &a) != 1) return false;
  *address = a.s_addr;
  return true;
}

void format_ipv4(std::uint32_t address, char* out, std::size_t size) {
  in_addr a{};
  a.s_addr = address;
  // The longest address needs 16 bytes with its terminator; a buffer too small for the text ends
  // up holding an empty string.
  if (inet_ntop(AF_INET, &a, out, static_cast<socklen_t>(size)) == nullptr && size > 0)
    out[0] = '\0';
}

std::uint32_t loopback_address() {
  return htonl(INADDR_LOOPBACK);
}

SockResult open_stream_socket() {
  SockResult made = open_socket(SOCK_STREAM);
  if (made.count >= 0) {
    // Calls are small request and reply messages; waiting to coalesce them only adds latency.
    const int on = 1;
    (void)::setsockopt(static_cast<int>(made.count), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  }
  return made;
}

SockResult open_datagram_socket() {
  return open_socket(SOCK_DGRAM);
}

SockResult bind_socket(int fd, Endpoint local) {
  // A listener may take its port back while old connections linger; a datagram socket may not
  // share a port, as it would then silently split the port's messages with another one.
  int type = 0;
  socklen_t size = sizeof type;
  if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &size) == 0 && type == SOCK_STREAM) {
    const int on = 1;
    (void)::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  }
  const sockaddr_in a = to_host(local);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) return failure();
  return done(0);
}

SockResult listen_socket(int fd, int backlog) {
  if (::listen(fd, backlog) != 0) return failure();
  return done(0);
}

SockResult accept_socket(int fd, Endpoint* peer) {
  sockaddr_in a{};
  socklen_t size = sizeof a;
  int made;
  do {
    // An accepted socket does not inherit the listener's non-blocking flag on Linux, so it is
    // asked for again here.
    made = ::accept4(fd, reinterpret_cast<sockaddr*>(&a), &size, SOCK_NONBLOCK | SOCK_CLOEXEC);
  } while (made < 0 && errno == EINTR);
  if (made < 0) return failure();
  const int on = 1;
  (void)::setsockopt(made, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  if (peer != nullptr) *peer = from_host(a);
  return done(made);
}

SockResult connect_socket(int fd, Endpoint remote) {
  const sockaddr_in a = to_host(remote);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) return failure();
  return done(0);
}

// Reading SO_ERROR also clears it, so a failed connect is reported by one call only and the caller
// must keep that answer.
SockResult connect_result(int fd) {
  int pending = 0;
  socklen_t size = sizeof pending;
  if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &pending, &size) != 0) return failure();
  if (pending != 0) return {-1, classify_socket_error(pending), pending};
  // No error is pending; a connect that is still running has no peer yet.
  sockaddr_in a{};
  socklen_t asize = sizeof a;
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&a), &asize) == 0) return done(0);
  if (errno == ENOTCONN) return {-1, SockError::in_progress, EINPROGRESS};
  return failure();
}

SockResult local_endpoint(int fd, Endpoint* out) {
  sockaddr_in a{};
  socklen_t size = sizeof a;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size) != 0) return failure();
  *out = from_host(a);
  return done(0);
}

// A count of 0 from a stream means that the peer has finished sending, not that nothing has
// arrived yet; that case is would_block.
SockResult receive_some(int fd, void* buffer, std::size_t length) {
  const ssize_t n = ::recv(fd, buffer, clamp_length(length), MSG_DONTWAIT);
  if (n < 0) return failure();
  return done(n);
}

// This waits only after make_blocking; on a socket still in its first, non-blocking state it
// returns would_block when no data is there.
SockResult receive_waiting(int fd, void* buffer, std::size_t length) {
  const ssize_t n = ::recv(fd, buffer, clamp_length(length), 0);
  if (n < 0) return failure();
  return done(n);
}

SockResult make_blocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return failure();
  return done(0);
}

SockResult make_nonblocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return failure();
  return done(0);
}

SockResult send_some(int fd, const void* bytes, std::size_t length, MoreFollows more) {
  const ssize_t n = ::send(fd, bytes, clamp_length(length), send_flags(more));
  if (n < 0) return failure();
  return done(n);
}

// One call takes at most max_send_pieces pieces and may stop inside one. With pieces of 10 and 100
// bytes and a count of 60, the caller goes on from byte 50 of the second.
SockResult send_gathered(int fd, std::span<const SendPiece> pieces, MoreFollows more) {
  iovec vectors[max_send_pieces];
  const std::size_t count = std::min(pieces.size(), max_send_pieces);
  for (std::size_t i = 0; i < count; ++i)
    vectors[i] = {const_cast<void*>(pieces[i].bytes), pieces[i].length};
  msghdr message{};
  message.msg_iov = vectors;
  message.msg_iovlen = count;
  const ssize_t n = ::sendmsg(fd, &message, send_flags(more));
  if (n < 0) return failure();
  return done(n);
}

// The first buffer is filled before the second: with lengths 8 and 100, a count of 50 puts 8 bytes
// in first and 42 in second.
SockResult receive_pair(int fd, void* first, std::size_t first_length, void* second,
                        std::size_t second_length) {
  iovec pieces[2] = {{first, first_length}, {second, second_length}};
  msghdr message{};
  message.msg_iov = pieces;
  message.msg_iovlen = 2;
  const ssize_t n = ::recvmsg(fd, &message, MSG_DONTWAIT);
  if (n < 0) return failure();
  return done(n);
}

// Each call takes one datagram. What does not fit in the buffer is lost, and a count of 0 can be
// an empty datagram, not an end.
SockResult receive_from(int fd, void* buffer, std::size_t length, Endpoint* from) {
  sockaddr_in a{};
  socklen_t size = sizeof a;
  const ssize_t n = ::recvfrom(fd, buffer, clamp_length(length), MSG_DONTWAIT,
                               reinterpret_cast<sockaddr*>(&a), &size);
  if (n < 0) return failure();
  if (from != nullptr) *from = from_host(a);
  return done(n);
}

SockResult send_to(int fd, const void* bytes, std::size_t length, Endpoint to) {
  const sockaddr_in a = to_host(to);
  const ssize_t n = ::sendto(fd, bytes, clamp_length(length), MSG_DONTWAIT | MSG_NOSIGNAL,
                             reinterpret_cast<const sockaddr*>(&a), sizeof a);
  if (n < 0) return failure();
  return done(n);
}

SockResult shut_socket_input(int fd) {
  if (::shutdown(fd, SHUT_RD) != 0) return failure();
  return done(0);
}

SockResult close_socket(int fd) {
  // A shut-down socket reports itself readable and writable to every poll on it, whatever its
  // state (listening, connecting, unconnected datagram), which is what wakes the waiters.
  waiters::close_out(fd, [](int s) { (void)::shutdown(s, SHUT_RDWR); });
  const int status = ::close(fd);
  // errno is saved before forget, whose locking and erasing may change it.
  const int code = errno;
  waiters::forget(fd);
  // Linux has already released the descriptor when close reports EINTR; a retry could close a
  // descriptor that another thread has just been given.
  if (status != 0 && code != EINTR) return {-1, classify_socket_error(code), code};
  return done(0);
}

}  // namespace plat
