// Calls through generated stubs to a server of generated code in another process, over Sun RPC,
// record marking and TCP on 127.0.0.1.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "kept_records.hh"
#include "roles_server.h"
#include "server_child.hh"
#include "tevchdrs.h"

// Generated headers are C.
extern "C" {
#include "roles.h"
}

// Writes the handle as one line, the newline marking its end; a null handle becomes an empty line,
// which the prefix check in SetUp would reject.
extern "C" void roles_write_handle(int fd, const char* handle) {
  const std::string line = std::string(handle ? handle : "") + "\n";
  (void)!write(fd, line.data(), line.size());
}

namespace {

// googletest makes a new fixture for each test, so each has its own server process and may stop it
// without disturbing the others.
struct Echo : testing::Test {
  crun_test::ServerChild server{roles_serve};
  CORBA_Environment env{};
  roles_Echo echo = nullptr;

  void SetUp() override {
    // rfind from position 0 can match only at the start, so this tests the prefix alone.
    ASSERT_EQ(server.handle().rfind("tev:", 0), 0u) << server.handle();
    roles__Initialize();
    echo = roles_Echo__CreateFromSBH(const_cast<char*>(server.handle().c_str()), &env);
    ASSERT_TRUE(TEV_C_SUCCESSFUL(&env));
    ASSERT_NE(echo, nullptr);
  }

