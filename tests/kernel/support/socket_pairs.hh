#pragma once

// Connected local sockets for tests that need descriptors to become ready.

#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace tevtest {

struct SocketPair {
  int near = -1;  // the end the code under test watches
  int far = -1;   // the end the test writes to or closes
  SocketPair() {
    int fds[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds), 0);
    near = fds[0];
    far = fds[1];
  }
  ~SocketPair() {
    if (near >= 0) ::close(near);
    if (far >= 0) ::close(far);
  }
  SocketPair(const SocketPair&) = delete;
  SocketPair& operator=(const SocketPair&) = delete;

  void make_readable() const { EXPECT_EQ(::write(far, "x", 1), 1); }
};

}  // namespace tevtest
