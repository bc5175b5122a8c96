// Kernel objects: true objects and surrogates, their binding handles, holds and the
// very-interested state, language objects and destruction.

#include <cstring>
#include <string>
#include <utility>

#include "assert_format.hh"
#include "binding_handles.hh"
#include "for_objects.hh"
#include "gc.hh"
#include "ior.hh"
#include "locks.hh"
#include "memory.hh"
#include "objects.hh"
#include "owned.hh"
#include "raise.hh"
#include "servers.hh"
#include "trace.hh"
#include "transport_io.hh"
#include "type_strings.hh"
#include "types.hh"

namespace tevk {
namespace {

// Keeps a server's objects in its tables and decides when one of them may go. True objects enter
// sr_objs through tev_FindOrCreateTrueObject and surrogates through find_or_create_object; an
// object of a singleton class is entered in sr_singles as well. tev_SetLSO, tev_DeltaHolds and
// very_interested_update all end in interest_update, which first brings a collectible surrogate's
// registration at its true server up to date and then destroys an object that nothing keeps. An
// update therefore needs the object's server entered, and the object may be gone when it returns.
constexpr tev_cardinal very_interested_bit = 1;
// In seconds, so 20 minutes. new_object sets it on every object, though it matters only for a true
// collectible one.
constexpr tev_cardinal initial_timeout = 1200;

using Noter = void (*)(tev_Object object, int very_interested);
// A slot stays empty until set_noter fills it; update_very_interested skips the empty ones.
Noter noters[TEV_LANGUAGE_SLOTS];

// Drops bit 0, the very-interested flag, which is not part of the count: an ob_holds of 7 is three
// holds with the flag set, and 6 is three holds without it.
tev_cardinal holds_of(tev_Object object) {
  return object->ob_holds >> 1;
}

// One language's object is enough to keep the kernel object, so every slot is looked at, whether
// or not its language is registered.
bool has_language_object(tev_Object object) {
  for (void* lso : object->ob_lsos)
    if (lso) return true;
  return false;
}

// The singleton object already held for the class or one of its singleton supertypes.
tev_Object existing_singleton(tev_Server server, tev_Class type) {
  // The climb stops at a class that is not a singleton, so a singleton supertype above such a
  // class is not found. add_singleton and remove_singleton stop at the same point, and the three
  // must go on agreeing about which classes have an entry.
  if (!type || !type->cl_singleton) return nullptr;
  auto found = server->sr_singles->find(type);
  if (found != server->sr_singles->end()) return found->second;
  for (tev_cardinal i = 0; i < type->cl_sclsCount; ++i)
    if (tev_Object object = existing_singleton(server, type->cl_sclses[i])) return object;
  return nullptr;
}

// Enters the object under its class and under the singleton supertypes reached from it. With a
// singleton B whose supertype A is also a singleton, a B object is entered for both, so a later
// request for another A is refused too. Callers run existing_singleton first; an entry that is
// already there meets the assertion.
void add_singleton(tev_Server server, tev_Class type, tev_Object object) {
  if (!type || !type->cl_singleton) return;
  TEV_TRACE(OBJECT, "_tev_AddSingleton (server \"%s\", class \"%s\", object %p \"%s\")\n",
            server->sr_id, type->cl_name, static_cast<void*>(object), object->ob_ih);
  const bool added = server->sr_singles->emplace(type, object).second;
  _tev_Assert(added, "AddSingleton");
  for (tev_cardinal i = 0; i < type->cl_sclsCount; ++i)
    add_singleton(server, type->cl_sclses[i], object);
}

// Undoes add_singleton for the same class. A missing entry quietly ends that branch, but an entry
// that leads to another object means a broken table and asserts.
void remove_singleton(tev_Server server, tev_Class type, tev_Object object) {
  if (!type || !type->cl_singleton) return;
  auto found = server->sr_singles->find(type);
  if (found == server->sr_singles->end()) return;
  _tev_Assert(found->second == object, "RemSingleton");
  server->sr_singles->erase(found);
  for (tev_cardinal i = 0; i < type->cl_sclsCount; ++i)
    remove_singleton(server, type->cl_sclses[i], object);
}

// Copies the strings, so the caller keeps its own and free_object releases the copies. The record
// is in no table yet: the caller enters it, or frees it when it was only a probe.
tev_Object new_object(const char* ih, tev_Server server, tev_Class type, const char* mstid,
                      const char* sbh) {
  auto* object = static_cast<tev_Object>(tev_must_malloc(sizeof(_tev_Object_s)));
  // Zeroing gives the starting state that the other methods rely on: no holds, no language
  // objects, and in the ob_gc union no timeout entry for a true object, or neither notifying nor
  // registered for a surrogate.
  std::memset(object, 0, sizeof *object);
  object->ob_ih = _tev_Strdup(ih);
  object->ob_server = server;
  object->ob_timeout = initial_timeout;
  object->ob_class = type;
  object->ob_mstid = mstid ? _tev_Strdup(mstid) : nullptr;
  object->ob_sbh = sbh ? _tev_Strdup(sbh) : nullptr;
  _tev_Assert(object->ob_ih && (!mstid || object->ob_mstid) && (!sbh || object->ob_sbh),
              "_tev_NewObject: out of memory");
  return object;
}

void free_object(tev_Object object) {
  iiop::forget_ior(object);
  tev_free(object->ob_ih);
  tev_free(object->ob_sbh);
  // tev_MstidOfObject may have pointed ob_mstid at the class's own string, which must outlive the
  // object. The addresses are compared, not the text, so a copy that reads the same is still
  // freed.
  if (!object->ob_class || object->ob_mstid != object->ob_class->cl_uniqueId)
    tev_free(object->ob_mstid);
  tev_free(object);
}

// Takes the object out of the tables without freeing it. When it was the last one, an open server
// has its connections closed but keeps its empty tables for later objects, while a closing server
// loses them. A null sr_objs is what the lookups in this code take as the sign of a closed server.
tev_Error remove_from_server(tev_Server server, tev_Object object) {
  tev_Error err = TEV_INIT_NO_ERR;
  if (!server->sr_objs) {
    tev_ErrorMembers members{};
    members.BadDataStructure = {server, "tev_Server", "has NIL sr_objs"};
    raise(&err, tev_ErrorType_BadDataStructure, members);
    return err;
  }
  auto found = server->sr_objs->find(object->ob_ih);
  // A different object under the same handle is an error too, so a stale pointer cannot remove the
  // entry of its successor.
  if (found == server->sr_objs->end() || found->second != object) {
    tev_ErrorMembers members{};
    members.KernelBroken.what = "ServerRemoveObject: obj not in table";
    raise(&err, tev_ErrorType_KernelBroken, members);
    return err;
  }
  server->sr_objs->erase(found);
  remove_singleton(server, object->ob_class, object);
  if (!server->sr_objs->empty()) return err;
  if (!server->sr_closing) return close_server_connections(server);
  // A singleton entry belongs to an object that is also in sr_objs, so an entry left over when no
  // objects remain means that the two tables disagree.
  if (!server->sr_singles->empty()) {
    tev_ErrorMembers members{};
    members.KernelBroken.what = "sr_objs empty but sr_singles not";
    raise(&err, tev_ErrorType_KernelBroken, members);
    return err;
  }
  delete std::exchange(server->sr_objs, nullptr);
  delete std::exchange(server->sr_singles, nullptr);
  return err;
}

tev_Error destroy_object(tev_Server server, tev_Object object) {
  assert_formatted(object->ob_class != nullptr, __FILE__, __LINE__,
                   "object:DestroyObject: class(%s/%s) == NIL", server->sr_id,
                   object->ob_ih ? object->ob_ih : "");
  assert_formatted(object->ob_ih != nullptr, __FILE__, __LINE__,
                   "object:DestroyObject: ih(%s/%s) == NIL", server->sr_id, "");
  TEV_TRACE(OBJECT, "DestroyObject (server=\"%s\", obj=%p, \"%s\")\n", server->sr_id,
            static_cast<void*>(object), object->ob_ih);
  // The tables come first, because the search goes by ob_ih and ob_class, and free_object releases
  // the handle.
  tev_Error err = remove_from_server(server, object);
  if (TEV_ERRNOK(err)) return err;
  // _tev_RemoveCollectible expects tev_gcmu to be held and it is not taken here, so an update that
  // may destroy a true collectible object must run with it held.
  if (server->sr_true && object->ob_class->cl_collectible) _tev_RemoveCollectible(object);
  free_object(object);
  return err;
}

// Whether nothing keeps the object: no holds, no language object, and for a true collectible
// object no GC client and no reference out within its window.
bool uninteresting(tev_Object object) {
  // The very-interested bit plays no part in this. A collectible surrogate is judged by its holds
  // and language objects alone, and follow_registration passes that answer on to the true server.
  if (holds_of(object) > 0 || has_language_object(object)) return false;
  return !(object->ob_server->sr_true && object->ob_class->cl_collectible &&
           gc::kept_by_collection(object));
}

// A registration loop is running on the surrogate, or the true object's timeout is due: that
// update runs when it ends.
bool update_deferred(tev_Object object) {
  // ob_gc is a union, so sr_true has to be tested before either part is read; a true object's
  // timeout entry must not be read as the surrogate's flags.
  if (!object->ob_server->sr_true) return object->ob_gc.surrogate.ob_notifying;
  return object->ob_gc.ob_gco && gc::timeout_pending(object);
}

// Brings a collectible surrogate's registration at its true server in line with whether anything
// here keeps it. The server is exited around each call, so the loop re-checks what it wants when
// it returns; ob_notifying keeps other updates of the object out meanwhile.
tev_Error follow_registration(tev_Object object, tev_Class type) {
  // The server must be entered for this type on the way in, because the loop exits and enters it
  // with the same one.
  tev_Server server = object->ob_server;
  auto& gc_state = object->ob_gc.surrogate;
  gc_state.ob_notifying = true;
  tev_Error err = TEV_INIT_NO_ERR;
  // A surrogate that gains its first language object is wanted but not registered, so the first
  // pass registers it. If the language object goes away while the server is exited, the surrogate
  // is then registered but not wanted, and a second pass withdraws it. The loop ends when the two
  // agree.
  for (bool wanted = !uninteresting(object); wanted != static_cast<bool>(gc_state.ob_registered);
       wanted = !uninteresting(object)) {
    tev_ExitServer(server, type);
    err = wanted ? _tev_RegisterGCInterest(object) : _tev_UnregisterGCInterest(object);
    // Entered again before the result is looked at, so that both ways out of the loop leave the
    // server entered, as the caller had it.
    tev_EnterServer(server, type);
    // After a failed call ob_registered keeps its old value, so the next update sees the same
    // difference and tries again.
    if (TEV_ERRNOK(err)) break;
    gc_state.ob_registered = wanted;
  }
  // Cleared after success and failure alike. If it stayed set, update_deferred would turn away
  // every later update of this surrogate.
  gc_state.ob_notifying = false;
  return err;
}

tev_Error interest_update(tev_Object object, tev_Class type) {
  // This also stops a nested update from destroying the surrogate while follow_registration is
  // still using it with the server exited.
  if (update_deferred(object)) return tev_success_err;
  if (!object->ob_server->sr_true && object->ob_class->cl_collectible) {
    const tev_Error err = follow_registration(object, type ? type : object->ob_class);
    // A surrogate whose withdrawal failed is not destroyed, even when nothing here keeps it.
    if (TEV_ERRNOK(err)) return err;
  }
  // Asked after the registration and not before, because holds or language objects may have come
  // or gone while the server was exited.
  if (!uninteresting(object)) return tev_success_err;
  TEV_TRACE(OBJECT, "IUpdate:  deleting uninteresting object %s/%s (%p).\n",
            object->ob_server->sr_id, object->ob_ih, static_cast<void*>(object));
  return destroy_object(object->ob_server, object);
}

tev_Error update_very_interested(tev_Object object, tev_Class type) {
  const bool very = tev_VeryInterested(object);
  // Noters hear only of a change, and the new bit is stored before they are called, so a noter
  // that looks at the object finds the new state.
  if (very != ((object->ob_holds & very_interested_bit) != 0)) {
    // Only bit 0 changes: an ob_holds of 6 becomes 7 and back, and the count stays at three.
    object->ob_holds = (object->ob_holds & ~very_interested_bit) | (very ? 1u : 0u);
    for (Noter noter : noters)
      if (noter) noter(object, very);
  }
  // Runs even when the bit did not change, since the holds may have dropped to zero without it.
  return interest_update(object, type);
}

}  // namespace

// The object's "tev:" handle, formed from its server and its parts whatever handle it was
// made from; empty when it cannot be formed (a true server without a default port, no memory).
std::string formed_sbh(tev_Object object) {
  tev_Server server = object->ob_server;
  // Owns the text that pinfo points to for a true server, so it must live until the handle has
  // been put together.
  OwnedString formed;
  const char* pinfo = server->sr_pinfo;
  tev_TransportInfo tinfo = server->sr_tinfo;
  if (server->sr_true) {
    // A true server's objects are reached through its default port.
    char* made = nullptr;
    if (!server->sr_defaultPort || !contact_of_port(server->sr_defaultPort, object, &made, &tinfo))
      return {};
    formed.reset(made);
    pinfo = made;
  }
  tev_Error err = TEV_INIT_NO_ERR;
  // Each step runs only when the one before it gave a result, so the first failure leaves all the
  // later ones null and the single test of tinfo_text covers the whole chain.
  OwnedString sid = escape_sid(server->sr_id, &err);
  OwnedString ih = sid ? escape_ih(object->ob_ih, &err) : nullptr;
  OwnedString mstid = ih ? escape_type_id(tev_MstidOfObject(object), &err) : nullptr;
  OwnedString tinfo_text(mstid ? _tev_StringifyTinfo(tinfo, &err) : nullptr);
  if (!tinfo_text) {
    tev_DebugPrintf("tev_SBHOfObject:  out of memory\n");
    tev_FreeErrp(&err);
    return {};
  }
  return std::string("tev:") + sid.get() + "/" + ih.get() + ";" + mstid.get() + ";" + pinfo + "@" +
         tinfo_text.get();
}

// With a null type, interest_update uses the object's own class when the server has to be exited
// and entered again.
tev_Error very_interested_update(tev_Object object) {
  return update_very_interested(object, nullptr);
}

namespace {

bool differs_from_static_type(tev_Object object, tev_Class static_type) {
  // The subtype test leaves the locking to its caller; tev_otmu is held for this one question and
  // released on return.
  Locked held(tev_otmu);
  return !is_sub_object_type_unlocked(object->ob_class, static_type);
}

}  // namespace

// A null result has two meanings. With err set, the type could not be learned; with err clear, the
// object was refused, because the server is closing, a true server does not have it, or a
// singleton already exists.
tev_Object find_or_create_object(const char* ih, tev_Server server, tev_Class type,
                                 tev_Class static_type, const char* mstid, const char* sbh,
                                 tev_Error* err) {
  clear(err);
  tev_Object object = find_object_in_server(ih, server);
  if (!object) {
    // Only tev_FindOrCreateTrueObject makes objects in a true server, so an unknown handle is
    // refused here and not created.
    if (server->sr_true || server->sr_closing) {
      if (server->sr_closing)
        TEV_TRACE(OBJECT, "%s (ih %s) for closing server %s.\n",
                  "_tev_FindOrCreateObject:  refusing to create new surrogate", ih, server->sr_id);
      tev_ExitServer(server, static_type);
      return nullptr;
    }
    // While the real type is unknown the singleton test has to use the static one; it is made
    // again with the learned class further down.
    tev_Class made_as = type ? type : static_type;
    if (tev_Object single = existing_singleton(server, made_as)) {
      TEV_TRACE(OBJECT, "%s %s of type %s in server %s because %s %s.\n",
                "_tev_FindOrCreateObject:  won't create new singleton", ih, made_as->cl_uniqueId,
                server->sr_id, single->ob_ih, "already exists");
      tev_ExitServer(server, static_type);
      return nullptr;
    }
    if (!type) {
      // The object's own type is learned from its server, with the server exited for the call.
      tev_Object probe = new_object(ih, server, static_type, mstid, sbh);
      // The probe is in no table while the server is exited, so no other thread can find it, and
      // dropping it takes no more than free_object.
      tev_ExitServer(server, static_type);
      // Another ORB's object is asked is-a questions; it knows nothing of type strings.
      const bool foreign =
          std::strncmp(server->sr_id, "CORBA:", 6) == 0 && std::strcmp(ih, "$") == 0;
      tev_Class learned = foreign ? iiop_find_class_via_rpc(probe) : find_class_via_rpc(probe);
      if (!learned) {
        TEV_TRACE(OBJECT,
                  "_tev_FindOrCreateObject:  Couldn't determine type for object %p, given mstid "
                  "\"%s\".\n",
                  static_cast<void*>(probe), mstid ? mstid : "");
        free_object(probe);
        return raise(err, inv_objref::unresolvable);
      }
      probe->ob_class = learned;
      tev_EnterServer(server, static_type);
      // What was tested before the exit may no longer hold: the server may have begun to close,
      // another thread may have entered the same handle, or a singleton may have appeared. Each is
      // checked again before the probe goes into the tables.
      if (server->sr_closing || !server->sr_objs) {
        free_object(probe);
        tev_ExitServer(server, static_type);
        return nullptr;
      }
      auto raced = server->sr_objs->find(ih);
      // Another thread was first. Its object is used and the probe dropped, so that a handle has
      // one object in a server.
      if (raced != server->sr_objs->end()) {
        free_object(probe);
        object = raced->second;
      } else if (existing_singleton(server, learned)) {
        free_object(probe);
        tev_ExitServer(server, static_type);
        return nullptr;
      } else {
        object = probe;
        const bool added = server->sr_objs->emplace(object->ob_ih, object).second;
        _tev_Assert(added, "_tev_FindOrCreateObject: add to cache (2) failed");
        add_singleton(server, learned, object);
      }
    } else {
      object = new_object(ih, server, type, mstid, sbh);
      server->sr_objs->emplace(object->ob_ih, object);
      add_singleton(server, type, object);
    }
  }
  // An object without a type string takes the caller's. One that already has a different string
  // keeps it, and the difference is only traced.
  if (mstid && !object->ob_mstid) {
    object->ob_mstid = _tev_Strdup(mstid);
  } else if (mstid && std::strcmp(object->ob_mstid, mstid) != 0) {
    TEV_TRACE(OBJECT, "_tev_FindOrCreateObject: Existing object %s/%s has mstid %s, not %s.\n",
              server->sr_id, ih, object->ob_mstid, mstid);
  }
  if (differs_from_static_type(object, static_type))
    TEV_TRACE(OBJECT, "%s %s/%s has type %s:%s, not a subtype of %s:%s.\n",
              "_tev_FindOrCreateObject:  Existing object", server->sr_id, ih,
              object->ob_class->cl_name, object->ob_class->cl_uniqueId, static_type->cl_name,
              static_type->cl_uniqueId);
  return object;
}

void set_noter(Noter noter, tev_cardinal language) {
  _tev_Assert(noter != nullptr, "SetNoter: given NIL noter");
  _tev_Assert(language < registered_languages(), "SetNoter: unknown language specified");
  // tev_cmu covers both the test and the store, so the second of two callers for one language
  // meets the assertion. A noter that has been set cannot be replaced.
  Locked held(tev_cmu);
  _tev_Assert(noters[language] == nullptr, "SetNoter: already set");
  noters[language] = noter;
}

}  // namespace tevk

