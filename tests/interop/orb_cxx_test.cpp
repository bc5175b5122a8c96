// Our generated C++ client stubs against the other ORB's server, over IIOP on 127.0.0.1: a
// method whose name holds a hyphen reaches the other ORB's operation of the same name with an
// underscore.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "interop.hh"
#include "orb_program.hh"

namespace {

TEST(OtherOrbFromCxx, OurClientCallsItsServerByItsOperationNames) {
  tev_SetAssertionFailureAction(3);
  tev_SetCheckFailureAction(3);
  interop_test::Program server({ORB_PEER, "server"});
  std::string ior = server.line();
  ASSERT_EQ(ior.rfind("IOR:", 0), 0u) << server.output();
  interop_T_Peer* peer = interop_T_Peer::TEVCreateFromSBH(ior.data());
  ASSERT_NE(peer, nullptr);

  interopStatus status{};
  EXPECT_EQ(peer->text_length(&status, const_cast<char*>("four")), 4);
  EXPECT_EQ(status.returnCode, tev::Success) << status.returnCode;

  interopStatus loud_status{};
  char* loud = peer->shout(&loud_status, const_cast<char*>("hey"));
  EXPECT_EQ(loud_status.returnCode, tev::Success) << loud_status.returnCode;
  EXPECT_STREQ(loud, "hey!");
  std::free(loud);
}

}  // namespace
