// Our generated C stubs against another ORB, as a black box, over IIOP on 127.0.0.1: its client
// calls our server by our IOR, our client calls its server by its IOR, and its IOR reader reads
// ours. Records, sequences, strings, unions, out arguments, a user exception, a one-way call and
// object references in both directions; the other side's types are learned by asking it.

#include <gtest/gtest.h>
#include <poll.h>

#include <cstring>
#include <string>

#include "../runtime/c/server_child.hh"
#include "interop.h"
#include "interop_server.h"
#include "orb_program.hh"

namespace {

using interop_test::Program;

TEST(OtherOrb, ItsClientCallsOurServerWithEveryKindOfValue) {
  crun_test::ServerChild server{interop_serve};
  const std::string ior = server.handle();
  ASSERT_EQ(ior.rfind("IOR:", 0), 0u) << ior;
  Program client({ORB_PEER, "client", ior});
  EXPECT_EQ(client.finish(), 0) << client.output();
}

TEST(OtherOrb, ItsIorReaderReadsOurIor) {
  if (std::strlen(CATIOR) == 0) GTEST_SKIP() << "no catior";
  crun_test::ServerChild server{interop_serve};
  const std::string ior = server.handle();
  Program reader({CATIOR, ior});
  ASSERT_EQ(reader.finish(), 0) << reader.output();
  const std::string& text = reader.output();
  EXPECT_NE(text.find("IDL:interop/Peer:1.0"), std::string::npos) << text;
  EXPECT_NE(text.find("IIOP 1.0 127.0.0.1"), std::string::npos) << text;
  // Our own profile travels beside the IIOP one, as a profile the reader does not know.
  EXPECT_NE(text.find("0x54455600"), std::string::npos) << text;
}

struct TheirServer : testing::Test {
  Program server{{ORB_PEER, "server"}};
  CORBA_Environment env{};
  interop_Peer peer = nullptr;

  void SetUp() override {
    tev_SetAssertionFailureAction(3);
    tev_SetCheckFailureAction(3);
    std::string ior = server.line();
    ASSERT_EQ(ior.rfind("IOR:", 0), 0u) << server.output();
    interop__Initialize();
    peer = interop_Peer__CreateFromSBH(ior.data(), &env);
    ASSERT_TRUE(TEV_C_SUCCESSFUL(&env)) << CORBA_exception_id(&env);
    ASSERT_NE(peer, nullptr);
  }

  void expect_success() {
    EXPECT_TRUE(TEV_C_SUCCESSFUL(&env)) << CORBA_exception_id(&env);
    CORBA_exception_free(&env);
  }
};

TEST_F(TheirServer, OurClientCallsItWithRecordsSequencesStringsAndUnions) {
  interop_Text loud = interop_Base_shout(peer, const_cast<char*>("hey"), &env);
  expect_success();
  EXPECT_STREQ(loud, "hey!");
  CORBA_free(loud);
  EXPECT_EQ(interop_Peer_text_length(peer, const_cast<char*>("four"), &env), 4);
  expect_success();

  interop_Point p{3, -4, const_cast<char*>("pt")};
  interop_Point* moved = interop_Peer_move(peer, &p, 10, &env);
  expect_success();
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(moved->x, 13);
  EXPECT_EQ(moved->y, -4);
  EXPECT_STREQ(moved->name, "pt'");
  interop_Point__Free(moved);
  CORBA_free(moved);

  CORBA_long values[] = {1, 11, 21, 31};
  interop_Numbers n{4, 4, values};
  CORBA_long count = 0;
  EXPECT_EQ(interop_Peer_sum(peer, &n, &count, &env), 64);
  expect_success();
  EXPECT_EQ(count, 4);
  interop_Numbers none{0, 0, nullptr};
  EXPECT_EQ(interop_Peer_sum(peer, &none, &count, &env), 0);
  expect_success();
  EXPECT_EQ(count, 0);

  interop_Shape circle{};
  circle._d = 1;
  circle._u.radius = 1.25;
  interop_Shape* bigger = interop_Peer_reshape(peer, &circle, &env);
  expect_success();
  ASSERT_NE(bigger, nullptr);
  EXPECT_EQ(bigger->_d, 1);
  EXPECT_EQ(bigger->_u.radius, 2.5);
  CORBA_free(bigger);
  interop_Shape label{};
  label._d = 2;
  label._u.label = const_cast<char*>("tag");
  interop_Shape* tagged = interop_Peer_reshape(peer, &label, &env);
  expect_success();
  ASSERT_NE(tagged, nullptr);
  EXPECT_EQ(tagged->_d, 2);
  EXPECT_STREQ(tagged->_u.label, "tag+");
  interop_Shape__Free(tagged);
  CORBA_free(tagged);
  CORBA_long three[] = {1, 2, 3};
  interop_Shape points{};
  points._d = 7;
  points._u.points = interop_Numbers{3, 3, three};
  interop_Shape* shifted = interop_Peer_reshape(peer, &points, &env);
  expect_success();
  ASSERT_NE(shifted, nullptr);
  EXPECT_EQ(shifted->_d, 7);
  ASSERT_EQ(shifted->_u.points._length, 3u);
  EXPECT_EQ(shifted->_u.points._buffer[2], 4);
  interop_Shape__Free(shifted);
  CORBA_free(shifted);
}

TEST_F(TheirServer, AUserExceptionAndAOneWayCallArrive) {
  interop_Peer_refuse(peer, 42, &env);
  ASSERT_EQ(env._major, tev_cardinal{TEV_C_USER_EXCEPTION});
  EXPECT_EQ(CORBA_exception_id(&env), ex_interop_Refused);
  EXPECT_EQ(*static_cast<CORBA_long*>(CORBA_exception_value(&env)), 42);
  CORBA_exception_free(&env);
  interop_Peer_refuse(peer, 0, &env);
  expect_success();

  interop_Peer_note(peer, const_cast<char*>("one way"), &env);
  expect_success();
  // A one-way call is not ordered before the calls that follow it: its answer may lag.
  std::string noted;
  for (int i = 0; i < 200 && noted != "one way"; ++i) {
    if (i > 0) poll(nullptr, 0, 10);
    interop_Text text = interop_Peer_noted(peer, &env);
    expect_success();
    noted = text ? text : "";
    CORBA_free(text);
  }
  EXPECT_EQ(noted, "one way");
}

TEST_F(TheirServer, ObjectReferencesTravelBothWaysAndTheirTypesAreLearned) {
  // One of our own objects goes out and comes back as itself.
  interop_Peer mine = interop_start_server();
  ASSERT_NE(mine, nullptr);
  EXPECT_EQ(interop_Peer_same(peer, mine, &env), mine);
  expect_success();
  // Theirs too.
  EXPECT_EQ(interop_Peer_same(peer, peer, &env), peer);
  expect_success();

  // Another object of theirs, passed as a Base, turns out to be a Peer by its own answers.
  interop_Base other = interop_Peer_whoami(peer, &env);
  expect_success();
  ASSERT_NE(other, nullptr);
  EXPECT_NE(other, peer);
  EXPECT_EQ(TEV_C_ClassRecordOfInstance(other), interop_Peer__MSType) << TEV_C_ClassName(other);
  interop_Text twice = interop_Base_shout(other, const_cast<char*>("two"), &env);
  expect_success();
  EXPECT_STREQ(twice, "two!");
  CORBA_free(twice);
}

}  // namespace
