// IORs of our objects: built from an object's binding handle, kept per object, written into
// messages and as "IOR:" text.

#include "ior.hh"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "binding_handles.hh"
#include "encapsulation.hh"
#include "iiop_minors.hh"
#include "object.hh"
#include "objects.hh"
#include "raise.hh"
#include "server.hh"
#include "tevkern_iiop.h"
#include "trace.hh"

namespace tevk::iiop {
namespace {

// The head of every profile body we write: little-endian, IIOP 1.0.
bool put_profile_head(tev_IIOPPacket p, tev_Error* err) {
  static constexpr tev_byte head[] = {1, 1, 0};
  return cdr::put_opaque(p, head, sizeof head, err);
}

bool add_profile(std::vector<tev_TaggedProfile>* profiles, tev_cardinal tag, Encapsulation* body,
                 tev_Error* err) {
  tev_TaggedProfile profile{tag, 0, nullptr};
  if (!body->finish(&profile.tp_data, &profile.tp_length, err)) return false;
  profiles->push_back(profile);
  return true;
}

// The IIOP profile of an object whose contact info speaks IIOP over TCP.
bool add_iiop_profile(tev_Object object, std::string_view cinfo,
                      std::vector<tev_TaggedProfile>* profiles, tev_Error* err) {
  char* pinfo_text = nullptr;
  tev_TransportInfo tinfo = nullptr;
  if (!_tev_ParseCinfo(cinfo.data(), static_cast<tev_cardinal>(cinfo.size()), &pinfo_text, &tinfo,
                       err))
    return false;
  OwnedString pinfo(pinfo_text);
  Owned<char*> owned_tinfo(tinfo);
  // A foreign object of a later IIOP minor version is still reached by a 1.0 profile.
  unsigned major = 0, minor = 0;
  char tail = 0;
  if (std::sscanf(pinfo.get(), "iiop_%u_%u_1%c", &major, &minor, &tail) != 2 || major != 1 ||
      (minor != 0 && std::strcmp(object->ob_ih, "$") != 0))
    return raise(err, inv_objref_not_iiop_pinfo);
  size_t last = 0;
  while (tinfo[last + 1]) ++last;
  char host[1024];
  unsigned long port = 0;
  if (std::sscanf(tinfo[last], "tcp_%1023[^_]_%lu", host, &port) != 2)
    return raise(err, inv_objref_no_tcp_element);
  std::string key;
  if (!object_key_of(object, &key, err)) return false;

  Encapsulation body(err);
  tev_IIOPPacket p = body.packet();
  if (!p) return false;
  const bool written =
      put_profile_head(p, err) &&
      cdr::put_string(p, host, static_cast<tev_cardinal>(std::strlen(host)), err) &&
      cdr::put<uint16_t>(p, static_cast<uint16_t>(port), err) &&
      cdr::put_bytes(p, reinterpret_cast<const tev_byte*>(key.data()),
                     static_cast<tev_cardinal>(key.size()), err);
  return written && add_profile(profiles, tag_internet_iop, &body, err);
}

struct CacheEntry {
  tev_Server server;
  tev_Class type;
  std::string ih;
  std::string sbh;
  OwnedIor ior;
};

// The cache is shared by every server, so it has a lock of its own, taken last and never held
// across anything else. An entry is used only while the object is what it was when the IOR was
// built: same server, class, ih and binding handle (which changes with its contact info).
struct Cache {
  std::mutex mutex;
  std::unordered_map<tev_Object, CacheEntry> entries;
};

Cache& cache() {
  static auto* shared = new Cache;  // lives to the end of the process
  return *shared;
}

bool still_valid(const CacheEntry& entry, tev_Object object) {
  const char* sbh = tev_SBHOfObject(object);
  return entry.server == object->ob_server && entry.type == object->ob_class &&
         entry.ih == object->ob_ih && sbh && entry.sbh == sbh;
}

// The valid entry's IOR, removing a stale one. Holds the cache's lock.
tev_IOR lookup_locked(Cache& c, tev_Object object) {
  auto found = c.entries.find(object);
  if (found == c.entries.end()) return nullptr;
  if (still_valid(found->second, object)) return found->second.ior.get();
  c.entries.erase(found);
  return nullptr;
}

}  // namespace

void free_ior(tev_IOR ior) {
  if (!ior || ior == nil_ior()) return;
  for (tev_cardinal i = 0; i < ior->ior_profileCount; ++i) tev_free(ior->ior_profiles[i].tp_data);
  tev_free(ior->ior_profiles);
  tev_free(ior->ior_typeId);
  tev_free(ior);
}

tev_IOR nil_ior() {
  static char empty[] = "";
  static tev_IOR_s nil{empty, 0, nullptr};
  return &nil;
}

OwnedIor build_ior(tev_Object object, tev_Error* err) {
  // An object made from an IOR or a URL keeps that text as its handle; our profile and the
  // contact info need its "tev:" form.
  const char* kept = tev_SBHOfObject(object);
  const std::string formed = kept && std::strncmp(kept, "tev:", 4) != 0 ? formed_sbh(object) : "";
  const char* sbh = formed.empty() ? kept : formed.c_str();
  if (!sbh || !object->ob_class) return raise(err, internal_nothing_to_write), nullptr;
  char* cinfo = nullptr;
  tev_cardinal cinfo_length = 0;
  if (!parse_tev_sbh(sbh, nullptr, nullptr, nullptr, &cinfo, &cinfo_length, err)) return nullptr;

  std::vector<tev_TaggedProfile> profiles;
  auto free_profiles = [&] {
    for (auto& profile : profiles) tev_free(profile.tp_data);
  };
  if (std::strcmp(object->ob_ih, "$") != 0) {
    Encapsulation body(err);
    tev_IIOPPacket p = body.packet();
    const bool made = p && put_profile_head(p, err) &&
                      cdr::put_string(p, sbh, static_cast<tev_cardinal>(std::strlen(sbh)), err) &&
                      add_profile(&profiles, tag_tev_iop, &body, err);
    if (!made) return free_profiles(), nullptr;
  }
  const std::string_view contact(cinfo, cinfo_length);
  if (contact.substr(0, 5) == "iiop_" && !add_iiop_profile(object, contact, &profiles, err)) {
    // Only contact info that names IIOP 1.0, or a foreign object's IIOP, carries a profile.
    if (contact.substr(0, sizeof iiop_pinfo - 1) == iiop_pinfo ||
        std::strcmp(object->ob_ih, "$") == 0)
      return free_profiles(), nullptr;
    clear(err);
  }

  Owned<tev_IOR_s> ior = allocate_zeroed<tev_IOR_s>(err);
  OwnedString type_id = ior ? dup_string(object->ob_class->cl_uniqueId, err) : nullptr;
  auto* array = type_id && !profiles.empty()
                    ? static_cast<tev_TaggedProfile*>(
                          tev_MallocE(profiles.size() * sizeof(tev_TaggedProfile), err))
                    : nullptr;
  if (!type_id || (!profiles.empty() && !array)) return free_profiles(), nullptr;
  if (array) std::memcpy(array, profiles.data(), profiles.size() * sizeof(tev_TaggedProfile));
  ior->ior_typeId = type_id.release();
  ior->ior_profileCount = static_cast<tev_cardinal>(profiles.size());
  ior->ior_profiles = array;
  clear(err);
  return OwnedIor(ior.release());
}

tev_IOR cached_or_built_ior(tev_Object object, tev_Error* err) {
  clear(err);
  if (!object) return nil_ior();
  {
    Cache& c = cache();
    std::lock_guard lock(c.mutex);
    if (tev_IOR ior = lookup_locked(c, object)) return ior;
  }
  OwnedIor built = build_ior(object, err);
  if (!built) return nullptr;
  tev_IOR ior = cache_ior(object, std::move(built));
  if (!ior) raise(err, internal_nothing_to_write);
  return ior;
}

tev_IOR cache_ior(tev_Object object, OwnedIor ior) {
  const char* sbh = tev_SBHOfObject(object);
  Cache& c = cache();
  std::lock_guard lock(c.mutex);
  if (tev_IOR kept = lookup_locked(c, object)) return kept;
  if (!sbh) return nullptr;
  CacheEntry& entry = c.entries[object] =
      CacheEntry{object->ob_server, object->ob_class, object->ob_ih, sbh, std::move(ior)};
  return entry.ior.get();
}

void forget_ior(tev_Object object) {
  Cache& c = cache();
  std::lock_guard lock(c.mutex);
  c.entries.erase(object);
}

size_t cached_ior_count() {
  Cache& c = cache();
  std::lock_guard lock(c.mutex);
  return c.entries.size();
}

bool write_ior_body(tev_IIOPPacket p, tev_IOR ior, tev_Error* err) {
  if (!cdr::put_string(p, ior->ior_typeId, static_cast<tev_cardinal>(std::strlen(ior->ior_typeId)),
                       err) ||
      !cdr::put<uint32_t>(p, ior->ior_profileCount, err))
    return false;
  for (tev_cardinal i = 0; i < ior->ior_profileCount; ++i) {
    const tev_TaggedProfile& profile = ior->ior_profiles[i];
    if (!cdr::put<uint32_t>(p, profile.tp_tag, err) ||
        !cdr::put_bytes(p, profile.tp_data, profile.tp_length, err))
      return false;
  }
  return true;
}

tev_cardinal size_of_ior_body(tev_IIOPPacket p, tev_IOR ior) {
  tev_cardinal size = cdr::size_fixed(p, 4, 4) + cdr::size_fixed(p, 0, 1);
  const auto id_length = static_cast<tev_cardinal>(std::strlen(ior->ior_typeId)) + 1;
  p->pk_position += id_length;
  size += id_length + cdr::size_fixed(p, 4, 4);
  for (tev_cardinal i = 0; i < ior->ior_profileCount; ++i) {
    size += cdr::size_fixed(p, 4, 4) + cdr::size_fixed(p, 4, 4) + ior->ior_profiles[i].tp_length;
    p->pk_position += ior->ior_profiles[i].tp_length;
  }
  return size;
}

OwnedIor read_ior_body(tev_IIOPPacket p, tev_Error* err) {
  Owned<tev_IOR_s> ior = allocate_zeroed<tev_IOR_s>(err);
  if (!ior) return nullptr;
  OwnedIor result(ior.release());
  tev_cardinal length = 0, count = 0;
  if (!cdr::get_string(p, &result->ior_typeId, &length, encapsulated_limit, err) ||
      !cdr::get<uint32_t>(p, &count, err))
    return nullptr;
  // Each profile takes at least 8 octets, so a count that the rest cannot hold is refused now.
  if (p->pk_inputEnd && uint64_t{count} * 8 > p->pk_inputEnd - p->pk_position)
    return raise(err, marshal_past_message_end), nullptr;
  if (count == 0) return result;
  // The count is the peer's word until the profiles come, so the table grows as they arrive.
  tev_cardinal room = 0;
  for (tev_cardinal i = 0; i < count; ++i) {
    if (i == room) {
      room = std::min(count, std::max<tev_cardinal>(4, room * 2));
      auto* grown = static_cast<tev_TaggedProfile*>(tev_full_ReallocE(
          result->ior_profiles, size_t{room} * sizeof(tev_TaggedProfile), err, __FILE__, __LINE__));
      if (!grown) return nullptr;
      result->ior_profiles = grown;
    }
    tev_TaggedProfile profile{0, 0, nullptr};
    if (!cdr::get<uint32_t>(p, &profile.tp_tag, err) ||
        !cdr::get_bytes(p, &profile.tp_data, &profile.tp_length, encapsulated_limit, err)) {
      TEV_TRACE(IIOP, "_tev_IIOP_ParseIOR:  Error reading profile %lu\n",
                static_cast<unsigned long>(i));
      return nullptr;
    }
    result->ior_profiles[i] = profile;
    result->ior_profileCount = i + 1;
  }
  return result;
}

}  // namespace tevk::iiop