  // Takes the exception out of env: the value is copied before the free, and env can then serve
  // another call. If env holds no value, both fields stay ~0u. The tests read env.returnCode
  // before they call this.
  TEV_C_SystemExceptionValue system_exception() {
    EXPECT_EQ(env._major, tev_cardinal{TEV_C_SYSTEM_EXCEPTION});
    TEV_C_SystemExceptionValue value{~0u, ~0u};
    if (env.ptr) value = *static_cast<TEV_C_SystemExceptionValue*>(env.ptr);
    CORBA_exception_free(&env);
    return value;
  }
};

TEST_F(Echo, NarrowAndWideScalarsArriveAsTheyWereSentInEveryRole) {
  roles_Colour out = roles_green;
  CORBA_float in_out = 1.25f;
  const tev_longcardinal result = roles_Echo_scalars(echo, -2, tev_longinteger{1} << 40, 0.5f,
                                                     tev_TRUE, roles_blue, &out, &in_out, &env);
  ASSERT_TRUE(TEV_C_SUCCESSFUL(&env));
  // The argument 1 << 40 does not fit in 32 bits, so cutting it on the way would change the sum,
  // which is 1099511627776 + 2 + 1000 = 1099511628778.
  EXPECT_EQ(result, (tev_longcardinal{1} << 40) + 2 + 1000);
  EXPECT_EQ(out, roles_red);
  // 0.5, 1.25 and 3.0 have exact binary forms, so plain equality is enough.
  EXPECT_EQ(in_out, 3.0f);
}

TEST_F(Echo, StringsGoInComeOutAndAreReplacedInOut) {
  char* out = nullptr;
  // The in-out string lives on the heap because the call replaces it: "ab" takes 3 bytes with its
  // end, "ab!" takes 4.
  char* in_out = static_cast<char*>(tev_malloc(3));
  std::strcpy(in_out, "ab");
  char* result = roles_Echo_strings(echo, const_cast<char*>("xyz"), &out, &in_out, &env);
  ASSERT_TRUE(TEV_C_SUCCESSFUL(&env));
  EXPECT_STREQ(result, "xyzxyz");
  EXPECT_STREQ(out, "out:xyz");
  EXPECT_STREQ(in_out, "ab!");
  for (char* s : {result, out, in_out}) CORBA_free(s);
}

TEST_F(Echo, AStringOverItsLimitIsRefusedBeforeTheRequestGoesOut) {
  char* out = nullptr;
  char* in_out = nullptr;
  (void)roles_Echo_strings(echo, const_cast<char*>("far too long"), &out, &in_out, &env);
  EXPECT_EQ(env.returnCode, ex_CORBA_BAD_PARAM);
  EXPECT_EQ(system_exception().completed, tev_cardinal{TEV_C_COMPLETED_NO});
  // The refused call leaves no string behind for the caller to free.
  EXPECT_EQ(out, nullptr);
  // The next call works.
  char* result = roles_Echo_strings(echo, const_cast<char*>("ok"), &out, &in_out, &env);
  ASSERT_TRUE(TEV_C_SUCCESSFUL(&env));
  // in_out went in as null, and "!" is what an empty string would give, as "ab" gives "ab!".
  EXPECT_STREQ(in_out, "!");
  for (char* s : {result, out, in_out}) CORBA_free(s);
}

TEST_F(Echo, RecordsAndSequencesTravelThroughTheirTypesFunctions) {
  roles_Point p{21, -3}, q{0, 0}, r{1, 1};
  roles_Numbers* numbers = roles_Echo_records(echo, &p, &q, &r, &env);
  ASSERT_TRUE(TEV_C_SUCCESSFUL(&env));
  // q comes back as p doubled, 21 to 42 and -3 to -6, while r changes in place from (1, 1) to (2,
  // 0). The sequence carries the two coordinates of p.
  EXPECT_EQ(q.x, 42);
  EXPECT_EQ(q.y, -6);
  EXPECT_EQ(r.x, 2);
  EXPECT_EQ(r.y, 0);
  ASSERT_NE(numbers, nullptr);
  ASSERT_EQ(numbers->_length, 2u);
  EXPECT_EQ(numbers->_buffer[0], 21);
  EXPECT_EQ(numbers->_buffer[1], -3);
  // The contents go first, then the record that points to them; the other order would read freed
  // memory.
  roles_Numbers__Free(numbers);
  CORBA_free(numbers);
}

TEST_F(Echo, UserExceptionsArriveWithTheirValues) {
  roles_Echo_raise(echo, 0, &env);
  EXPECT_TRUE(TEV_C_SUCCESSFUL(&env));

  // The argument picks the exception, and 0 picks none. The type behind the value depends on the
  // exception, so its id is checked before the cast, and each exception is freed before env is
  // used again.
  roles_Echo_raise(echo, 3, &env);
  ASSERT_EQ(env._major, tev_cardinal{TEV_C_USER_EXCEPTION});
  EXPECT_EQ(CORBA_exception_id(&env), ex_roles_Counted);
  EXPECT_EQ(*static_cast<CORBA_long*>(CORBA_exception_value(&env)), 7);
  CORBA_exception_free(&env);

  roles_Echo_raise(echo, 2, &env);
  EXPECT_EQ(CORBA_exception_id(&env), ex_roles_Tinted);
  EXPECT_EQ(*static_cast<roles_Colour*>(CORBA_exception_value(&env)), roles_blue);
  CORBA_exception_free(&env);

  roles_Echo_raise(echo, 1, &env);
  EXPECT_EQ(CORBA_exception_id(&env), ex_roles_Refused);
  // The value points to the string pointer, hence char** and not char*.
  EXPECT_STREQ(*static_cast<char**>(CORBA_exception_value(&env)), "no");
  CORBA_exception_free(&env);

  roles_Echo_raise(echo, 4, &env);
  EXPECT_EQ(CORBA_exception_id(&env), ex_roles_Plain);
  EXPECT_EQ(CORBA_exception_value(&env), nullptr);
  CORBA_exception_free(&env);
}

TEST_F(Echo, AnObjectResultIsTheSameSurrogate) {
  roles_Echo same = roles_Echo_itself(echo, &env);
  ASSERT_TRUE(TEV_C_SUCCESSFUL(&env));
  // The returned reference resolves to the record this process already holds, so the pointers
  // match.
  EXPECT_EQ(same, echo);
}

TEST_F(Echo, AnAsynchronousMethodReturnsAtOnceAndIsServedInOrder) {
  env._major = TEV_C_NO_EXCEPTION;
  roles_Echo_note(echo, 5, &env);
  roles_Echo_note(echo, 6, &env);
  EXPECT_TRUE(TEV_C_SUCCESSFUL(&env));
  // This call waits for its reply and was sent after both notes, so 5 + 6 = 11 shows that they
  // were served before it.
  EXPECT_EQ(roles_Echo_notes(echo, &env), 11);
}

TEST_F(Echo, ADestroyedSurrogateIsRefusedBeforeTheRequestGoesOut) {
  // Destroying detaches the record but leaves its memory to the holder, so it can still be passed
  // to calls until the tev_free below.
  TEV_C_DestroyObject(echo);
  (void)roles_Echo_notes(echo, &env);
  EXPECT_EQ(env.returnCode, ex_CORBA_INV_OBJREF);
  const TEV_C_SystemExceptionValue value = system_exception();
  EXPECT_EQ(value.minor, 0u);
  EXPECT_EQ(value.completed, tev_cardinal{TEV_C_COMPLETED_NO});
  // A ping refuses the same destroyed object with BAD_PARAM, where the method call gave
  // INV_OBJREF.
  TEV_C_PingObject(echo, &env);
  EXPECT_EQ(env.returnCode, ex_CORBA_BAD_PARAM);
  EXPECT_EQ(system_exception().completed, tev_cardinal{TEV_C_COMPLETED_NO});
  tev_free(echo);
}

TEST_F(Echo, APingAnswersWhileTheServerLivesAndFailsAfter) {
  TEV_C_PingObject(echo, &env);
  EXPECT_TRUE(TEV_C_SUCCESSFUL(&env));
  server.stop();
  TEV_C_PingObject(echo, &env);
  EXPECT_EQ(env.returnCode, ex_CORBA_COMM_FAILURE);
  // MAYBE, because a client that loses its server cannot tell whether the request was carried out.
  EXPECT_EQ(system_exception().completed, tev_cardinal{TEV_C_COMPLETED_MAYBE});
}

TEST_F(Echo, ASurrogateIsFoundByItsServerAndHandle) {
  EXPECT_EQ(TEV_C_CreateSurrogateObject(_roles_Echo__TEVType, "echo", echo->server, &env), echo);
  EXPECT_TRUE(TEV_C_SUCCESSFUL(&env));
}

TEST_F(Echo, ValidatingAnObjectWhoseServerIsGoneDestroysItAndItsServer) {
  EXPECT_TRUE(TEV_C_ValidateOrDestroyObjSvr(echo, &env));
  // Has to run while the object still points to its server, since the second validation destroys
  // it.
  crun_test::keep_reachable(echo->server);
  server.stop();
  EXPECT_FALSE(TEV_C_ValidateOrDestroyObjSvr(echo, &env));
  // A server that is gone is an answer of false here, not an exception in env.
  EXPECT_TRUE(TEV_C_SUCCESSFUL(&env));
  EXPECT_EQ(echo->kernelObject, nullptr);
  tev_free(echo);
}

TEST_F(Echo, AServerThatIsGoneGivesCommunicationFailure) {
  // A call that works first shows that the failure below comes from stopping the server.
  ASSERT_EQ(roles_Echo_notes(echo, &env), 0);
  server.stop();
  (void)roles_Echo_notes(echo, &env);
  EXPECT_EQ(env.returnCode, ex_CORBA_COMM_FAILURE);
  EXPECT_EQ(system_exception().completed, tev_cardinal{TEV_C_COMPLETED_MAYBE});
}

}  // namespace
