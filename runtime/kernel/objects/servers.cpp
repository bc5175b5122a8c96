// Servers: the registry of languages, the table of servers by id, true and surrogate servers,
// their contact info, and the server lock protocol.

#include "servers.hh"

#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "binding_handles.hh"
#include "locks.hh"
#include "object.hh"
#include "owned.hh"
#include "raise.hh"
#include "registry.hh"
#include "trace.hh"
#include "transport_io.hh"

namespace tevk {
namespace {

constexpr tev_cardinal language_slots = 10;
constexpr tev_cardinal no_language = 86;

const char* languages[language_slots];
tev_cardinal language_count = 0;

// Every known server by id, guarded by tev_smu. Server records are never freed.
std::unordered_map<std::string, tev_Server>& servers() {
  static auto* table = new std::unordered_map<std::string, tev_Server>;
  return *table;
}

// The open server of that id, or NULL. The caller holds tev_smu.
tev_Server open_server(const char* sid) {
  auto found = servers().find(sid);
  if (found == servers().end() || found->second->sr_closing) return nullptr;
  return found->second;
}

tev_Server new_server(char* id, bool is_true) {
  auto* server = new _tev_Server_s{};
  server->sr_lock = tev_CreateMutex("server ", id);
  server->sr_true = is_true;
  server->sr_id = id;
  server->sr_crc32 = _tev_CRC32(id, std::strlen(id));
  server->sr_trueLang = no_language;
  server->sr_objs = new std::unordered_map<std::string, tev_Object>;
  server->sr_singles = new std::unordered_map<tev_Class, tev_Object>;
  return server;
}

// Records of servers closed or replaced in the table stay valid for whoever still holds them.
std::vector<tev_Server>& retired_servers() {
  static auto* retired = new std::vector<tev_Server>;
  return *retired;
}

// Enters server under its id, in place of a closing server of the same id.
void enter_server(tev_Server server) {
  tev_Server& entry = servers()[server->sr_id];
  if (entry) retired_servers().push_back(entry);
  entry = server;
}

// The parts of contact info, owned until they are installed in a server.
struct Contact {
  OwnedString pinfo;
  Owned<char*> tinfo;
  tev_TransportCreator creator = nullptr;
  tev_Protocol protocol = nullptr;

  ~Contact() {
    if (creator) creator->tcr_close(creator);
  }
};

bool make_contact(const char* cinfo, tev_cardinal length, Contact* contact, tev_Error* err) {
  char* pinfo = nullptr;
  tev_TransportInfo tinfo = nullptr;
  if (!_tev_ParseCinfo(cinfo, length, &pinfo, &tinfo, err)) return false;
  contact->pinfo.reset(pinfo);
  contact->tinfo.reset(tinfo);
  contact->creator = _tev_GetTransportCreator(tinfo, err);
  if (!contact->creator) return false;
  contact->protocol = protocol_of_pinfo(pinfo);
  if (!contact->protocol) {
    tev_ErrorMembers members{};
    members.BadProtocolInfo.text = contact->pinfo.release();
    return raise(err, tev_ErrorType_BadProtocolInfo, members);
  }
  return true;
}

void install_contact(tev_Server server, Contact* contact) {
  server->sr_pinfo = contact->pinfo.release();
  server->sr_tinfo = contact->tinfo.release();
  server->sr_tcr = std::exchange(contact->creator, nullptr);
  server->sr_protocol = contact->protocol;
}

}  // namespace

tev_Server find_server(const char* sid, bool create, const char* cinfo, tev_cardinal length,
                       tev_Error* err) {
  if (!sid) return raise(err, inv_objref::bad_sid);
  Locked held(tev_smu);
  clear(err);
  if (tev_Server found = open_server(sid)) return found;
  if (!create) return nullptr;
  Contact contact;
  if (!make_contact(cinfo, length, &contact, err)) return nullptr;
  OwnedString id = dup_string(sid, err);
  if (!id) return nullptr;
  tev_Server server = new_server(id.release(), false);
  install_contact(server, &contact);
  enter_server(server);
  if (tracing(debug_bit::CONNECTION)) {
    trace("%s %p <%s> via pinfo=<%s>, tinfo=", "_tev_FindServer:  Created new server",
          static_cast<void*>(server), sid, server->sr_pinfo);
    for (size_t i = 0; server->sr_tinfo[i]; ++i) trace("<%s>", server->sr_tinfo[i]);
    trace("\n");
  }
  return server;
}

tev_Object find_object_in_server(const char* ih, tev_Server server) {
  if (!server->sr_objs) return nullptr;
  auto found = server->sr_objs->find(ih);
  if (found != server->sr_objs->end()) return found->second;
  auto* table = static_cast<tev_ObjectTable>(server->sr_objtab);
  if (!server->sr_true || !table || !table->ot_object_of_ih) return nullptr;
  tev_Object object = table->ot_object_of_ih(table, ih);
  if (object) {
    found = server->sr_objs->find(ih);
    _tev_Assert(found != server->sr_objs->end() && found->second == object,
                "_tev_FindObjectInServer: obj tab returned uninterned obj");
  }
  return object;
}

void forget_server(tev_Server server) {
  auto found = servers().find(server->sr_id);
  if (found == servers().end() || found->second != server) return;
  servers().erase(found);
  retired_servers().push_back(server);
}

const char* language_name(tev_cardinal index) {
  return index < language_count ? languages[index] : nullptr;
}

tev_cardinal registered_languages() {
  return language_count;
}

}  // namespace tevk