using namespace tevk;
using namespace tevk::iiop;

TEV_EXPORT char* tev_IOROfObject(tev_Object object, tev_Error* err) {
  if (!object) {
    clear(err);
    return tev_StrdupE("", err);
  }
  tev_IOR ior = cached_or_built_ior(object, err);
  if (!ior) return nullptr;
  Encapsulation encapsulation(err);
  tev_IIOPPacket p = encapsulation.packet();
  tev_byte* bytes = nullptr;
  tev_cardinal length = 0;
  if (!p || !cdr::put<uint8_t>(p, 1, err) || !write_ior_body(p, ior, err) ||
      !encapsulation.finish(&bytes, &length, err))
    return nullptr;
  Owned<tev_byte> owned(bytes);
  const size_t size = 4 + 2 * size_t{length} + 1;
  auto* text = static_cast<char*>(tev_MallocE(size, err));
  if (!text) return nullptr;
  static constexpr char digits[] = "0123456789ABCDEF";
  std::memcpy(text, "IOR:", 4);
  for (tev_cardinal i = 0; i < length; ++i) {
    text[4 + 2 * i] = digits[bytes[i] >> 4];
    text[5 + 2 * i] = digits[bytes[i] & 15];
  }
  text[size - 1] = 0;
  return text;
}
