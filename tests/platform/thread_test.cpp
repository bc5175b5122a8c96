/*
 * Checks that a thread's number equals gettid(), stays the same within the thread and differs
 * between threads.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <thread>

#include "platform_thread.h"

namespace {

TEST(PlatformThread, EachThreadAndAForkedChildHasItsOwnNumber) {
  const std::uint32_t mine = plat::current_thread_id();
  EXPECT_EQ(mine, static_cast<std::uint32_t>(gettid()));
  EXPECT_EQ(plat::current_thread_id(), mine);
  std::uint32_t other = 0;
  std::thread([&other] { other = plat::current_thread_id(); }).join();
  EXPECT_NE(other, mine);

  const pid_t child = fork();
  // The child has a new thread id, so a number remembered from before the fork would fail here.
  if (child == 0) _exit(plat::current_thread_id() == static_cast<std::uint32_t>(gettid()) ? 0 : 1);
  int status = -1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
