#pragma once

// Threads blocked in wait_socket are counted per descriptor, so that close_socket can wake them
// and hold the descriptor number back from the host until they have left.
namespace plat::waiters {

enum class Entry {
  counted,    // leave must follow
  closing,    // fd is being closed: do not wait
  uncounted,  // no memory to count the waiter: it still wakes when fd is shut down
};

// Counts the calling thread in as a waiter on fd.
Entry enter(int fd);
// Counts a counted waiter out again; true when fd was closed meanwhile.
bool leave(int fd);
// Marks fd as closing, wakes its waiters through wake(fd) and returns once those counted here
// have left.
void close_out(int fd, void (*wake)(int fd));
// Forgets a descriptor that is closed for good.
void forget(int fd);

}  // namespace plat::waiters
