/*
 * Exercises the socket and poll layer against real loopback TCP connections and the host's own
 * errno values. make_listener binds a port the host picks, and connected_pair builds on it to
 * bring a non-blocking connect and its accept to completion; the tests that need two live ends
 * start from that pair. Descriptors are plain ints that the test owns and closes itself. Waits
 * carry a limit, so a lost wakeup shows up as a failed expectation and not as a hang.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>
#include <vector>

#include "platform_poll.h"
#include "platform_socket.h"

namespace {

using plat::SockError;

// Port 0 lets the host choose a free port, so tests do not collide on a fixed one; the chosen port
// comes back through bound. The caller owns the returned descriptor. The checks are EXPECTs
// because an ASSERT can only stand in a function that returns void.
int make_listener(plat::Endpoint* bound) {
  const int fd = static_cast<int>(plat::open_stream_socket().count);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(plat::bind_socket(fd, {plat::loopback_address(), 0}).error, SockError::none);
  EXPECT_EQ(plat::listen_socket(fd, 8).error, SockError::none);
  EXPECT_EQ(plat::local_endpoint(fd, bound).error, SockError::none);
  return fd;
}

// A connected pair over loopback: {client, server side}.
std::pair<int, int> connected_pair() {
  plat::Endpoint at;
  const int listener = make_listener(&at);
  const int client = static_cast<int>(plat::open_stream_socket().count);
  // On a non-blocking socket the connect may finish at once or stay in progress, so both are
  // accepted here.
  const SockError started = plat::connect_socket(client, at).error;
  EXPECT_TRUE(started == SockError::none || started == SockError::in_progress);
  EXPECT_EQ(plat::wait_socket(listener, false, 5000).result, plat::WaitResult::ready);
  const int server = static_cast<int>(plat::accept_socket(listener, nullptr).count);
  EXPECT_GE(server, 0);
  // Ready for writing means that the connect has ended, not that it succeeded; connect_result
  // tells which.
  EXPECT_EQ(plat::wait_socket(client, true, 5000).result, plat::WaitResult::ready);
  EXPECT_EQ(plat::connect_result(client).error, SockError::none);
  // The accepted connection has a descriptor of its own, so the pair lives on without the
  // listener.
  plat::close_socket(listener);
  return {client, server};
}

TEST(PlatformSocket, HostCodesFallIntoTheClassesCallersActOn) {
  // Several codes can share a class: ECONNRESET and EPIPE both give reset, ENOTSOCK and EBADF both
  // give not_socket. A code with no class of its own, such as EACCES, gives other.
  const struct {
    int code;
    SockError error;
  } cases[] = {
      {EINTR, SockError::interrupted},       {EAGAIN, SockError::would_block},
      {EINPROGRESS, SockError::in_progress}, {ECONNREFUSED, SockError::refused},
      {ECONNRESET, SockError::reset},        {EPIPE, SockError::reset},
      {ECONNABORTED, SockError::aborted},    {ENETDOWN, SockError::net_down},
      {ENETRESET, SockError::net_reset},     {ENOBUFS, SockError::no_buffers},
      {ENOTSOCK, SockError::not_socket},     {EBADF, SockError::not_socket},
      {ENOTCONN, SockError::not_connected},  {EACCES, SockError::other},
  };
  for (auto [code, error] : cases) EXPECT_EQ(plat::classify_socket_error(code), error) << code;
}

TEST(PlatformSocket, AnAddressInUseIsRefusedToASecondSocketOfEitherKind) {
  const struct {
    const char* kind;
    plat::SockResult (*open)();
    bool listens;
  } kinds[] = {{"stream", plat::open_stream_socket, true},
               {"datagram", plat::open_datagram_socket, false}};
  for (const auto& k : kinds) {
    const int first = static_cast<int>(k.open().count);
    ASSERT_EQ(plat::bind_socket(first, {plat::loopback_address(), 0}).error, SockError::none);
    // A listening socket holds its port more firmly than one that is merely bound, which on Linux
    // can share it under SO_REUSEADDR. A datagram socket has no listen step, so its bind alone
    // must keep the second socket out.
    if (k.listens) {
      ASSERT_EQ(plat::listen_socket(first, 1).error, SockError::none);
    }
    plat::Endpoint taken;
    ASSERT_EQ(plat::local_endpoint(first, &taken).error, SockError::none);
    const int second = static_cast<int>(k.open().count);
    // taken holds the port the host picked for the first socket, so this bind asks for exactly the
    // same address.
    EXPECT_EQ(plat::bind_socket(second, taken).error, SockError::address_in_use) << k.kind;
    plat::close_socket(second);
    plat::close_socket(first);
  }
}

TEST(PlatformSocket, WritingToAClosedPeerFailsWithoutASignalOrAChangedHandler) {
  // signal returns the handler it replaces. This call shows that the default action, which ends
  // the process on SIGPIPE, is in force, and the same call at the end shows that sending left it
  // in place.
  ASSERT_EQ(::signal(SIGPIPE, SIG_DFL), SIG_DFL);
  auto [client, server] = connected_pair();
  plat::close_socket(server);
  const char bytes[4096] = {};
  SockError seen = SockError::none;
  // The first send may still be taken by the host; the peer's reset arrives with it.
  for (int i = 0; i < 100 && seen == SockError::none; ++i) {
    // A negative count is a failure and ends the loop through seen. After a send that was taken,
    // the wait for input gives the reset time to arrive before the next try.
    const plat::SockResult sent = plat::send_some(client, bytes, sizeof bytes);
    if (sent.count < 0)
      seen = sent.error;
    else
      plat::wait_socket(client, false, 50);
  }
  EXPECT_EQ(seen, SockError::reset);
  EXPECT_EQ(::signal(SIGPIPE, SIG_DFL), SIG_DFL);
  plat::close_socket(client);
}

TEST(PlatformSocket, AFailedNonBlockingConnectIsSeenAsFailed) {
  plat::Endpoint at;
  plat::close_socket(make_listener(&at));  // the port is now free and nobody listens on it
  const int fd = static_cast<int>(plat::open_stream_socket().count);
  const plat::SockResult started = plat::connect_socket(fd, at);
  // The refusal may come at once or after the connect was reported in progress. In the second case
  // the socket still becomes ready for writing, and only connect_result shows the failure.
  if (started.error == SockError::in_progress) {
    EXPECT_EQ(plat::wait_socket(fd, true, 5000).result, plat::WaitResult::ready);
    EXPECT_EQ(plat::connect_result(fd).error, SockError::refused);
  } else {
    EXPECT_EQ(started.error, SockError::refused);
  }
  plat::close_socket(fd);
}

TEST(PlatformSocket, SocketsAreNonBlockingAndClosedOnExec) {
  plat::Endpoint at;
  const int listener = make_listener(&at);
  const int datagram = static_cast<int>(plat::open_datagram_socket().count);
  auto [client, server] = connected_pair();
  // Listening, datagram, connecting and accepted sockets are all checked, since an accepted socket
  // on Linux does not inherit O_NONBLOCK from its listener.
  for (int fd : {listener, datagram, client, server}) {
    EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0) << fd;
    EXPECT_NE(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0) << fd;
  }
  char byte;
  // Nothing has been sent, so a blocking socket would hang here.
  EXPECT_EQ(plat::receive_some(server, &byte, 1).error, SockError::would_block);
  for (int fd : {listener, datagram, client, server}) plat::close_socket(fd);
}

TEST(PlatformSocket, ClosingASocketWakesEveryThreadThatWaitsOnIt) {
  auto [client, server] = connected_pair();
  // Sized before the threads start, so the references they write through stay valid.
  std::vector<plat::WaitOutcome> outcomes(3);
  std::vector<std::thread> threads;
  for (auto& outcome : outcomes)
    threads.emplace_back(
        [&outcome, fd = server] { outcome = plat::wait_socket(fd, false, 20000); });
  // Let the waiters reach their waits; a late one still finds the socket closed.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const auto start = std::chrono::steady_clock::now();
  // On Linux a bare close() does not wake a thread already polling the descriptor, so the wakeup
  // has to come from close_socket.
  plat::close_socket(server);
  for (auto& t : threads) t.join();
  // The waits allow far longer than a second, so early joins show that the close ended them and
  // not their limit.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  for (const auto& outcome : outcomes) EXPECT_EQ(outcome.result, plat::WaitResult::closed);
  plat::close_socket(client);
}

// A socket shut for input wakes the thread that waits for input on it, and every later wait
// returns at once, while it can still be written and its peer still reads what is sent.
TEST(PlatformSocket, ASocketShutForInputEndsItsWaitsAndStillSends) {
  auto [client, server] = connected_pair();
  plat::WaitOutcome outcome;
  // The copy fd = server is needed because a lambda cannot capture a structured binding by name
  // before C++20.
  std::thread waiter([&outcome, fd = server] { outcome = plat::wait_socket(fd, false, 20000); });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(plat::shut_socket_input(server).error, SockError::none);
  waiter.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  // The result is ready and not closed: the descriptor is still open, and the end of its input
  // counts as something to read.
  EXPECT_EQ(outcome.result, plat::WaitResult::ready);
  EXPECT_EQ(plat::wait_socket(server, false, 20000).result, plat::WaitResult::ready);
  EXPECT_EQ(plat::send_some(server, "x", 1).count, 1);
  ASSERT_EQ(plat::wait_socket(client, false, 5000).result, plat::WaitResult::ready);
  char got = 0;
  EXPECT_EQ(plat::receive_some(client, &got, 1).count, 1);
  EXPECT_EQ(got, 'x');
  plat::close_socket(server);
  plat::close_socket(client);
}

TEST(PlatformPoll, DescriptorsAbove1023AreWatched) {
  rlimit limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
  // Only the soft limit is raised, and no further than the hard limit. With a hard limit of 4096
  // it becomes 1600, enough for descriptor 1500; with 1024 it becomes 1024 and the test is
  // skipped. The new limit stays for the rest of the process.
  if (limit.rlim_cur < 1600) {
    limit.rlim_cur = limit.rlim_max < 1600 ? limit.rlim_max : 1600;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
  }
  if (limit.rlim_cur < 1600) GTEST_SKIP() << "the host allows too few descriptors";
  auto [client, server] = connected_pair();
  // Past the 1024 descriptors that an fd_set of select() can hold in glibc.
  const int high = 1500;
  ASSERT_EQ(::dup2(server, high), high);
  ::close(server);  // close_socket would shut down the socket behind both descriptors

  // Each item names a descriptor, then whether to watch it for reading and for writing. The limit
  // of 0 makes the poll return without waiting.
  plat::PollItem items[2] = {{high, true, false}, {client, false, true}};
  EXPECT_EQ(plat::poll_sockets(items, 2, 0).count, 1);  // the client can write, nothing to read
  EXPECT_EQ(items[0].ready, plat::ready_none);
  EXPECT_EQ(items[1].ready, plat::ready_write);

  ASSERT_EQ(plat::send_some(client, "x", 1).count, 1);
  EXPECT_EQ(plat::wait_socket(high, false, 5000).result, plat::WaitResult::ready);
  // A length of 1 leaves out the client, which is still writable and would be counted too.
  EXPECT_EQ(plat::poll_sockets(items, 1, 5000).count, 1);
  EXPECT_EQ(items[0].ready, plat::ready_read);
  plat::close_socket(high);
  plat::close_socket(client);
}

TEST(PlatformPoll, AWaitWithALimitTimesOutAndAPeerThatLeftReadsAsReady) {
  auto [client, server] = connected_pair();
  EXPECT_EQ(plat::wait_socket(server, false, 20).result, plat::WaitResult::timed_out);
  plat::close_socket(client);
  EXPECT_EQ(plat::wait_socket(server, false, 5000).result, plat::WaitResult::ready);
  char byte;
  // A count of 0 is the end of the stream, distinct from a failure, whose count is negative.
  EXPECT_EQ(plat::receive_some(server, &byte, 1).count, 0);
  plat::close_socket(server);
}

// The watcher of a busy connection waits so: the replies that arrive are not its to read.
TEST(PlatformPoll, AWaitForTheEndOfTheStreamIgnoresArrivingBytesAndEndsWhenThePeerLeaves) {
  auto [client, server] = connected_pair();
  ASSERT_EQ(plat::send_some(client, "x", 1).count, 1);
  // Waiting for the byte first makes sure it is already queued, so the timeout that follows shows
  // it was ignored and not merely late.
  EXPECT_EQ(plat::wait_socket(server, false, 5000).result, plat::WaitResult::ready);
  EXPECT_EQ(plat::wait_socket_end(server, 20).result, plat::WaitResult::timed_out);
  plat::close_socket(client);
  // The byte was never read, so the end must be noticed with input still queued ahead of it.
  const plat::WaitOutcome end = plat::wait_socket_end(server, 5000);
  EXPECT_EQ(end.result, plat::WaitResult::ready);
  EXPECT_TRUE(end.in_direction);
  plat::close_socket(server);
}

}  // namespace
