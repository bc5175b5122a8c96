// Identity types, identities and the passports that carry them.

#include <cstring>
#include <utility>
#include <vector>

#include "owned.hh"
#include "passports.hh"
#include "raise.hh"
#include "trace.hh"

// Carries a caller's identities in passports and keeps the table of identity types whose functions
// print, copy, free and pickle them. A passport is a list of identity records; ii_owned tells
// whether the passport frees a record, and the record's type frees the data behind it. For a
// served call, add_connection_identity fills the call's passport, and retire_caller_passport
// empties it and parks it for the thread's next call. The type table fills from the front and
// entries are never removed, so a search may stop at the first empty slot.
struct _tev_Passport_s {
  std::vector<tev_IdentityInfo> identities;
};

namespace tevk {
namespace {

constexpr int identity_type_slots = 10;

// Three slots are taken from the start, which leaves seven of the ten for
// tev_RegisterIdentityType.
tev_IdentityType identity_types[identity_type_slots] = {
    &tev_NoIdentity_s, &tev_ConnectionIdentity_s, &tev_SunRPCAuthUnixIdentity_s};

// Writes only the terminator, so one byte is enough; without it the result is 1, the size needed.
tev_cardinal no_identity_string_form(tev_IdentityInfo, char* buffer, tev_cardinal length,
                                     tev_Error* err) {
  if (length < 1) {
    raise(err, bad_param::buffer_too_short);
    return 1;
  }
  buffer[0] = '\0';
  clear(err);
  return 0;
}

// it_freeData is called without a null test, so a type that has nothing to free still needs a
// function.
void free_nothing(tev_IdentityInfo, tev_Error* err) {
  clear(err);
}

tev_cardinal connection_string_form(tev_IdentityInfo identity, char* buffer, tev_cardinal length,
                                    tev_Error* err) {
  const char* peer = static_cast<const char*>(identity->ii_info);
  if (!peer) peer = "";
  const auto size = static_cast<tev_cardinal>(std::strlen(peer));
  // The terminator counts: a peer of 9 characters needs a length of 10. A shorter buffer is left
  // untouched and 10 is returned with the error, while success returns 9.
  if (length < size + 1) {
    raise(err, bad_param::buffer_too_short);
    return size + 1;
  }
  std::memcpy(buffer, peer, size + 1);
  clear(err);
  return size;
}

void* connection_duplicate(void* data, tev_Error* err) {
  // A null peer is copied as an empty string, which connection_string_form prints in the same way.
  OwnedString copy = dup_string(static_cast<const char*>(data ? data : ""), err);
  return copy.release();
}

// Frees the data but not the record, which may be on the heap, as in free_identities, or on the
// stack, as in tev_CopyIdentity.
void connection_free(tev_IdentityInfo identity, tev_Error* err) {
  tev_free(identity->ii_info);
  identity->ii_info = nullptr;
  clear(err);
}

// A served call's passport, kept by its thread for the next request: most requests carry only
// the connection's identity, and their passport and its storage are then made once a thread.
struct SparePassport {
  tev_Passport passport = nullptr;
  SparePassport() = default;
  SparePassport(const SparePassport&) = delete;
  SparePassport& operator=(const SparePassport&) = delete;
  ~SparePassport() { delete passport; }  // it holds no identity
};
thread_local SparePassport spare;

// Frees the identities that the passport owns, and forgets the rest.
void free_identities(tev_Passport passport, tev_Error* err) {
  for (tev_IdentityInfo identity : passport->identities) {
    // An identity that is not owned is only dropped from the list, but its record is read here and
    // so must still exist at this point.
    if (!identity->ii_owned) continue;
    identity->ii_type->it_freeData(identity, err);
    tev_free(identity);
  }
  // Clearing keeps the vector's storage, so a parked passport can be filled again without
  // allocating.
  passport->identities.clear();
}

}  // namespace

void add_connection_identity(tev_Call call, tev_Passport connection_passport, tev_Error* err) {
  tev_Passport passport = call->ca_caller;
  // The exchange empties the thread's slot, so one spare cannot end up on two calls at once.
  if (!passport) passport = std::exchange(spare.passport, nullptr);
  if (!passport) {
    passport = tev_CreatePassport(nullptr, err);
    if (!passport) return;
  }
  // Without a connection identity the call still gets a passport, possibly an empty one.
  if (connection_passport)
    if (tev_IdentityInfo identity =
            tev_FindIdentity(connection_passport, &tev_ConnectionIdentity_s))
      passport->identities.push_back(identity);
  call->ca_caller = passport;
  clear(err);
}

// Takes the passport over. The caller must not use it again, since it is either deleted or waiting
// for the next call on this thread.
void retire_caller_passport(tev_Passport passport, tev_Error* err) {
  clear(err);
  free_identities(passport, err);
  SparePassport& kept = spare;  // the thread's, looked up once
  if (!kept.passport)
    kept.passport = passport;
  else
    delete passport;
}

}  // namespace tevk

using namespace tevk;

