// The identity that AUTH_UNIX credentials of a received Sun RPC request give its caller.

#include <cstdio>
#include <cstring>

#include "owned.hh"
#include "raise.hh"
#include "tevkern_objects.h"

namespace tevk {
namespace {

// Supplies the identity type for UNIX credentials: a text form, a deep copy and a release
// function, gathered in one exported record. Data enters through the copy function, which packs
// everything into a single block, and that is why a single free suffices later.
tev_cardinal unix_string_form(tev_IdentityInfo identity, char* buffer, tev_cardinal length,
                              tev_Error* err) {
  const auto* credentials = static_cast<const tev_SunRPCUnixCredentials*>(identity->ii_info);
  const char* machine = credentials->machine_name ? credentials->machine_name : "";
  // The 15 is 14 fixed-width characters plus the terminator. For uid 100, gid 20 and machine
  // "host" the text "[00100,00020]@host" has 18 characters and needs 19 bytes. A short buffer gets
  // this size back along with the error; success returns the length without the terminator.
  const auto needed = static_cast<tev_cardinal>(std::strlen(machine) + 15);
  if (length < needed) {
    raise(err, bad_param::buffer_too_short);
    return needed;
  }
  const int written =
      std::snprintf(buffer, length, "[%.5u,%.5u]@%s", credentials->uid, credentials->gid, machine);
  clear(err);
  return static_cast<tev_cardinal>(written);
}

// One block: the record, then the gids, then the machine name.
void* unix_duplicate(void* data, tev_Error* err) {
  const auto* from = static_cast<const tev_SunRPCUnixCredentials*>(data);
  const char* machine = from->machine_name ? from->machine_name : "";
  const size_t gids_size = from->gid_count * sizeof(tev_shortcardinal);
  const size_t size = sizeof(tev_SunRPCUnixCredentials) + gids_size + std::strlen(machine) + 1;
  auto* block = static_cast<char*>(tev_MallocE(size, err));
  if (!block) return nullptr;
  auto* copy = reinterpret_cast<tev_SunRPCUnixCredentials*>(block);
  copy->uid = from->uid;
  copy->gid = from->gid;
  copy->gid_count = from->gid_count;
  // The gids start right behind the record, whose alignment suits them; the name goes last because
  // characters need none.
  copy->gids = reinterpret_cast<tev_shortcardinal*>(copy + 1);
  // With no gids the source pointer may be null, so the copy is skipped.
  if (gids_size) std::memcpy(copy->gids, from->gids, gids_size);
  copy->machine_name = reinterpret_cast<char*>(copy->gids) + gids_size;
  std::strcpy(copy->machine_name, machine);
  return copy;
}

// Frees the data block only; the identity record stays with the caller.
void unix_free(tev_IdentityInfo identity, tev_Error* err) {
  tev_free(identity->ii_info);
  identity->ii_info = nullptr;
  clear(err);
}

}  // namespace
}  // namespace tevk

extern "C" {

// With no pickle function, this type cannot be chosen by preferred_identity for sending.
TEV_EXPORT _tev_IdentityType_s tev_SunRPCAuthUnixIdentity_s = {"SunRPCAuthUnixIdentity",
                                                               tevk::unix_string_form,
                                                               tevk::unix_duplicate,
                                                               tevk::unix_free,
                                                               nullptr,
                                                               nullptr};

}  // extern "C"
