// Ports and incoming connections, within the descriptor budget.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "calls.hh"
#include "connections.hh"
#include "objects.hh"
#include "passports.hh"
#include "port.hh"
#include "server.hh"
#include "tevkern.h"
#include "transport_io.hh"

namespace {

// Owns the strings of a transport stack and a vector of pointers into them. The pointers are good
// only while this object lives, so it must outlast every use of what get() returns.
struct Tinfo {
  std::vector<std::string> elements;
  std::vector<char*> vector;
  explicit Tinfo(std::vector<std::string> e) : elements(std::move(e)) {
    for (auto& s : elements) vector.push_back(s.data());
    // The list carries no count; a null pointer ends it.
    vector.push_back(nullptr);
  }
  tev_TransportInfo get() { return vector.data(); }
};

tev_Server new_server(const char* id) {
  // The language is registered once, on the first call, and shared by every server the tests make.
  static tev_cardinal language = tev_RegisterLanguage("test");
  return tev_CreateTrueServer(const_cast<char*>(id), nullptr, language);
}

// The transport strings die when this returns, so tests read the port's own po_tinfo afterwards.
// That is also where the real address is: a stack naming TCP port 0 asks the system to pick a free
// one.
tev_Port port_on(tev_Server server, std::vector<std::string> stack, tev_Error* err) {
  Tinfo tinfo(std::move(stack));
  return tev_CreatePort(server, "sunrpc_2_0x61a79_1", tinfo.get(), nullptr, err);
}

// The element's name is matched without regard to case, and it must stand alone or be followed by
// an underscore: "INMEM_" and "InMem_x" are local, while "inmemx" is no known transport and gives
// no port.
TEST(Ports, LocalPortsAreOneInMemoryElement) {
  tev_Server server = new_server("ports-local");
  const struct {
    std::vector<std::string> stack;
    bool local;
  } cases[] = {
      {{"inmem"}, true},
      {{"INMEM_"}, true},
      {{"InMem_x"}, true},
      {{"sunrpcrm", "tcp_127.0.0.1_0"}, false},
  };
  for (const auto& c : cases) {
    tev_Error err = TEV_INIT_NO_ERR;
    tev_Port port = port_on(server, c.stack, &err);
    ASSERT_NE(port, nullptr) << c.stack[0];
    EXPECT_EQ(server->sr_localPort == port, c.local) << c.stack[0];
    EXPECT_EQ(port->po_callCache, nullptr);  // reliable transports keep no replies
    // Each port goes before the next case, so one server can serve all of them in turn.
    tev_DestroyPort(port);
  }
  tev_Error err = TEV_INIT_NO_ERR;
  Tinfo none({"inmemx"});
  EXPECT_EQ(tev_CreatePort(server, "sunrpc", none.get(), nullptr, &err), nullptr);
  EXPECT_EQ(err.members.inv_objref.minor, 6u);
  Tinfo local({"inmem"});
  // The transport is good here, so the refusal comes from the unknown protocol name alone.
  EXPECT_EQ(tev_CreatePort(server, "nosuch_1", local.get(), nullptr, &err), nullptr);
  EXPECT_EQ(err.type, tev_ErrorType_bad_param);
  EXPECT_EQ(err.members.bad_param.minor, 6u);
}

TEST(Ports, TheFirstNetworkPortIsTheDefaultAndNamesTheServersObjects) {
  tev_Server server = new_server("ports-default");
  tev_Error err = TEV_INIT_NO_ERR;
  tev_Port first = port_on(server, {"sunrpcrm", "tcp_127.0.0.1_0"}, &err);
  tev_Port second = port_on(server, {"sunrpcrm", "tcp_127.0.0.1_0"}, &err);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(server->sr_defaultPort, first);

  // Object types are defined with tev_otmu held.
  tev_AcquireMutex(tev_otmu);
  tev_Class type = tev_DefineObjectType("t.Served", nullptr, "tev:served", nullptr, false, false,
                                        nullptr, 0, 0, nullptr, &err);
  tev_ReleaseMutex(tev_otmu);
  int lso = 0;
  // Finding or creating a true object takes place inside the server, between tev_EnterServer and
  // tev_ExitServer for the same type.
  tev_EnterServer(server, type);
  tev_Object object = tev_FindOrCreateTrueObject("obj", server, type, &lso);
  // The handle is built from the server id, the object id, the type id with its colon escaped as
  // %3A, the protocol and the transport. The protocol's last field is the CRC-32 of the type id's
  // 10 characters, not the 1 given when the port was made. The transport elements are joined by
  // "=", with the TCP address taken from the default port.
  const std::string expected = "tev:ports-default/obj;tev%3Aserved;sunrpc_2_0x61a79_" +
                               std::to_string(_tev_CRC32("tev:served", 10)) +
                               "@sunrpcrm=" + first->po_tinfo[1];
  EXPECT_EQ(tev_SBHOfObject(object), expected);
  tev_ExitServer(server, type);

  // Closing is enough to pass the default on to the next open port; once both are destroyed the
  // server has none.
  tev_ClosePort(first);
  EXPECT_EQ(server->sr_defaultPort, second);
  tev_DestroyPort(first);
  tev_DestroyPort(second);
  EXPECT_EQ(server->sr_defaultPort, nullptr);
}

// The cache is a ring of five entries with a finger at the next one to fill. Replies 1 to 5 fill
// entries 0 to 4 and the finger wraps to 0; reply 6 then replaces reply 1 in entry 0 and leaves
// the finger at 1, where reply 2 is now the oldest.
TEST(Ports, ADatagramPortKeepsTheLastFiveRepliesOfPeersItCanName) {
  tev_Server server = new_server("ports-cache");
  tev_Error err = TEV_INIT_NO_ERR;
  tev_Port port = port_on(server, {"udp_127.0.0.1_0"}, &err);
  ASSERT_NE(port, nullptr);
  ASSERT_NE(port->po_callCache, nullptr);
  EXPECT_EQ(port->po_callCacheSize, 5u);
  EXPECT_EQ(port->po_callCacheFinger, 0u);

  // 63 characters is the longest peer name the cache accepts; the test later adds one more to go
  // past it.
  std::string peer(63, 'p');
  _tev_Connection_s conn{};
  conn.co_port = port;
  conn.co_server = server;
  conn.co_peerinfo = peer.data();
  tev_Call_s call{};
  call.ca_connection = &conn;
  // A kept reply's bytes belong to the cache from then on. When the cache refuses, they still
  // belong to the caller, who frees them here.
  auto cache = [&](tev_cardinal sn) {
    call.ca_SN = sn;
    tev_Message reply{static_cast<tev_byte*>(tev_malloc(4)), 4};
    const bool kept = _tev_CacheCall(&call, &reply, &err);
    if (!kept) tev_free(reply.bytes);
    return kept;
  };
  // The sixth reply takes the place of the oldest, whose bytes are freed (a leak shows under ASan).
  for (tev_cardinal sn = 1; sn <= 6; ++sn) ASSERT_TRUE(cache(sn)) << sn;
  EXPECT_EQ(port->po_callCache[0].ce_SN, 6u);
  EXPECT_EQ(port->po_callCache[1].ce_SN, 2u);
  EXPECT_EQ(port->po_callCacheFinger, 1u);
  EXPECT_EQ(std::string(port->po_callCache[0].ce_peerinfo), peer);

  peer += 'p';
  // Growing the string may move its characters, so the connection's pointer is taken again.
  conn.co_peerinfo = peer.data();
  EXPECT_FALSE(cache(7));
  EXPECT_EQ(err.type, tev_ErrorType_internal);
  EXPECT_EQ(err.members.internal.minor, 5u);
  // A refused reply uses up no entry: the finger has not moved.
  EXPECT_EQ(port->po_callCacheFinger, 1u);
  tev_DestroyPort(port);
}

// One alarm for every test's runs of the loop; the loop keeps its alarms.
tev_Alarm loop_alarm() {
  static tev_Alarm alarm = tev_CreateAlarm();
  return alarm;
}

// A server port with a request handler that accepts, and raw TCP clients connecting to it.
struct Listener {
  tev_Server server;
  tev_Port port;
  std::vector<tev_Connection> accepted;
  // Counts the handler's runs that yielded no connection although the port was open.
  int refused = 0;

