// Sources set aside in the default loop: a served connection's handler stays in the table,
// unwatched, while each request runs.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mainloop.hh"
#include "socket_pairs.hh"
#include "tevkern.h"

namespace {

using testing::ElementsAre;
using tevtest::SocketPair;

std::vector<std::string> served;
int stop = 0;

void serve(int fd, void* rock) {
  served.emplace_back(static_cast<const char*>(rock));
  char c;
  (void)::read(fd, &c, 1);
  tev_ExitMainLoop(&stop);
}

char set_aside[] = "aside", other[] = "other";

TEST(SetAsideSources, AreNeitherServedNorSeenByOthersUntilWatchedAgain) {
  SocketPair a, b;
  ASSERT_TRUE(tev_RegisterInputSource(a.near, serve, set_aside));
  ASSERT_TRUE(tev_RegisterInputSource(b.near, serve, other));
  ASSERT_TRUE(tevk::default_loop_suspend_own(a.near, 1, serve, set_aside, true));
  EXPECT_FALSE(tev_UnregisterInputSource(a.near));  // others find nothing of a's
  a.make_readable();
  b.make_readable();
  tev_RunMainLoop(&stop);
  EXPECT_THAT(served, ElementsAre("other"));
  // A wait for b that polls the table itself finds nothing else ready.
  EXPECT_EQ(tevk::default_loop_poll_with_table(b.near, 1, 0), tevk::PollFound::nothing);

  ASSERT_TRUE(tevk::default_loop_suspend_own(a.near, 1, serve, set_aside, false));
  EXPECT_EQ(tevk::default_loop_poll_with_table(b.near, 1, 0), tevk::PollFound::others);
  tev_RunMainLoop(&stop);
  EXPECT_THAT(served, ElementsAre("other", "aside"));

  // Its owner takes it out, set aside or not; then there is nothing left to set aside.
  ASSERT_TRUE(tevk::default_loop_suspend_own(a.near, 1, serve, set_aside, true));
  EXPECT_TRUE(tevk::default_loop_unregister_own(a.near, 1, serve, set_aside));
  EXPECT_FALSE(tevk::default_loop_suspend_own(a.near, 1, serve, set_aside, false));
  EXPECT_FALSE(tevk::default_loop_suspend_own(b.near, 1, serve, set_aside, true));
}

}  // namespace
