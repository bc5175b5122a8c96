// Garbage collection on the server side: client lists, the hold on each client's callback
// object, and the timeout that keeps an object after its last client left.

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "connection.hh"
#include "gc.hh"
#include "object.hh"
#include "registry.hh"
#include "server.hh"
#include "tevkern.h"
#include "tevkern_testing.h"
#include "transport_io.hh"

namespace {

int lso = 0;

tev_cardinal language() {
  static tev_cardinal id = tev_RegisterLanguage("gc-test");
  return id;
}

tev_Class collectible() {
  static tev_Class type = [] {
    tev_Error err = TEV_INIT_NO_ERR;
    tev_AcquireMutex(tev_otmu);
    tev_Class t = tev_DefineObjectType("g.Thing", nullptr, "tev:gc-thing", nullptr, false, true,
                                       nullptr, 0, 0, nullptr, &err);
    tev_ReleaseMutex(tev_otmu);
    return t;
  }();
  return type;
}

tev_cardinal holds(tev_Object object) {
  return object->ob_holds >> 1;
}

// Objects of a true server here, and a client's callback object as the surrogate that another
// address space's callback object would be.
struct Fixture {
  static inline int made = 0;
  std::string id = "gc-server-" + std::to_string(getpid()) + "-" + std::to_string(++made);
  tev_Server server = tev_CreateTrueServer(id.data(), nullptr, language());
  tev_Port port = nullptr;
  tev_Object first = nullptr, second = nullptr, callback = nullptr;

