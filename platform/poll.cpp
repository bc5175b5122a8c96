#include "platform_poll.h"

#include <poll.h>

#include <cerrno>
#include <vector>

#include "socket_waiters.h"

namespace plat {
namespace {

constexpr short read_events = POLLIN | POLLHUP | POLLERR | POLLRDHUP;
constexpr short write_events = POLLOUT | POLLHUP | POLLERR;

unsigned readiness_of(short revents, bool want_read, bool want_write) {
  unsigned ready = ready_none;
  if (want_read && (revents & read_events) != 0) ready |= ready_read;
  if (want_write && (revents & write_events) != 0) ready |= ready_write;
  if ((revents & (POLLNVAL | POLLPRI)) != 0) ready |= ready_exception;
  return ready;
}

short events_of(bool want_read, bool want_write) {
  short events = 0;
  if (want_read) events |= POLLIN | POLLRDHUP;
  if (want_write) events |= POLLOUT;
  return events;
}

}  // namespace

PollOutcome poll_sockets(PollItem* items, std::size_t count, int timeout_ms) {
  // A few descriptors (a call waiting for its reply polls one) fit on the stack; more go in one
  // buffer per thread, kept between calls, since the main loop polls once per pass. The
  // thread's buffer is not where a short wait goes: in a shared library finding it costs a call.
  constexpr std::size_t on_stack = 4;
  pollfd few[on_stack];
  pollfd* fds = few;
  if (count > on_stack) {
    thread_local std::vector<pollfd> many;
    many.resize(count);
    fds = many.data();
  }
  for (std::size_t i = 0; i < count; ++i) {
    fds[i] = {items[i].fd, events_of(items[i].want_read, items[i].want_write), 0};
    items[i].ready = ready_none;
  }
  const int n = ::poll(fds, count, timeout_ms < 0 ? -1 : timeout_ms);
  if (n < 0) return {-1, errno == EINTR, errno};
  int found = 0;
  for (std::size_t i = 0; i < count; ++i) {
    items[i].ready = readiness_of(fds[i].revents, items[i].want_read, items[i].want_write);
    if (items[i].ready != ready_none) ++found;
  }
  return {found, false, 0};
}

namespace {

// A blocking wait on one socket for the events asked for; POLLHUP and POLLERR end it whatever
// they are.
WaitOutcome wait_one(int fd, short events, bool for_write, int timeout_ms) {
  const waiters::Entry entry = waiters::enter(fd);
  if (entry == waiters::Entry::closing) return {WaitResult::closed, true, false, 0};
  pollfd one{fd, events, 0};
  const int n = ::poll(&one, 1, timeout_ms < 0 ? -1 : timeout_ms);
  const int code = errno;
  if (entry == waiters::Entry::counted && waiters::leave(fd))
    return {WaitResult::closed, true, false, 0};
  if (n < 0)
    return {code == EINTR ? WaitResult::interrupted : WaitResult::failed, false, false, code};
  if (n == 0) return {WaitResult::timed_out, false, false, 0};
  if ((one.revents & POLLNVAL) != 0) return {WaitResult::closed, true, false, 0};
  const unsigned ready = readiness_of(one.revents, !for_write, for_write);
  return {WaitResult::ready, (ready & (ready_read | ready_write)) != 0,
          (one.revents & (POLLERR | POLLPRI)) != 0, 0};
}

}  // namespace

WaitOutcome wait_socket(int fd, bool for_write, int timeout_ms) {
  return wait_one(fd, events_of(!for_write, for_write), for_write, timeout_ms);
}

WaitOutcome wait_socket_end(int fd, int timeout_ms) {
  return wait_one(fd, POLLRDHUP, false, timeout_ms);
}

}  // namespace plat