  explicit Listener(const char* id) : server(new_server(id)) {
    tev_Error err = TEV_INIT_NO_ERR;
    port = port_on(server, {"sunrpcrm", "tcp_127.0.0.1_0"}, &err);
    // The handler gets this object's address as its rock, so a Listener must stay where it was
    // built while the port lives.
    EXPECT_TRUE(tev_SetConnectionRequestHandler(port, on_request, this, &err));
  }

  // Only the port is destroyed here; the accepted connections are left to each test to destroy.
  ~Listener() { tev_DestroyPort(port); }

  static void on_request(void* rock) {
    auto* self = static_cast<Listener*>(rock);
    // Starts as true so that the check below shows the call has set it to false.
    tev_boolean closed = true;
    tev_Connection c = tev_HandleNewConnection(self->port, &closed);
    EXPECT_FALSE(closed);
    if (c)
      self->accepted.push_back(c);
    else
      ++self->refused;
  }

  tev_Transport connect_client() {
    tev_Error err = TEV_INIT_NO_ERR;
    // Only the TCP element of the port's stack is used, without the sunrpcrm layer, so the client
    // is a bare TCP stream that sends no messages.
    Tinfo remote({port->po_tinfo[1]});
    tev_TransportCreator creator = _tev_GetTransportCreator(remote.get(), &err);
    tev_Transport t = creator->tcr_create_transport(creator, true, nullptr, nullptr, &err);
    // The creator is needed only to make the transport and is closed as soon as that is done.
    creator->tcr_close(creator);
    return t;
  }