  Fixture() {
    tev_Error err = TEV_INIT_NO_ERR;
    char rm[] = "sunrpcrm", tcp[] = "tcp_127.0.0.1_0";
    char* tinfo[] = {rm, tcp, nullptr};
    port = tev_CreatePort(server, "sunrpc", tinfo, nullptr, &err);
    tev_EnterServer(server, collectible());
    first = tev_FindOrCreateTrueObject("first", server, collectible(), &lso);
    second = tev_FindOrCreateTrueObject("second", server, collectible(), &lso);
    tev_ExitServer(server, collectible());

    tev_Class type = tev_GetGcCallbackClass();
    tev_EnterServer(server, type);
    std::string handle = tev_SBHOfObject(tev_FindOrCreateTrueObject("cb", server, type, &lso));
    tev_ExitServer(server, type);
    handle.insert(handle.find(':') + 1, "client-");
    callback = tev_ObjectOfSBH(handle.c_str(), type, &err);
    EXPECT_NE(callback, nullptr);
    EXPECT_FALSE(tev_TrueInstanceP(callback));
    // The client's runtime keeps its surrogate, as a language object would.
    tev_RegisterLanguageSpecificObject(callback, &lso, language());
    tev_ExitServer(tev_ServerOfObject(callback), type);
  }
  ~Fixture() { tev_DestroyPort(port); }
};

TEST(Gc, AClientHasOneRecordAndOneHoldForAllItsObjects) {
  Fixture f;
  EXPECT_FALSE(tev_VeryInterested(f.first));
  ASSERT_FALSE(TEV_ERRNOK(tevk::gc::add_interest(f.first, f.callback)));
  ASSERT_FALSE(TEV_ERRNOK(tevk::gc::add_interest(f.first, f.callback)));  // changes nothing
  EXPECT_EQ(tevk::gc::client_count(f.callback), 1u);
  EXPECT_TRUE(tev_VeryInterested(f.first));
  ASSERT_FALSE(TEV_ERRNOK(tevk::gc::add_interest(f.second, f.callback)));
  EXPECT_EQ(tevk::gc::client_count(f.callback), 2u);
  EXPECT_EQ(holds(f.callback), 1u);

  ASSERT_FALSE(TEV_ERRNOK(tevk::gc::drop_interest(f.first, f.callback)));
  ASSERT_FALSE(TEV_ERRNOK(tevk::gc::drop_interest(f.first, f.callback)));  // not listed now
  EXPECT_EQ(tevk::gc::client_count(f.callback), 1u);
  ASSERT_FALSE(TEV_ERRNOK(tevk::gc::drop_interest(f.second, f.callback)));
  EXPECT_EQ(tevk::gc::client_count(f.callback), 0u);
  EXPECT_EQ(holds(f.callback), 0u);
}

int stop = 0;
tev_Object told_off = nullptr;

void noter(tev_Object object, int very_interested) {
  if (!very_interested && object->ob_class == collectible()) {
    told_off = object;
    tev_ExitMainLoop(&stop);
  }
}

void give_up(void*) {
  tev_ExitMainLoop(&stop);
}

TEST(Gc, TheLastClientLeavingKeepsTheObjectForItsTimeoutThenLetsGo) {
  Fixture f;
  tev_SetNoter(noter, language());
  ASSERT_FALSE(TEV_ERRNOK(tevk::gc::add_interest(f.first, f.callback)));
  ASSERT_FALSE(TEV_ERRNOK(tevk::gc::drop_interest(f.first, f.callback)));
  EXPECT_TRUE(tev_VeryInterested(f.first));  // for 1200 seconds from now
  EXPECT_EQ(told_off, nullptr);

  _tev_test_AdvanceClock(1199 * 1000);
  EXPECT_TRUE(tev_VeryInterested(f.first));
  _tev_test_AdvanceClock(2 * 1000);
  EXPECT_FALSE(tev_VeryInterested(f.first));
  static tev_Alarm guard = tev_CreateAlarm();  // alarms live as long as the process
  tev_SetAlarm(guard, tev_FineTime_Add(tev_FineTime_Now(), tev_FineTime_FromDouble(5)), give_up,
               nullptr);
  tev_RunMainLoop(&stop);
  tev_UnsetAlarm(guard);
  EXPECT_EQ(told_off, f.first);  // the timeout's update turned the bit off
}

// A language letting go of a true collectible object does not end it while a client is
// registered or its window runs; the timeout's update does.
TEST(Gc, ATrueObjectItsLanguageLetGoOfStaysUntilTheCollectionLetsGo) {
  Fixture f;
  tev_SetNoter(noter, language());
  ASSERT_FALSE(TEV_ERRNOK(tevk::gc::add_interest(f.first, f.callback)));
  tev_EnterServer(f.server, collectible());
  tev_SetLSO(f.first, collectible(), nullptr, language());
  const tev_cardinal objects = tev_NumObjsInServer(f.server);
  tev_ExitServer(f.server, collectible());
  ASSERT_FALSE(TEV_ERRNOK(tevk::gc::drop_interest(f.first, f.callback)));
  EXPECT_EQ(tev_NumObjsInServer(f.server), objects);

  _tev_test_AdvanceClock(1201 * 1000);
  static tev_Alarm guard = tev_CreateAlarm();
  tev_SetAlarm(guard, tev_FineTime_Add(tev_FineTime_Now(), tev_FineTime_FromDouble(5)), give_up,
               nullptr);
  tev_RunMainLoop(&stop);
  tev_UnsetAlarm(guard);
  EXPECT_EQ(told_off, f.first);
  EXPECT_EQ(tev_NumObjsInServer(f.server), objects - 1);
}

TEST(Gc, InterestInAnObjectThatIsNotCollectibleChangesNothing) {
  Fixture f;
  tev_Class plain = tev_GetGcCallbackClass();
  tev_EnterServer(f.server, plain);
  tev_Object object = tev_FindOrCreateTrueObject("cb", f.server, plain, &lso);
  tev_ExitServer(f.server, plain);
  ASSERT_FALSE(TEV_ERRNOK(tevk::gc::add_interest(object, f.callback)));
  EXPECT_EQ(tevk::gc::client_count(f.callback), 0u);
  EXPECT_EQ(holds(f.callback), 0u);
}

// Through the generic writer of object ids and through IIOP's own: the reference turns the
// object's very-interested bit on, and the timeout's update turns it off again.
TEST(Gc, AnOutgoingReferenceKeepsTheObjectForItsTimeout) {
  Fixture f;
  tev_SetNoter(noter, language());
  static tev_Alarm guard = tev_CreateAlarm();
  for (const char* pinfo : {"iiop_1_0_1", "sunrpc"}) {
    SCOPED_TRACE(pinfo);
    told_off = nullptr;
    _tev_Connection_s connection{};
    connection.co_protocol = tevk::protocol_of_pinfo(pinfo);
    connection.co_server = f.server;
    ASSERT_NE(connection.co_protocol, nullptr);
    tev_Call_s call{};
    call.ca_connection = &connection;
    tev_Error err = TEV_INIT_NO_ERR;
    connection.co_transport = _tev_BufferTransport(256, nullptr, &err);
    ASSERT_NE(connection.co_transport, nullptr);
    call.ca_transport = connection.co_transport;
    ASSERT_TRUE(connection.co_protocol->pr_init_call(&call, &err)) << err.type;
    EXPECT_FALSE(tev_VeryInterested(f.first));
    tev_EnterServer(f.server, collectible());
    tev_OutputObjectID(&call, f.first, false, collectible(), &err);
    EXPECT_FALSE(TEV_ERRNOK(err)) << err.type;
    EXPECT_TRUE(tev_VeryInterested(f.first));
    EXPECT_EQ(f.first->ob_holds & 1u, 1u);
    _tev_test_AdvanceClock(1201 * 1000);
    EXPECT_FALSE(tev_VeryInterested(f.first));
    tev_SetAlarm(guard, tev_FineTime_Add(tev_FineTime_Now(), tev_FineTime_FromDouble(5)), give_up,
                 nullptr);
    tev_RunMainLoop(&stop);
    tev_UnsetAlarm(guard);
    EXPECT_EQ(told_off, f.first);
    EXPECT_EQ(f.first->ob_holds & 1u, 0u);
    connection.co_protocol->pr_finish_call(&call, &err);
    tev_cardinal length = 0;
    tev_byte* bytes = nullptr;
    _tev_CloseBufferTransport(connection.co_transport, &length, &bytes, &err);
    tev_free(bytes);
  }
}

// A surrogate of a collectible object registers when something here keeps it. Without a GC
// callback object the registration fails, the surrogate stays unregistered while it is held, and
// once nothing keeps it there is nothing to withdraw: it goes at once.
TEST(Gc, AHeldCollectibleSurrogateRegistersAndStaysWhenRegistrationFails) {
  Fixture f;
  tev_EnterServer(f.server, collectible());
  std::string handle = tev_SBHOfObject(f.first);
  tev_ExitServer(f.server, collectible());
  handle.insert(handle.find(':') + 1, "elsewhere-");
  tev_Error err = TEV_INIT_NO_ERR;
  tev_Object surrogate = tev_ObjectOfSBH(handle.c_str(), collectible(), &err);
  ASSERT_NE(surrogate, nullptr);
  tev_Server server = tev_ServerOfObject(surrogate);

  err = tev_DeltaHolds(surrogate, 1);
  EXPECT_EQ(err.type, tev_ErrorType_GcRegFailed);
  EXPECT_STREQ(err.members.GcRegFailed.what, "no GC callback object is registered");
  tev_FreeErrp(&err);
  EXPECT_FALSE(surrogate->ob_gc.surrogate.ob_registered);
  EXPECT_FALSE(surrogate->ob_gc.surrogate.ob_notifying);
  EXPECT_EQ(tev_NumObjsInServer(server), 1u);

  // A language object stored meanwhile is kept, although its registration fails too.
  tev_SetLSO(surrogate, collectible(), &lso, language());
  EXPECT_EQ(tev_NumObjsInServer(server), 1u);
  tev_SetLSO(surrogate, collectible(), nullptr, language());
  ASSERT_FALSE(TEV_ERRNOK(tev_DeltaHolds(surrogate, -1)));
  EXPECT_EQ(tev_NumObjsInServer(server), 0u);
  tev_ExitServer(server, collectible());
}

}  // namespace
