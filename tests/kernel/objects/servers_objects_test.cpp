// Servers and objects: true servers and objects, surrogates from binding handles, contact info
// that is replaced, holds and the very-interested state.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "memory.hh"
#include "objects.hh"
#include "servers.hh"
#include "tevkern.h"

namespace {

tev_Class define(const char* name, const char* id, const char* singleton = nullptr) {
  tev_Error err = TEV_INIT_NO_ERR;
  tev_AcquireMutex(tev_otmu);
  tev_Class type = tev_DefineObjectType(name, nullptr, id, singleton, false, false, nullptr, 0, 0,
                                        nullptr, &err);
  tev_ReleaseMutex(tev_otmu);
  return type;
}

tev_cardinal language() {
  static tev_cardinal index = tev_RegisterLanguage("test");
  return index;
}

TEST(Servers, AnOpenIdCannotBeTakenTwice) {
  static char id[] = "server-one";
  tev_Server server = tev_CreateTrueServer(id, nullptr, language());
  ASSERT_NE(server, nullptr);
  EXPECT_TRUE(tev_TrueServerP(server));
  EXPECT_STREQ(tev_IDOfServer(server), "server-one");
  EXPECT_EQ(tev_CRC32OfIDOfServer(server), _tev_CRC32(id, 10));
  EXPECT_EQ(tev_CreateTrueServer(id, nullptr, language()), nullptr);
  EXPECT_EQ(tev_RegisterLanguage("test"), language());
}

TEST(TrueObjects, OneObjectPerHandleAndOnePerSingletonType) {
  static char id[] = "server-two";
  tev_Class plain = define("t.Plain", "tev:plain"), other = define("t.Other", "tev:other");
  tev_Class single = define("t.Single", "tev:single", "sunrpc_2_0x20000001_1");
  tev_Server server = tev_CreateTrueServer(id, nullptr, language());
  int lso = 0;
  tev_EnterServer(server, plain);
  tev_Object a = tev_FindOrCreateTrueObject("a", server, plain, &lso);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(tev_FindOrCreateTrueObject("a", server, plain, &lso), a);
  EXPECT_EQ(tev_FindOrCreateTrueObject("a", server, other, &lso), nullptr);
  EXPECT_EQ(tev_GetLanguageSpecificObject(a, language()), &lso);
  EXPECT_STREQ(tev_MstidOfObject(a), "tev:plain");
  EXPECT_TRUE(tev_TrueInstanceP(a));
  EXPECT_EQ(tev_SBHOfObject(a), nullptr);  // no default port
  EXPECT_NE(tev_FindOrCreateTrueObject("s1", server, single, &lso), nullptr);
  EXPECT_EQ(tev_FindOrCreateTrueObject("s2", server, single, &lso), nullptr);
  EXPECT_EQ(tev_NumObjsInServer(server), 2u);
  tev_ExitServer(server, plain);
}

TEST(Surrogates, AHandleMakesOneSurrogateThatGivesTheHandleBack) {
  tev_Class type = define("t.Remote", "tev:remote");
  const std::string handle = "tev:far/obj;tev:remote;sunrpc_2_0x61a79_1@sunrpcrm=tcp_127.0.0.1_9";
  tev_Error err = TEV_INIT_NO_ERR;
  tev_Object object = tev_ObjectOfSBH(handle.c_str(), type, &err);
  ASSERT_NE(object, nullptr) << err.type;
  tev_Server server = tev_ServerOfObject(object);
  EXPECT_FALSE(tev_TrueServerP(server));
  EXPECT_STREQ(tev_SBHOfObject(object), handle.c_str());
  tev_ExitServer(server, type);
  EXPECT_EQ(tev_ObjectOfSBH(handle.c_str(), type, &err), object);
  tev_ExitServer(server, type);

  const struct {
    const char* handle;
    int type;
    tev_cardinal minor;
  } failures[] = {
      {"tev:far/other;tev:never-defined;sunrpc_2_0x61a79_1@sunrpcrm=tcp_127.0.0.1_9",
       tev_ErrorType_inv_objref, 9},
      {"tev:far2/obj;tev:remote;nosuch_1@sunrpcrm=tcp_127.0.0.1_9", tev_ErrorType_BadProtocolInfo,
       0},
      {"tev:far3/obj;tev:remote;sunrpc_2_0x61a79_1@nosuch_1", tev_ErrorType_inv_objref, 6},
  };
  for (const auto& f : failures) {
    EXPECT_EQ(tev_ObjectOfSBH(f.handle, type, &err), nullptr) << f.handle;
    EXPECT_EQ(err.type, f.type) << f.handle;
    if (f.type == tev_ErrorType_inv_objref) {
      EXPECT_EQ(err.members.inv_objref.minor, f.minor);
    }
    tev_FreeErrp(&err);
  }
}

TEST(Surrogates, TheWrittenHandleEscapesOnlyTheTypeId) {
  tev_Class type = define("t.Spaced", "x y");
  tev_Error err = TEV_INIT_NO_ERR;
  const char cinfo[] = "sunrpc_2_0x1_2@sunrpcrm=tcp_1.2.3.4_99";
  tev_Server server = tevk::find_server("s1", true, cinfo, sizeof cinfo - 1, &err);
  ASSERT_NE(server, nullptr);
  tev_EnterServer(server, type);
  tev_Object object = tevk::find_or_create_object("o1", server, type, type, nullptr, nullptr, &err);
  ASSERT_NE(object, nullptr);
  EXPECT_STREQ(tev_SBHOfObject(object), "tev:s1/o1;x%20y;sunrpc_2_0x1_2@sunrpcrm=tcp_1.2.3.4_99");
  tev_ExitServer(server, type);
}

TEST(Servers, FailedContactInfoIsReplacedByAFresherHandle) {
  tev_Class type = define("t.Moved", "tev:moved");
  const std::string old_handle =
      "tev:mover/o;tev:moved;sunrpc_2_0x61a79_1@sunrpcrm=tcp_127.0.0.1_7";
  const std::string new_handle =
      "tev:mover/o;tev:moved;sunrpc_2_0x61a79_1@sunrpcrm=tcp_127.0.0.1_8";
  tev_Error err = TEV_INIT_NO_ERR;
  tev_Server found = nullptr;
  EXPECT_EQ(tev_ConsiderSBH(old_handle.c_str(), &found, &err), tev_ConsiderSBH_UnknownServer);
  EXPECT_EQ(found, nullptr);
  tev_Object object = tev_ObjectOfSBH(old_handle.c_str(), type, &err);
  ASSERT_NE(object, nullptr);
  tev_Server server = tev_ServerOfObject(object);
  tev_ExitServer(server, type);

  EXPECT_EQ(tev_ConsiderSBH(new_handle.c_str(), &found, &err), tev_ConsiderSBH_KnownServer);
  EXPECT_EQ(found, server);
  server->sr_cfails = true;  // as a failed connect marks it
  EXPECT_EQ(tev_ConsiderSBH(old_handle.c_str(), &found, &err), tev_ConsiderSBH_SameFailedContact);
  EXPECT_EQ(tev_ConsiderSBH(new_handle.c_str(), &found, &err), tev_ConsiderSBH_ContactReplaced);
  EXPECT_FALSE(server->sr_cfails);
  EXPECT_STREQ(server->sr_tinfo[1], "tcp_127.0.0.1_8");
  tev_EnterServer(server, type);
  // Rebuilt from the new contact, with the type id escaped.
  EXPECT_STREQ(tev_SBHOfObject(object),
               "tev:mover/o;tev%3Amoved;sunrpc_2_0x61a79_1@sunrpcrm=tcp_127.0.0.1_8");
  tev_ExitServer(server, type);
  EXPECT_EQ(tev_ConsiderSBH("nohandle", &found, &err), tev_ConsiderSBH_Failed);
  EXPECT_EQ(err.members.inv_objref.minor, 12u);
}

TEST(Surrogates, OnlyAnotherSystemsReferenceMayComeWithoutAType) {
  // A scheme whose parser names no type: the object's type cannot be asked for.
  tev_RegisterSBHParser("untyped", [](const char*, char** ih, char** sid, char** mstid,
                                      char** cinfo, tev_cardinal* length, tev_Error* err) {
    static char contact[] = "sunrpc_2_0x61a79_1@sunrpcrm=tcp_127.0.0.1_9";
    if (ih) *ih = _tev_Strdup("o");
    if (sid) *sid = _tev_Strdup("untyped-server");
    if (mstid) *mstid = nullptr;
    if (cinfo) *cinfo = contact;
    if (length) *length = sizeof contact - 1;
    err->type = tev_ErrorType_success;
    return tev_boolean{true};
  });
  tev_Class type = define("t.Untyped", "tev:untyped");
  tev_Error err = TEV_INIT_NO_ERR;
  EXPECT_EQ(tev_ObjectOfSBH("untyped:o", type, &err), nullptr);
  EXPECT_EQ(err.type, tev_ErrorType_success);
  tev_Server found = nullptr;
  EXPECT_EQ(tev_ConsiderSBH(
                "tev:untyped-server/o;tev:untyped;sunrpc_2_0x61a79_1@sunrpcrm=tcp_127.0.0.1_9",
                &found, &err),
            tev_ConsiderSBH_UnknownServer);  // and no server was made for it
}

TEST(Servers, AScanGoesOnPastObjectsThatItsProcedureDestroys) {
  static char id[] = "scanned";
  tev_Class type = define("t.Scanned", "tev:scanned");
  tev_Server server = tev_CreateTrueServer(id, nullptr, language());
  int lso = 0;
  tev_EnterServer(server, type);
  for (const char* ih : {"a", "b", "c", "d"})
    ASSERT_NE(tev_FindOrCreateTrueObject(ih, server, type, &lso), nullptr);
  // The first object visited lets every other one go; the scan must visit none of them.
  struct Rock {
    tev_Class type;
    std::vector<tev_Object> visited;
  } rock{type, {}};
  const int result = tev_ScanServerObjs(
      server,
      [](tev_Object object, void* r) {
        auto* scan = static_cast<Rock*>(r);
        scan->visited.push_back(object);
        std::vector<tev_Object> others;
        tev_ScanServerObjs(
            tev_ServerOfObject(object),
            [](tev_Object o, void* list) {
              static_cast<std::vector<tev_Object>*>(list)->push_back(o);
              return 0;
            },
            &others);
        for (tev_Object other : others)
          if (other != object) tev_SetLSO(other, scan->type, nullptr, language());
        return 0;
      },
      &rock);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(rock.visited.size(), 1u);
  EXPECT_EQ(tev_NumObjsInServer(server), 1u);
  tev_ExitServer(server, type);
}

std::vector<std::pair<tev_Object, int>> noted;

TEST(Holds, TheVeryInterestedStateReachesTheNotersAndAnUnheldObjectGoes) {
  tev_SetNoter([](tev_Object object, int very) { noted.emplace_back(object, very); }, language());
  tev_Class type = define("t.Held", "tev:held");
  tev_Error err = TEV_INIT_NO_ERR;
  const char cinfo[] = "sunrpc_2_0x1_2@sunrpcrm=tcp_1.2.3.4_99";
  tev_Server server = tevk::find_server("holder", true, cinfo, sizeof cinfo - 1, &err);
  tev_EnterServer(server, type);
  tev_Object object = tevk::find_or_create_object("o", server, type, type, nullptr, nullptr, &err);
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(tev_DeltaHolds(object, 1).type, tev_ErrorType_success);
  ASSERT_EQ(noted.size(), 1u);
  EXPECT_EQ(noted[0], std::make_pair(object, 1));
  EXPECT_EQ(tev_NumObjsInServer(server), 1u);
  EXPECT_EQ(tev_DeltaHolds(object, -1).type, tev_ErrorType_success);
  EXPECT_EQ(noted.size(), 2u);
  EXPECT_EQ(tev_NumObjsInServer(server), 0u);  // nothing keeps it, so it is gone
  tev_ExitServer(server, type);
}

}  // namespace