using namespace tevk;

extern "C" {

TEV_EXPORT tev_cardinal tev_RegisterLanguage(const char* name) {
  _tev_AutoSetDebugLevel();
  for (tev_cardinal i = 0; i < language_count; ++i)
    if (std::strcmp(languages[i], name) == 0) return i;
  _tev_Assert(language_count < language_slots, "RegisterLanguage");
  languages[language_count] = name;
  TEV_TRACE(SERVER, "tev_RegisterLanguage(%s) returns %u.\n", name, language_count);
  return language_count++;
}

TEV_EXPORT tev_Server tev_CreateTrueServer(char* id, tev_ObjectTable table, tev_cardinal language) {
  _tev_Assert(id != nullptr, "tev_CreateTrueServer: id == NIL");
  Locked held(tev_smu);
  if (open_server(id)) {
    if (debug_mask() & 0xFFFF) tev_DebugPrintf("tev_CreateTrueServer:  given non-new id %s.\n", id);
    return nullptr;
  }
  tev_Server server = new_server(id, true);
  server->sr_trueLang = language;
  server->sr_objtab = table;
  enter_server(server);
  TEV_TRACE(SERVER,
            "tev_CreateTrueServer:  created new server \"%s\", objtable %p, true lang \"%s\".\n",
            id, static_cast<void*>(table), language_name(language));
  return server;
}

TEV_EXPORT const char* tev_IDOfServer(tev_Server server) {
  return server->sr_id;
}

TEV_EXPORT tev_cardinal tev_CRC32OfIDOfServer(tev_Server server) {
  return server->sr_crc32;
}

TEV_EXPORT tev_boolean tev_TrueServerP(tev_Server server) {
  return server->sr_true;
}

TEV_EXPORT void tev_EnterServer(tev_Server server, tev_Class type) {
  if (server->sr_true && type && type->cl_collectible) acquire_mutex(tev_gcmu);
  acquire_mutex(tev_cmu);
  acquire_mutex(server->sr_lock);
}

TEV_EXPORT void tev_ExitServer(tev_Server server, tev_Class type) {
  release_mutex(server->sr_lock);
  release_mutex(tev_cmu);
  if (server->sr_true && type && type->cl_collectible) release_mutex(tev_gcmu);
}

TEV_EXPORT tev_cardinal tev_NumObjsInServer(tev_Server server) {
  return server->sr_objs ? static_cast<tev_cardinal>(server->sr_objs->size()) : 0;
}

TEV_EXPORT int tev_ScanServerObjs(tev_Server server, int (*proc)(tev_Object, void*), void* rock) {
  if (!server->sr_objs) return 0;
  // proc may destroy objects, any of them, so the walk goes over a copy of the table and
  // visits an object only while the table still holds it; it stops when the table goes. The
  // copy keeps each handle's text, since a destroyed object's record is freed.
  std::vector<std::pair<std::string, tev_Object>> objects(server->sr_objs->begin(),
                                                          server->sr_objs->end());
  for (const auto& [ih, object] : objects) {
    if (!server->sr_objs) return 0;
    auto found = server->sr_objs->find(ih);
    if (found == server->sr_objs->end() || found->second != object) continue;
    if (const int result = proc(object, rock)) return result;
  }
  return 0;
}

TEV_EXPORT tev_ConsiderSBHResult tev_ConsiderSBH(const char* sbh, tev_Server* server_out,
                                                 tev_Error* err) {
  *server_out = nullptr;
  char *ih = nullptr, *sid = nullptr, *cinfo = nullptr;
  tev_cardinal length = 0;
  if (!tev_ParseSBH(sbh, &ih, &sid, nullptr, &cinfo, &length, err)) return tev_ConsiderSBH_Failed;
  OwnedString owned_ih(ih), owned_sid(sid);
  // A handle of another system (an IOR of a foreign object) names no server of ours.
  if (!sid) return tev_ConsiderSBH_UnknownServer;
  Locked servers_held(tev_smu);
  tev_Server server = open_server(sid);
  if (!server) return tev_ConsiderSBH_UnknownServer;
  Locked server_held(server->sr_lock);
  if (server->sr_closing) return tev_ConsiderSBH_UnknownServer;
  *server_out = server;
  if (server->sr_true) return tev_ConsiderSBH_TrueServer;
  if (!server->sr_cfails) return tev_ConsiderSBH_KnownServer;
  Contact contact;
  if (!make_contact(cinfo, length, &contact, err)) return tev_ConsiderSBH_Failed;
  if (_tev_EqualTinfo(contact.tinfo.get(), server->sr_tinfo) &&
      std::strcmp(contact.pinfo.get(), server->sr_pinfo) == 0)
    return tev_ConsiderSBH_SameFailedContact;
  server->sr_tcr->tcr_close(server->sr_tcr);
  tev_free(server->sr_tinfo);
  tev_free(server->sr_pinfo);
  install_contact(server, &contact);
  server->sr_cfails = false;
  // The cached handles name the old contact.
  for (auto& [handle, object] : *server->sr_objs) tev_free(std::exchange(object->ob_sbh, nullptr));
  return tev_ConsiderSBH_ContactReplaced;
}

}  // extern "C"
