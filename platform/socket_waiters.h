#pragma once

// Threads blocked in wait_socket are counted per descriptor, so that close_socket can wake them
// and hold the descriptor number back from the host until they have left.
namespace plat::waiters {

// Counts the calling thread in as a waiter on fd; false when fd is being closed.
bool enter(int fd);
// Counts it out again; true when fd was closed meanwhile.
bool leave(int fd);
// Marks fd as closing, wakes its waiters through wake(fd) and returns once those counted here
// have left.
void close_out(int fd, void (*wake)(int fd));
// Forgets a descriptor that is closed for good.
void forget(int fd);

}  // namespace plat::waiters