extern "C" {

// The two null entries at the end mean that this type can be neither pickled nor unpickled. It has
// no duplicate function either, so tev_CopyIdentity gives its copies null data.
TEV_EXPORT _tev_IdentityType_s tev_NoIdentity_s = {
    "NoIdentity", no_identity_string_form, nullptr, free_nothing, nullptr, nullptr};

TEV_EXPORT _tev_IdentityType_s tev_ConnectionIdentity_s = {"ConnectionIdentity",
                                                           connection_string_form,
                                                           connection_duplicate,
                                                           connection_free,
                                                           nullptr,
                                                           nullptr};

TEV_EXPORT tev_boolean tev_RegisterIdentityType(tev_IdentityType type, tev_Error* err) {
  // One pass is enough to find a duplicate name and a free place, because there are no gaps before
  // the first empty slot. The type is stored by address and must stay alive from then on.
  for (auto& slot : identity_types) {
    if (slot && std::strcmp(slot->it_name, type->it_name) == 0) {
      TEV_TRACE(AUTHENTICATION,
                "tev_RegisterIdentityType:  identity type \"%s\" already registered.\n",
                type->it_name);
      return raise(err, bad_param::identity_type_registered);
    }
    if (!slot) {
      slot = type;
      TEV_TRACE(AUTHENTICATION, "tev_RegisterIdentityType:  registered identity type \"%s\".\n",
                type->it_name);
      clear(err);
      return true;
    }
  }
  TEV_TRACE(AUTHENTICATION,
            "tev_RegisterIdentityType:  too many identity types, registration of \"%s\" failed.  "
            "Max is %d.\n",
            type->it_name, identity_type_slots);
  return raise(err, imp_limit::identity_types_full);
}

TEV_EXPORT tev_IdentityType tev_FindIdentityTypeByName(const char* name, tev_Error* err) {
  clear(err);
  for (tev_IdentityType slot : identity_types) {
    if (!slot) break;
    if (std::strcmp(slot->it_name, name) == 0) return slot;
  }
  return nullptr;
}

TEV_EXPORT tev_Passport tev_CreatePassport(tev_IdentityInfo identity, tev_Error* err) {
  auto* passport = new (std::nothrow) _tev_Passport_s;
  if (!passport) return raise(err, no_memory::passport);
  // The first two identities then need no further allocation.
  passport->identities.reserve(2);
  if (identity) passport->identities.push_back(identity);
  clear(err);
  return passport;
}

TEV_EXPORT tev_boolean tev_AddIdentity(tev_Passport passport, tev_IdentityInfo identity,
                                       tev_Error* err) {
  passport->identities.push_back(identity);
  clear(err);
  return true;
}

TEV_EXPORT tev_IdentityInfo tev_FindIdentity(tev_Passport passport, tev_IdentityType type) {
  if (!passport) return nullptr;
  // Types are compared by address, and the identity added first wins.
  for (tev_IdentityInfo identity : passport->identities)
    if (identity->ii_type == type) return identity;
  return nullptr;
}

TEV_EXPORT tev_IdentityInfo tev_CopyIdentity(tev_IdentityInfo identity, tev_Error* err) {
  clear(err);
  void* data = identity->ii_type->it_duplicateData
                   ? identity->ii_type->it_duplicateData(identity->ii_info, err)
                   : nullptr;
  if (TEV_ERRNOK(*err)) return nullptr;
  auto copy = allocate_zeroed<tev_IdentityInfo_s>(err);
  if (!copy) {
    // The duplicated data has no record yet and it_freeData takes one, so a record on the stack
    // carries it. Any error from freeing goes into ignored, and err still reports the failed
    // allocation.
    tev_IdentityInfo_s doomed = {identity->ii_type, true, data};
    tev_Error ignored = TEV_INIT_NO_ERR;
    identity->ii_type->it_freeData(&doomed, &ignored);
    return nullptr;
  }
  *copy = {identity->ii_type, false, data};
  return copy.release();
}

TEV_EXPORT tev_boolean tev_PickleIdentity(tev_IdentityInfo identity, tev_byte** bytes,
                                          tev_cardinal* length, tev_Error* err) {
  clear(err);
  // False with err clear means that the type cannot be pickled; false with err set means that the
  // pickling failed.
  if (!identity->ii_type->it_pickle) return false;
  *length = identity->ii_type->it_pickle(identity, bytes, err);
  return !TEV_ERRNOK(*err);
}

TEV_EXPORT tev_IdentityInfo tev_UnpickleIdentity(tev_IdentityType type, const tev_byte* bytes,
                                                 tev_cardinal length, tev_Error* err) {
  clear(err);
  if (!type->it_unpickle) return nullptr;
  return type->it_unpickle(bytes, length, err);
}

TEV_EXPORT tev_boolean tev_DestroyPassport(tev_Passport passport, tev_Error* err) {
  clear(err);
  if (!passport) return true;
  // The passport is deleted even when freeing an identity reports an error; the result is then
  // false, but the passport is gone all the same.
  free_identities(passport, err);
  delete passport;
  return !TEV_ERRNOK(*err);
}

}  // extern "C"
