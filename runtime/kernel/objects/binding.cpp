// Simple binding: one small file per published object in a shared directory, named by the CRC
// of the object's server id and instance handle, holding an ownership proof and the object's
// handle.

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "memory.hh"
#include "object.hh"
#include "owned.hh"
#include "platform_process.h"
#include "platform_small_files.h"
#include "tevkern.h"
#include "trace.hh"

namespace tevk {
namespace {

// Names are formed as in a buffer of 1000 characters; readers take at most 999 characters of a
// line, its line end included.
constexpr size_t name_limit = 1000;
constexpr size_t line_limit = 999;

// The proof authorises a withdrawal, so traces never show it.
constexpr const char* proof_mask = "********";

const std::string& binding_directory() {
  static const std::string directory = [] {
    const char* set = plat::environment("TEV_BINDING_DIRECTORY");
    return std::string(set ? set : "/project/rpc/current/lib/binding");
  }();
  return directory;
}

// The file of (sid, ih); nothing when the directory is too long for the name to fit.
std::optional<std::string> binding_file(const char* sid, const char* ih) {
  tev_cardinal crc = _tev_CRC32WithAccum(sid, std::strlen(sid), 0xFFFFFFFF);
  crc = _tev_CRC32WithAccum("", 1, crc);
  crc = _tev_CRC32WithAccum(ih, std::strlen(ih), crc);
  char name[name_limit];
  const int n = std::snprintf(name, sizeof name, "%s%c%8.8lx", binding_directory().c_str(),
                              plat::directory_separator, static_cast<unsigned long>(crc));
  if (n < 0 || static_cast<size_t>(n) >= sizeof name) return std::nullopt;
  return std::string(name);
}

bool owned_by_another(const plat::FileAccess& access) {
  return access.exists && access.readable && !access.writable;
}

// The first two lines of a binding file, each without its last character, as readers take
// them; nothing when either is missing.
struct Lines {
  std::string proof, sbh;
};

std::optional<Lines> split_lines(const std::string& text) {
  Lines lines;
  size_t at = 0;
  for (std::string* line : {&lines.proof, &lines.sbh}) {
    if (at >= text.size()) return std::nullopt;
    const size_t end = text.find('\n', at);
    const size_t taken =
        std::min(end == std::string::npos ? text.size() - at : end + 1 - at, line_limit);
    *line = text.substr(at, taken - 1);
    at += taken;
  }
  return lines;
}

void exit_server_of(tev_Object object) {
  tev_ExitServer(tev_ServerOfObject(object), tev_ClassOfObject(object));
}

char* publish(tev_Object object) {
  const char* sbh = tev_SBHOfObject(object);
  if (!sbh) {
    TEV_TRACE(BINDING, "tev_PublishObject:  object %p not exported.\n", static_cast<void*>(object));
    return nullptr;
  }
  const char* sid = tev_IDOfServer(tev_ServerOfObject(object));
  const char* ih = tev_IhOfObject(object);
  const std::optional<std::string> file = binding_file(sid, ih);
  // A reader takes back at most a line of 999 characters, its line end included.
  if (!file || std::strlen(sbh) + 1 > line_limit) {
    TEV_TRACE(BINDING, "tev_PublishObject:  Can't open file %s for obj \"%s\" \"%s\".\n",
              file ? file->c_str() : "(name too long)", sid, ih);
    return nullptr;
  }
  if (owned_by_another(plat::file_access(file->c_str()))) {
    TEV_TRACE(BINDING, "tev_PublishObject:  obj \"%s\" \"%s\" (%s) already published.\n", sid, ih,
              file->c_str());
    return nullptr;
  }
  OwnedString proof(tev_InventID());
  if (!proof || !plat::replace_file(file->c_str(), std::string(proof.get()) + "\n" + sbh + "\n")) {
    TEV_TRACE(BINDING, "tev_PublishObject:  Can't open file %s for obj \"%s\" \"%s\".\n",
              file->c_str(), sid, ih);
    return nullptr;
  }
  TEV_TRACE(BINDING, "tev_PublishObject:  Published \"%s\" \"%s\" on %s, proof %s.\n", sid, ih,
            file->c_str(), proof_mask);
  return proof.release();
}

bool withdraw(tev_Object object, const char* proof) {
  if (!tev_SBHOfObject(object)) {
    TEV_TRACE(BINDING, "tev_WithdrawObject:  object %p not exported.\n",
              static_cast<void*>(object));
    return false;
  }
  const std::optional<std::string> file =
      binding_file(tev_IDOfServer(tev_ServerOfObject(object)), tev_IhOfObject(object));
  if (!file) {
    TEV_TRACE(BINDING, "tev_WithdrawObject:  Can't open registry file %s.\n", "(name too long)");
    return false;
  }
  const char* name = file->c_str();
  if (owned_by_another(plat::file_access(name))) {
    TEV_TRACE(BINDING, "tev_WithdrawObject:  Can't access registry file %s.\n", name);
    return false;
  }
  if (!plat::can_open_for_update(name)) {
    TEV_TRACE(BINDING, "tev_WithdrawObject:  Can't open registry file %s.\n", name);
    return false;
  }
  std::optional<std::string> text = plat::read_file_start(name, line_limit);
  const size_t end = text ? text->find('\n') : std::string::npos;
  if (!text || text->empty()) {
    TEV_TRACE(BINDING, "tev_WithdrawObject:  Bad registry file %s.\n", name);
    return false;
  }
  const std::string stored = text->substr(0, end == std::string::npos ? text->size() - 1 : end);
  if (!proof || stored != proof) {
    TEV_TRACE(BINDING, "tev_WithdrawObject:  no match on ownership proofs with proof %s.\n",
              proof_mask);
    return false;
  }
  return plat::remove_file(name);
}

// Whether the handle names the pair asked for: two pairs can share a file name.
bool names_pair(const std::string& sbh, const char* sid, const char* ih) {
  char *found_ih = nullptr, *found_sid = nullptr;
  tev_Error err = TEV_INIT_NO_ERR;
  const bool parsed =
      tev_ParseSBH(sbh.c_str(), &found_ih, &found_sid, nullptr, nullptr, nullptr, &err);
  const bool same = parsed && std::strcmp(found_sid, sid) == 0 && std::strcmp(found_ih, ih) == 0;
  tev_free(found_ih);
  tev_free(found_sid);
  tev_FreeErrp(&err);
  return same;
}

// Whether a surrogate's server answers for it, with its server entered for static_type (and
// exited while the ping runs, held meanwhile so that it stays). A dead surrogate is let go, and
// its server is left entered only when it answers.
bool surrogate_answers(tev_Object object, tev_Class static_type) {
  tev_Server server = tev_ServerOfObject(object);
  const tev_Error held = tev_DeltaHolds(object, 1);
  bool alive = false;
  if (!TEV_ERRNOK(held)) {
    tev_ExitServer(server, static_type);
    alive = tev_PingObject(object, nullptr);
    tev_EnterServer(server, static_type);
  } else if (held.type != tev_ErrorType_GcRegFailed) {
    tev_Error failed = held;
    tev_FreeErrp(&failed);
    tev_ExitServer(server, static_type);
    return false;
  }
  if (alive) {
    tev_DHolds(object, -1);
    return true;
  }
  // A dead object that was all its server had takes the server with it, so that the next
  // lookup starts afresh from the file's contact info.
  bool only = tev_NumObjsInServer(server) == 1;
  for (void* language_object : object->ob_lsos) only = only && language_object == nullptr;
  if (!TEV_ERRNOK(held)) {
    tev_Error released = tev_DeltaHolds(object, -1);
    tev_FreeErrp(&released);
  } else {
    tev_Error failed = held;
    tev_FreeErrp(&failed);
  }
  if (only && tev_NumObjsInServer(server) == 0 && tev_NumIoingConnsOfServer(server) == 0) {
    tev_PreBankServer(server);
    tev_ExitServer(server, static_type);
    tev_BankServer(server);
    return false;
  }
  tev_ExitServer(server, static_type);
  return false;
}

bool relookup(const char* sid, const char* ih, tev_Class static_type, tev_Object* object) {
  *object = nullptr;
  const std::optional<std::string> file = binding_file(sid, ih);
  if (!file) {
    TEV_TRACE(BINDING, "tev_LookupObject:  Can't open registry file %s.\n", "(name too long)");
    return false;
  }
  const char* name = file->c_str();
  const plat::FileAccess access = plat::file_access(name);
  if (!access.readable) {
    TEV_TRACE(BINDING, "tev_LookupObject:  No such object %s (\"%s\" \"%s\").\n", name, sid, ih);
    return false;
  }
  std::optional<std::string> text = plat::read_file_start(name, 2 * line_limit);
  if (!text) {
    TEV_TRACE(BINDING, "tev_LookupObject:  Can't open registry file %s.\n", name);
    return false;
  }
  const std::optional<Lines> lines = split_lines(*text);
  if (!lines) {
    TEV_TRACE(BINDING, "tev_LookupObject:  Bad registry file %s.\n", name);
    return false;
  }
  const std::string& sbh = lines->sbh;
  TEV_TRACE(BINDING, "tev_LookupObject:  found SBH=<%s>, pclass=<%s>, binding file=%s\n",
            sbh.c_str(), static_type->cl_name, name);
  if (!names_pair(sbh, sid, ih)) {
    TEV_TRACE(BINDING, "tev_LookupObject:  No such object %s (\"%s\" \"%s\").\n", name, sid, ih);
    return false;
  }

  tev_Error err = TEV_INIT_NO_ERR;
  tev_Server known = nullptr;
  const tev_ConsiderSBHResult considered = tev_ConsiderSBH(sbh.c_str(), &known, &err);
  _tev_Assert(considered <= tev_ConsiderSBH_ContactReplaced, "Lookup: unexpected csr");
  tev_FreeErrp(&err);
  const bool changed =
      considered == tev_ConsiderSBH_UnknownServer || considered == tev_ConsiderSBH_ContactReplaced;

  tev_Object found = tev_ObjectOfSBH(sbh.c_str(), static_type, &err);
  if (!found) {
    TEV_TRACE(BINDING, "tev_LookupObject(%s/%s):  ObjectOfSBH(%s) raises %s from %s:%d\n", sid, ih,
              sbh.c_str(), tev_GetErrorTypeDetails(err.type)->name, err.file ? err.file : "?",
              err.line);
    tev_FreeErrp(&err);
    return changed;
  }
  tev_Class actual = tev_ClassOfObject(found);
  if (!tev_IsSubObjectType(actual, static_type)) {
    TEV_TRACE(BINDING,
              "tev_LookupObject(%s/%s):  actual type %s does not include putative type %s\n", sid,
              ih, actual->cl_name, static_type->cl_name);
    tev_ExitServer(tev_ServerOfObject(found), static_type);
    return changed;
  }
  if (tev_TrueInstanceP(found)) {
    TEV_TRACE(BINDING, "tev_LookupObject:  Local object.\n");
    *object = found;
    return changed;
  }
  if (!surrogate_answers(found, static_type)) {
    TEV_TRACE(BINDING, "tev_LookupObject:  Bad ping of object %s\n", sbh.c_str());
    return changed;
  }
  *object = found;
  return changed;
}

}  // namespace
}  // namespace tevk

using namespace tevk;

extern "C" {

TEV_EXPORT char* tev_PublishObject(tev_Object object) {
  char* proof = publish(object);
  exit_server_of(object);
  return proof;
}

TEV_EXPORT tev_boolean tev_WithdrawObject(tev_Object object, char* proof) {
  const bool withdrawn = withdraw(object, proof);
  tev_free(proof);
  exit_server_of(object);
  return withdrawn;
}

TEV_EXPORT tev_boolean tev_ReLookupObject(const char* sid, const char* ih, tev_Class static_type,
                                          tev_Object* object) {
  return relookup(sid, ih, static_type, object);
}

TEV_EXPORT tev_Object tev_LookupObject(const char* sid, const char* ih, tev_Class static_type) {
  tev_Object object = nullptr;
  (void)relookup(sid, ih, static_type, &object);
  return object;
}

}  // extern "C"
