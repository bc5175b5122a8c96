#pragma once

#include <cstddef>

namespace plat {

// What a descriptor was found ready for. Failures and hang-ups count as ready in the direction
// watched, so that the reader or writer learns of them; an invalid descriptor and urgent data
// count as exceptional.
enum Readiness : unsigned {
  ready_none = 0,
  ready_read = 1,
  ready_write = 2,
  ready_exception = 4,
};

struct PollItem {
  int fd = -1;
  bool want_read = false;
  bool want_write = false;
  unsigned ready = ready_none;  // filled in by poll_sockets
};

struct PollOutcome {
  int count = 0;             // items found ready, or -1 on failure
  bool interrupted = false;  // a signal ended the wait early
  int code = 0;              // the host's code of a failure
};

// Waits until one of the items is ready or timeout_ms passes (-1: no limit). Any number of
// items and any descriptor number may be given.
PollOutcome poll_sockets(PollItem* items, std::size_t count, int timeout_ms);

enum class WaitResult {
  ready,  // the socket is ready in the direction asked for, or has an exception
  timed_out,
  interrupted,  // a signal ended the wait
  closed,       // the socket was closed (close_socket) or is not an open descriptor
  failed,       // see code
};

struct WaitOutcome {
  WaitResult result = WaitResult::failed;
  bool in_direction = false;  // ready in the direction asked for
  bool exception = false;     // ready with an exception
  int code = 0;
};

// Blocks the calling thread until fd is ready for reading (or writing), or timeout_ms passes
// (-1: no limit). A close_socket of fd on any thread ends the wait with closed.
WaitOutcome wait_socket(int fd, bool for_write, int timeout_ms);

// The same wait until the peer of the stream socket fd ends its stream or the socket fails:
// bytes that arrive do not end it. Ready then counts as in the reading direction.
WaitOutcome wait_socket_end(int fd, int timeout_ms);

}  // namespace plat
