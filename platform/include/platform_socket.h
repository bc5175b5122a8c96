#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace plat {

// The classes of socket failure that callers act on. The host's own code travels beside the
// class (SockResult::code) so that messages can name it.
enum class SockError {
  none,
  interrupted,      // a signal arrived first; try again
  would_block,      // nothing can be done without waiting
  in_progress,      // a non-blocking connect has started
  refused,          // nobody listens at the address
  reset,            // the peer reset the connection
  aborted,          // the connection was aborted on this side
  net_down,         // the network is down
  net_reset,        // the network dropped the connection
  no_buffers,       // the host ran out of buffer space
  timed_out,        // the peer did not answer in time
  unreachable,      // no route to the host or network
  address_in_use,   // bind to an address already taken
  address_invalid,  // the address is not available or not valid here
  not_socket,       // the descriptor is not an open socket
  not_connected,    // the socket is not connected
  shut_down,        // the socket was shut down for this direction (a closed peer on write)
  other,
};

SockError classify_socket_error(int host_code);

// The host's text for a code reported in SockResult::code.
const char* socket_error_text(int host_code);

struct SockResult {
  std::ptrdiff_t count = 0;  // bytes moved, or the descriptor made; -1 on failure
  SockError error = SockError::none;
  int code = 0;  // the host's code when error is not none
};

// An IPv4 endpoint: the address in network byte order, the port in host byte order.
struct Endpoint {
  std::uint32_t address = 0;
  std::uint16_t port = 0;
};

// Parses dotted-quad text into a network-order address; false when the text is not one.
bool parse_ipv4(const char* text, std::uint32_t* address);
// Writes the dotted-quad text of a network-order address into out (at least 16 bytes).
void format_ipv4(std::uint32_t address, char* out, std::size_t size);
// The network-order address of 127.0.0.1.
std::uint32_t loopback_address();

// Every socket made here is non-blocking and closed on exec. count holds the descriptor.
SockResult open_stream_socket();
SockResult open_datagram_socket();

// A stream socket may bind a port whose old connections still linger; an address that a socket
// of the same kind holds is refused (address_in_use).
SockResult bind_socket(int fd, Endpoint local);
SockResult listen_socket(int fd, int backlog);
// Accepts one connection without blocking; the new socket is non-blocking and close-on-exec.
SockResult accept_socket(int fd, Endpoint* peer);
// Starts a connect; in_progress is the usual answer for a stream socket.
SockResult connect_socket(int fd, Endpoint remote);
// The outcome of a non-blocking connect once the socket is writable: none when it is connected,
// otherwise why it failed (refused, timed_out, unreachable, ...). A connect still running
// answers in_progress.
SockResult connect_result(int fd);

SockResult local_endpoint(int fd, Endpoint* out);

// Whether a send on a stream socket is known to be followed by more of the same message. The
// host may hold the tail of a send marked yes until the next send without it, so that both reach
// the peer in as few segments as it can; a send marked no leaves at once with all that was held.
// The caller of a yes must make the next send on that socket (a no).
enum class MoreFollows : bool { no, yes };

// One non-blocking receive or send. A send to a closed peer fails with reset or shut_down and
// never raises a signal; the application's signal handlers are left alone.
SockResult receive_some(int fd, void* buffer, std::size_t length);
// A receive that waits for the first bytes to arrive, when none wait yet, on a socket made
// blocking (every other receive and send here passes without waiting on any socket).
SockResult receive_waiting(int fd, void* buffer, std::size_t length);
// Makes a socket blocking, for receive_waiting, and back.
SockResult make_blocking(int fd);
SockResult make_nonblocking(int fd);
SockResult send_some(int fd, const void* bytes, std::size_t length,
                     MoreFollows more = MoreFollows::no);
// A run of bytes that a gathered send takes.
struct SendPiece {
  const void* bytes;
  std::size_t length;
};
constexpr std::size_t max_send_pieces = 4;
// One non-blocking send of the pieces in order, as a single gathered write; it takes the first
// max_send_pieces of them at most, and like any short send leaves the rest to the caller.
SockResult send_gathered(int fd, std::span<const SendPiece> pieces,
                         MoreFollows more = MoreFollows::no);
// One non-blocking receive into first and, once first is full, on into second: a single
// scattered read.
SockResult receive_pair(int fd, void* first, std::size_t first_length, void* second,
                        std::size_t second_length);
SockResult receive_from(int fd, void* buffer, std::size_t length, Endpoint* from);
SockResult send_to(int fd, const void* bytes, std::size_t length, Endpoint to);

// Closes a socket. Every thread that waits on it (wait_socket) wakes first and sees it closed;
// the descriptor number is given back to the host only once they have left their waits. The
// socket is shut down first, for every descriptor that refers to it.
SockResult close_socket(int fd);

// Shuts a socket down for reading: every wait for input on it ends, the waits under way and those
// to come, while the descriptor stays open (and writable) until close_socket.
SockResult shut_socket_input(int fd);

}  // namespace plat
