// A program with both runtimes that switches only one of them to threads: the other follows
// the kernel, and its servers are served by threads instead of a main loop that nothing runs.

#include <gtest/gtest.h>

#include <tev.hh>

#include <thread>

#include "tevchdrs.h"

namespace {

char record_marking[] = "sunrpcrm", tcp[] = "tcp_127.0.0.1_0";
char* tinfo[] = {record_marking, tcp, nullptr};
tevServer* kept_server = nullptr;  // servers live as long as the process

void start_thread(tev_ThreadProc proc, void* argument, tev_Error* err) {
  tev_OSForkNewThread(proc, argument, err);
}

TEST(OneRuntimeSwitched, TheCxxRuntimeFollowsTheCRuntimeIntoThreads) {
  ASSERT_TRUE(TEV_C_EnableThreads(tev_InitializeOSThreading, tev_OSForkNewThread));
  kept_server = new tevServer(nullptr, nullptr);
  EXPECT_TRUE(kept_server->AddPort("sunrpc", tinfo, tev_TRUE));
  EXPECT_FALSE(tevServer::SetFork([](void (*proc)(void*), void* argument) { proc(argument); }));
}

TEST(OneRuntimeSwitched, TheCRuntimeFollowsTheCxxRuntimeIntoThreads) {
  ASSERT_TRUE(tevServer::StartThreading(tev_InitializeOSThreading, start_thread));
  EXPECT_NE(TEV_C_InitializeServer(nullptr, nullptr, "sunrpc", tinfo, nullptr, tev_TRUE), nullptr);
  EXPECT_FALSE(TEV_C_EnableThreads(tev_InitializeOSThreading, tev_OSForkNewThread));
}

// Each runtime makes the process's garbage-collection callback object when it first needs
// one; the second to come keeps the first one's in place instead of failing the kernel's check.
TEST(BothRuntimes, TheFirstCollectorObjectStaysWhicheverRuntimeMadeIt) {
  EXPECT_EQ(tevObject::Lookup("nobody", "nothing", tev_GetGcCallbackClass()), nullptr);
  const tev_Object first = tev_GetGcClient();
  ASSERT_NE(first, nullptr);
  _TEV_C_EnsureGcClient();
  EXPECT_EQ(tev_GetGcClient(), first);
}

// The same while both make theirs at once, from threads of their own.
TEST(BothRuntimes, TwoRuntimesMakingTheirCollectorObjectsAtOnceLeaveOne) {
  ASSERT_TRUE(TEV_C_EnableThreads(tev_InitializeOSThreading, tev_OSForkNewThread));
  std::thread c_side([] { _TEV_C_EnsureGcClient(); });
  std::thread cxx_side([] { tevObject::Lookup("nobody", "nothing", tev_GetGcCallbackClass()); });
  c_side.join();
  cxx_side.join();
  EXPECT_NE(tev_GetGcClient(), nullptr);
}

}  // namespace