  // Runs the main loop, for at most about a second, until `done` holds.
  template <class Done>
  void serve_until(Done done) {
    int stop = 0;
    // Each round lasts up to 20 milliseconds, so 50 rounds make the second; `done` is tested
    // between rounds, not inside the loop.
    for (int round = 0; round < 50 && !done(); ++round) {
      tev_Alarm alarm = loop_alarm();
      tev_SetAlarm(
          alarm, tev_FineTime_Add(tev_FineTime_Now(), tev_FineTime{0, 20}),
          [](void* s) { tev_ExitMainLoop(static_cast<int*>(s)); }, &stop);
      // The same variable ends every round's run, so it is cleared before the loop starts again.
      stop = 0;
      tev_RunMainLoop(&stop);
      // The alarm would otherwise keep the address of `stop`, a local variable, after this method
      // returns.
      tev_UnsetAlarm(alarm);
    }
  }
};

TEST(Connections, AnAcceptedConnectionCarriesItsPeerAsAnIdentity) {
  Listener listener("conn-identity");
  // Taken once the listening port exists, so the difference seen later is the accepted connection
  // alone. The client's own transport does not count against the budget.
  const tev_integer before = tevk::descriptors_taken();
  tev_Transport client = listener.connect_client();
  ASSERT_NE(client, nullptr);
  listener.serve_until([&] { return !listener.accepted.empty(); });
  ASSERT_EQ(listener.accepted.size(), 1u);
  tev_Connection c = listener.accepted[0];
  EXPECT_EQ(tevk::descriptors_taken(), before + 1);
  EXPECT_EQ(tev_ServerOfConnection(c), listener.server);
  EXPECT_FALSE(tev_ThreadPerRequest(c));
  tev_IdentityInfo identity = tev_FindIdentity(c->co_passport, &tev_ConnectionIdentity_s);
  ASSERT_NE(identity, nullptr);
  // Searching backwards from position 0 can match only at the start, so this tests a prefix; what
  // follows it varies from run to run.
  EXPECT_EQ(
      std::string(static_cast<char*>(identity->ii_info)).rfind("sunrpcrm over TCP 127.0.0.1 ", 0),
      0u);

  tev_Error err = TEV_INIT_NO_ERR;
  tev_Call_s call{};
  call.ca_connection = c;
  // The call's passport comes to hold the very same identity record as the connection's, not a
  // copy, as the pointer comparison shows.
  tevk::add_connection_identity(&call, c->co_passport, &err);
  EXPECT_EQ(tev_FindIdentity(call.ca_caller, &tev_ConnectionIdentity_s), identity);
  EXPECT_TRUE(tev_DestroyPassport(call.ca_caller, &err));  // borrowed: the connection keeps it

  tev_CloseConnection(c);
  // Closing gives the descriptor back; the connection record itself remains until it is destroyed.
  EXPECT_EQ(tevk::descriptors_taken(), before);
  tev_CloseConnection(c);  // a second close does nothing
  tev_DestroyConnection(c);
  client->tr_class->tc_close(client, nullptr, &err);
}

TEST(Connections, TheBudgetRefusesNewPortsAndConnectionsButNeverGoesBelowWhatIsHeld) {
  Listener listener("conn-budget");
  tev_Transport client = listener.connect_client();
  listener.serve_until([&] { return !listener.accepted.empty(); });
  ASSERT_EQ(listener.accepted.size(), 1u);
  tev_Connection c = listener.accepted[0];
  {
    // The connection is busy, so the budget cannot close it.
    tev_AcquireMutex(tev_cmu);
    // tev_cmu is taken before the server's lock, and the two are released in the reverse order.
    tev_AcquireMutex(c->co_server->sr_lock);
    tev_Error err = TEV_INIT_NO_ERR;
    ASSERT_TRUE(
        tevk::full_enter_call(c, reinterpret_cast<tev_Call>(&listener), false, false, &err));
    tev_ReleaseMutex(c->co_server->sr_lock);
    tev_ReleaseMutex(tev_cmu);
  }
  const tev_integer held = tevk::descriptors_taken();
  // The answer is the budget actually in force: asking for 1 while more are held gives the held
  // count, which leaves no room for anything new.
  EXPECT_EQ(tev_SetFDBudget(1), static_cast<tev_cardinal>(held));
  tev_Error err = TEV_INIT_NO_ERR;
  EXPECT_EQ(port_on(listener.server, {"sunrpcrm", "tcp_127.0.0.1_0"}, &err), nullptr);
  EXPECT_EQ(err.type, tev_ErrorType_no_resources);
  EXPECT_EQ(err.members.no_resources.minor, 3u);
  // The failed port creation must hand back any descriptor it counted.
  EXPECT_EQ(tevk::descriptors_taken(), held);

  tev_Transport second = listener.connect_client();  // waits in the listener's backlog
  // For about a second the refused request is retried a few times, not in a busy loop.
  listener.serve_until([] { return false; });
  EXPECT_GE(listener.refused, 1);
  EXPECT_LE(listener.refused, 6);
  EXPECT_EQ(listener.accepted.size(), 1u);

  {
    tev_AcquireMutex(tev_cmu);
    tev_AcquireMutex(c->co_server->sr_lock);
    // With the call released the connection is no longer busy, so the test can destroy it at the
    // end.
    ASSERT_TRUE(tevk::release_call(c, reinterpret_cast<tev_Call>(&listener), false, &err));
    tev_ReleaseMutex(c->co_server->sr_lock);
    tev_ReleaseMutex(tev_cmu);
  }
  // Room for the waiting client comes only from this larger budget, as the first connection is
  // still open. Nothing connects anew.
  tev_SetFDBudget(16);
  // The listener tries again and takes the waiting request.
  listener.serve_until([&] { return listener.accepted.size() == 2; });
  ASSERT_EQ(listener.accepted.size(), 2u);
  tev_DestroyConnection(listener.accepted[1]);
  tev_DestroyConnection(c);
  client->tr_class->tc_close(client, nullptr, &err);
  second->tr_class->tc_close(second, nullptr, &err);
}

// Banking closes the server's port and connections and frees its id at once, but the server record
// and its object tables last until the remaining object goes.
TEST(Banking, AClosedServerLetsItsIdGoAndFreesItsTablesWithItsLastObject) {
  // The same id is used twice: for the listener's server, and again after banking to show that a
  // new server may take it.
  static char id[] = "bank-me";
  Listener listener(id);
  tev_Transport client = listener.connect_client();
  listener.serve_until([&] { return !listener.accepted.empty(); });
  ASSERT_EQ(listener.accepted.size(), 1u);
  tev_Server server = listener.server;

  tev_Error err = TEV_INIT_NO_ERR;
  tev_AcquireMutex(tev_otmu);
  tev_Class type = tev_DefineObjectType("t.Banked", nullptr, "tev:banked", nullptr, false, false,
                                        nullptr, 0, 0, nullptr, &err);
  tev_ReleaseMutex(tev_otmu);
  int lso = 0;
  tev_EnterServer(server, type);
  tev_Object object = tev_FindOrCreateTrueObject("kept", server, type, &lso);
  tev_ExitServer(server, type);

  tev_Server other = new_server("bank-other");
  tev_SetServerDefaultPort(other, listener.port);  // a port of another server changes nothing
  EXPECT_EQ(other->sr_defaultPort, nullptr);

  int ioing = -1;
  int seen = 0;
  // The callback runs for each object found, counts it through the rock and returns 0; with one
  // object in the server, `seen` ends at 1. `ioing` starts at -1 so that 0 shows it was set.
  EXPECT_EQ(tev_BankAndScanServer(
                server, [](tev_Object, void* rock) { return ++*static_cast<int*>(rock), 0; }, &seen,
                &ioing),
            0);
  EXPECT_EQ(seen, 1);
  EXPECT_EQ(ioing, 0);
  EXPECT_TRUE(listener.accepted[0]->co_closed);
  EXPECT_TRUE(listener.port->po_closed);
  EXPECT_NE(tev_CreateTrueServer(id, nullptr, 0), nullptr);  // the id is free again

  // The banked server can still be entered, which is needed to let go of its last object.
  tev_EnterServer(server, type);
  EXPECT_EQ(tev_FindOrCreateTrueObject("new", server, type, &lso), nullptr);  // no new objects
  tev_SetLSO(object, type, nullptr, 0);  // nothing keeps the object: it goes, and the tables
  EXPECT_EQ(tev_NumObjsInServer(server), 0u);
  EXPECT_EQ(server->sr_objs, nullptr);
  tev_ExitServer(server, type);

  // Banking only closed this connection, so its record is still the test's to destroy; clearing
  // the list drops the stale pointer.
  tev_DestroyConnection(listener.accepted[0]);
  listener.accepted.clear();
  client->tr_class->tc_close(client, nullptr, &err);
}

}  // namespace