using namespace tevk;

extern "C" {

// Neither enters nor exits the server, unlike tev_FindOrCreateSurrogate, so the caller must
// already have it entered.
TEV_EXPORT tev_Object tev_FindOrCreateTrueObject(const char* ih, tev_Server server, tev_Class type,
                                                 void* language_object) {
  if (!server) return nullptr;
  _tev_Assert(ih != nullptr, "CreateTrueObject: ih==NIL");
  // A new object starts with no holds, so its language object is what keeps it at the first
  // update.
  _tev_Assert(language_object != nullptr, "CreateTrueObject: lspo==NIL");
  _tev_Assert(type != nullptr, "CreateTrueObject: class==NIL");
  if (server->sr_objs) {
    // Searched before the closing test, so a closing server still gives out an object that it has.
    // That object keeps its own language object; the one passed in is not stored.
    auto found = server->sr_objs->find(ih);
    if (found != server->sr_objs->end()) {
      if (found->second->ob_class == type) return found->second;
      TEV_TRACE(OBJECT, "FindOrCreateTrueObject: type of %s/%s is %s, not %s", server->sr_id, ih,
                found->second->ob_class->cl_name, type->cl_name);
      return nullptr;
    }
  }
  if (server->sr_closing || !server->sr_objs) {
    TEV_TRACE(OBJECT, "tev_CreateTrueObject: invoked on closing server %s.\n", server->sr_id);
    return nullptr;
  }
  if (tev_Object single = existing_singleton(server, type)) {
    TEV_TRACE(OBJECT, "%s %s %s of type %s in server %s because %s %s.\n",
              "tev_CreateTrueObject: can't create another", "singleton object", ih,
              type->cl_uniqueId, server->sr_id, single->ob_ih, "already exists");
    return nullptr;
  }
  tev_Object object = new_object(ih, server, type, type->cl_uniqueId, nullptr);
  // A true language of 10 or more falls back to slot 0, which keeps the store within ob_lsos.
  object->ob_lsos[server->sr_trueLang < TEV_LANGUAGE_SLOTS ? server->sr_trueLang : 0] =
      language_object;
  TEV_TRACE(OBJECT,
            "tev_FindOrCreateTrueObject (ih=\"%s\", server=\"%s\", class=\"%s\", lspo=%p) => %p\n",
            ih, server->sr_id, type->cl_name, language_object, static_cast<void*>(object));
  const bool added = server->sr_objs->emplace(object->ob_ih, object).second;
  _tev_Assert(added, "FindOrCreateTrueObject: AddToTable failed");
  add_singleton(server, type, object);
  // _tev_AddCollectible expects tev_gcmu to be held and it is not taken here, so the caller must
  // hold it for a collectible class.
  if (type->cl_collectible) _tev_AddCollectible(object);
  return object;
}

TEV_EXPORT tev_Object tev_FindOrCreateSurrogate(tev_Server server, const char* ih,
                                                tev_Class static_type, tev_Error* err) {
  if (!server || !ih || !static_type) {
    tev_FullCheckFailed(err, __FILE__, __LINE__);
    return nullptr;
  }
  // On success the server stays entered for static_type and the caller has to exit it; after a
  // null result it is already exited.
  tev_EnterServer(server, static_type);
  if (!server->sr_objs) {
    TEV_TRACE(OBJECT, "tev_FindOrCreateSurrogate:  %s (id=%s, true=%d).\n",
              "asked for object in closed server", server->sr_id, server->sr_true);
    tev_ExitServer(server, static_type);
    return raise(err, inv_objref::closed_server);
  }
  // The null type means that the class of a new surrogate is learned from its server.
  tev_Object object =
      find_or_create_object(ih, server, nullptr, static_type, nullptr, nullptr, err);
  TEV_TRACE(OBJECT, "tev_FindOrCreateSurrogate (server=\"%s\", ih=\"%s\", type=\"%s\") => %p\n",
            server->sr_id, ih, static_type->cl_name, static_cast<void*>(object));
  if (TEV_ERRNOK(*err))
    TEV_TRACE(OBJECT, "tev_FindOrCreateSurrogate:  Error <%s>\n",
              tev_GetErrorTypeDetails(err->type)->name);
  return object;
}

TEV_EXPORT tev_Object tev_ObjectOfSBH(const char* sbh, tev_Class static_type, tev_Error* err) {
  if (!sbh || !static_type) {
    tev_FullCheckFailed(err, __FILE__, __LINE__);
    return nullptr;
  }
  char *ih = nullptr, *sid = nullptr, *mstid = nullptr, *cinfo = nullptr;
  tev_cardinal length = 0;
  const bool parsed = tev_ParseSBH(sbh, &ih, &sid, &mstid, &cinfo, &length, err);
  // Taken over before the result is tested, so the strings are freed on every way out, a failed
  // parse included. cinfo gets no owner and is used only together with its length.
  OwnedString owned_ih(ih), owned_sid(sid), owned_mstid(mstid);
  if (!parsed || !ih || !sid || !cinfo) {
    TEV_TRACE(OBJECT, "tev_ObjectOfSBH: SBH parse of <%s> unsatisfactory.\n", sbh);
    return nullptr;
  }
  tev_Class type = nullptr;
  // A named type is first looked up and then learned by its id. If both fail, type stays null and
  // the class is asked of the object's server, just as for a handle that names no type.
  if (mstid && *mstid) {
    type = tev_FindClassFromID(mstid);
    if (!type) type = learned_class_of_id(mstid);
  } else if (mstid || std::strncmp(sbh, "IOR:", 4) == 0 || std::strncmp(sbh, "ior:", 4) == 0 ||
             std::strncmp(sbh, "iiop:", 5) == 0) {
    // A handle with an empty type, or an object reference of another system: the type is
    // learned from the object's server.
    TEV_TRACE(OBJECT, "tev_ObjectOfSBH:  no type info found in <%s>.  Using static type \"%s\".\n",
              sbh, static_type->cl_name);
  } else {
    // Only another system's references may come without any type.
    TEV_TRACE(OBJECT, "tev_ObjectOfSBH:  Error, no object type found in SBH <%s>.\n", sbh);
    clear(err);
    return nullptr;
  }
  tev_Server server = find_server(sid, true, cinfo, length, err);
  if (!server) return nullptr;
  tev_EnterServer(server, static_type);
  if (!server->sr_objs) {
    TEV_TRACE(OBJECT, "tev_ObjectOfSBH:  %s (id=%s, true=%d).\n",
              "asked for object in closed server", sid, server->sr_true);
    tev_ExitServer(server, static_type);
    return raise(err, inv_objref::closed_server);
  }
  TEV_TRACE(CONNECTION, "tev_ObjectOfSBH:  Server for id %s, ci %*.*s is %p.\n", sid,
            static_cast<int>(length), static_cast<int>(length), cinfo, static_cast<void*>(server));
  // An empty type string is passed as null, so that it is not recorded as the object's own.
  tev_Object object = find_or_create_object(ih, server, type, static_type,
                                            mstid && *mstid ? mstid : nullptr, sbh, err);
  if (!object && TEV_ERRNOK(*err))
    TEV_TRACE(OBJECT, "tev_ObjectOfSBH:  Can't create object <%s> on server <%s>.\n", ih, sid);
  return object;
}

// The handle is formed once and kept in ob_sbh. The returned text belongs to the object and must
// not be used after the object is destroyed.
TEV_EXPORT const char* tev_SBHOfObject(tev_Object object) {
  if (!object) return nullptr;
  if (object->ob_sbh) return object->ob_sbh;
  const std::string handle = formed_sbh(object);
  if (handle.empty()) return nullptr;
  object->ob_sbh = _tev_Strdup(handle.c_str());
  if (!object->ob_sbh) tev_DebugPrintf("tev_SBHOfObject:  out of memory\n");
  return object->ob_sbh;
}

TEV_EXPORT const char* tev_MstidOfObject(tev_Object object) {
  if (!object) return nullptr;
  if (!object->ob_mstid) object->ob_mstid = object->ob_class->cl_uniqueId;
  return object->ob_mstid;
}

TEV_EXPORT tev_Class tev_ClassOfObject(tev_Object object) {
  return object ? object->ob_class : nullptr;
}

TEV_EXPORT tev_Server tev_ServerOfObject(tev_Object object) {
  return object ? object->ob_server : nullptr;
}

TEV_EXPORT const char* tev_IhOfObject(tev_Object object) {
  return object ? object->ob_ih : nullptr;
}

TEV_EXPORT tev_boolean tev_TrueInstanceP(tev_Object object) {
  return object && object->ob_server->sr_true;
}

TEV_EXPORT void* tev_GetLanguageSpecificObject(tev_Object object, tev_cardinal language) {
  if (!object) return nullptr;
  _tev_Assert(language < registered_languages(),
              "tev_GetLanguageSpecificObject: unknown language specified");
  return object->ob_lsos[language];
}

TEV_EXPORT void tev_SetLSO(tev_Object object, tev_Class type, void* language_object,
                           tev_cardinal language) {
  _tev_Assert(language < registered_languages(), "tev_SetLSO: unknown language passed");
  object->ob_lsos[language] = language_object;
  TEV_TRACE(OBJECT, "tev_SetLSO (obj=%p \"%s\", lso=%p, lang=%s)\n", static_cast<void*>(object),
            object->ob_ih, language_object, language_name(language));
  // Setting a null language object may take away the last thing that kept the object, and the
  // update then destroys it. For that reason the trace stands before this call, and the object is
  // not touched after a success.
  tev_Error err = interest_update(object, type);
  if (!TEV_ERRNOK(err)) return;
  // A registration that failed leaves the surrogate unregistered and kept; the next update of
  // the object tries again. It is no reason to end the program.
  if (err.type == tev_ErrorType_GcRegFailed) {
    TEV_TRACE(GC, "tev_SetLSO:  GC registration of %s/%s failed: %s\n", object->ob_server->sr_id,
              object->ob_ih, err.members.GcRegFailed.what ? err.members.GcRegFailed.what : "");
    tev_FreeErrp(&err);
    return;
  }
  TEV_MUST_BE_SUCCESS(err);
}

TEV_EXPORT void tev_RegisterLanguageSpecificObject(tev_Object object, void* language_object,
                                                   tev_cardinal language) {
  tev_SetLSO(object, object->ob_class, language_object, language);
}

// Changes the count alone: no noter is called and nothing is destroyed until an update runs. With
// ob_holds at 7, a delta of -1 gives two holds with the flag kept, which is 5.
TEV_EXPORT void tev_DHolds(tev_Object object, tev_integer delta) {
  // Added up in signed 64 bits, so two holds less three is -1 and meets the assertion; unsigned it
  // would wrap to a huge count.
  const int64_t holds = static_cast<int64_t>(holds_of(object)) + delta;
  _tev_Assert(holds >= 0, "holds on object goes negative");
  object->ob_holds = (static_cast<tev_cardinal>(holds) << 1) | (object->ob_holds & 1);
}

// Unlike tev_DHolds this acts on the new count, so dropping the last hold can destroy the object
// before the call returns. The server must be entered for the object's own class.
TEV_EXPORT tev_Error tev_DeltaHolds(tev_Object object, tev_integer delta) {
  tev_DHolds(object, delta);
  return update_very_interested(object, object->ob_class);
}

TEV_EXPORT void tev_SetNoter(void (*noter)(tev_Object object, int very_interested),
                             tev_cardinal language) {
  set_noter(noter, language);
}

}  // extern "C"
