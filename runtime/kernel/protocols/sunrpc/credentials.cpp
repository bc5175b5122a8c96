// Sun RPC credentials: AUTH_NULL, AUTH_UNIX (received only) and the flavor that carries any
// registered identity type in its pickled form.

#include "credentials.hh"

#include <cstring>
#include <vector>

#include "owned.hh"
#include "platform_process.h"
#include "raise.hh"
#include "trace.hh"
#include "xdr.hh"

namespace tevk::sunrpc {
namespace {

// Puts a caller's identity into an outgoing request and turns the credentials of a received one
// into an identity on the call. For output, an identity chosen from the passport is pickled and
// written, with two empty flavors as the fallback. For input, the flavor word decides whether an
// identity is built or the body is skipped, and the verifier is then dropped. Everything goes
// straight through the call's transport, so fields must be handled in exact wire order, and
// failures travel in err.
enum : tev_cardinal { auth_null = 0, auth_unix = 1, auth_identity = 300002 };

constexpr tev_cardinal machine_name_limit = 255;
constexpr tev_cardinal identity_limit = 65535;

using S = ValueSlots<Xdr>;

bool put_word(tev_Call call, tev_cardinal word, tev_Error* err) {
  return wire::put_number<Xdr>(call->ca_transport, word, err);
}

bool get_word(tev_Call call, tev_cardinal* word, tev_Error* err) {
  return wire::get_number<Xdr>(call->ca_transport, word, err);
}

tev_IdentityInfo preferred_identity(tev_Call call) {
  // A call without a passport has no identity to prefer: the environment is not searched.
  if (!call->ca_caller) return nullptr;
  const char* name = plat::environment("TEV_SUNRPC_PREFERRED_IDENTITY");
  if (!name) return nullptr;
  tev_Error ignored = TEV_INIT_NO_ERR;
  tev_IdentityType type = tev_FindIdentityTypeByName(name, &ignored);
  // A type that cannot pickle is passed over here, since write_identity sends nothing but pickled
  // forms. The type that read_unix_identity produces is one of these.
  if (!type || !type->it_pickle) return nullptr;
  return tev_FindIdentity(call->ca_caller, type);
}

// False means that nothing was written, so output_credentials can still send the empty flavors
// instead. Once the first word is attempted the result is true even on failure, with the outcome
// left in err: a fallback at that point would put zeros behind a half-written body.
bool write_identity(tev_Call call, tev_IdentityInfo identity, tev_Error* err) {
  tev_Error pickle_err = TEV_INIT_NO_ERR;
  tev_byte* pickle = nullptr;
  tev_cardinal length = 0;
  if (!tev_PickleIdentity(identity, &pickle, &length, &pickle_err)) {
    tev_FreeErrp(&pickle_err);  // a failed pickle sends no identity
    return false;
  }
  Owned<tev_byte> owned(pickle);
  const char* name = identity->ii_type->it_name;
  const auto name_length = static_cast<tev_cardinal>(std::strlen(name));
  // The 8 covers the two 4-byte counts in front of the name and the pickle. A name of 5 bytes and
  // a pickle of 10 give 8 + 12 + 8 = 28. The sum is kept in 64 bits, and the limits tested next
  // make its narrowing to one word lossless.
  const uint64_t body = wire::padded<Xdr>(name_length) + wire::padded<Xdr>(length) + 8;
  if (name_length > identity_limit || length > identity_limit) return false;
  if (!put_word(call, auth_identity, err) || !put_word(call, static_cast<tev_cardinal>(body), err))
    return true;
  S::output_counted<char>(call, name, name_length, identity_limit, err);
  if (TEV_ERRNOK(*err)) return true;
  S::output_counted<tev_byte>(call, pickle, length, identity_limit, err);
  if (TEV_ERRNOK(*err)) return true;
  // The verifier that must follow the credentials is empty: flavor 0, length 0.
  put_word(call, auth_null, err) && put_word(call, 0, err);
  return true;
}

// AUTH_UNIX: stamp, machine name, uid, gid and the gids, kept as one block of the identity's
// data. The gids are read one by one, so a count from the peer allocates nothing ahead of them.
tev_IdentityInfo read_unix_identity(tev_Call call, tev_Error* err) {
  tev_cardinal body_length = 0, stamp = 0, uid = 0, gid = 0, count = 0;
  if (!get_word(call, &body_length, err) || !get_word(call, &stamp, err)) return nullptr;
  char* machine = nullptr;
  tev_cardinal machine_length = 0;
  S::input_string(call, &machine, &machine_length, machine_name_limit, err);
  // Ownership is taken before err is tested, so that each return below releases the string.
  OwnedString owned_machine(machine);
  if (TEV_ERRNOK(*err)) return nullptr;
  if (!get_word(call, &uid, err) || !get_word(call, &gid, err) || !get_word(call, &count, err))
    return nullptr;
  std::vector<tev_shortcardinal> gids;
  for (tev_cardinal i = 0; i < count; ++i) {
    tev_cardinal g = 0;
    if (!get_word(call, &g, err)) return nullptr;
    gids.push_back(static_cast<tev_shortcardinal>(g));
  }
  // This record only borrows the machine name and the gids. The duplicate call below copies both
  // into one block, which is what lets the locals go away on return.
  tev_SunRPCUnixCredentials received = {static_cast<tev_shortcardinal>(uid),
                                        static_cast<tev_shortcardinal>(gid), machine,
                                        static_cast<tev_shortcardinal>(gids.size()), gids.data()};
  TEV_TRACE(AUTHENTICATION, "Sun RPC UNIX auth:  [%ld, %ld] on \"%s\", %ld groups\n",
            static_cast<long>(received.uid), static_cast<long>(received.gid), machine,
            static_cast<long>(received.gid_count));
  void* data = tev_SunRPCAuthUnixIdentity_s.it_duplicateData(&received, err);
  if (!data) return nullptr;
  auto identity = allocate_zeroed<tev_IdentityInfo_s>(err);
  // The block came from tev_MallocE in the type's duplicate function and has no owner yet, so it
  // is freed by hand here.
  if (!identity) {
    tev_free(data);
    return nullptr;
  }
  *identity = {&tev_SunRPCAuthUnixIdentity_s, true, data};
  return identity.release();
}

// Follows the order in which write_identity writes after the flavor: body length, type name,
// pickle. The two inner counts, not the body length, delimit the fields.
tev_IdentityInfo read_pickled_identity(tev_Call call, tev_Error* err) {
  tev_cardinal body_length = 0;
  if (!get_word(call, &body_length, err)) return nullptr;
  char* name = nullptr;
  tev_cardinal name_length = 0;
  S::input_string(call, &name, &name_length, identity_limit, err);
  OwnedString owned_name(name);
  if (TEV_ERRNOK(*err)) return nullptr;
  tev_byte* pickle = nullptr;
  tev_cardinal length = 0;
  S::input_bytes(call, &pickle, &length, identity_limit, err);
  Owned<tev_byte> owned_pickle(pickle);
  if (TEV_ERRNOK(*err)) return nullptr;
  TEV_TRACE(SUNRPC, "_sunrpc_InterpretRequest:  identity of type \"%s\" encountered.\n", name);
  tev_IdentityType type = tev_FindIdentityTypeByName(name, err);
  if (!type) {
    TEV_TRACE(SUNRPC,
              "_sunrpc_InterpretRequest:  identity type \"%s\" unknown in this address space.\n",
              name);
    return nullptr;
  }
  tev_IdentityInfo identity = tev_UnpickleIdentity(type, pickle, length, err);
  if (identity) identity->ii_owned = true;
  return identity;
}

// The passport is created when the first identity needs it. If that fails, the data is freed
// before the record, because it_freeData reaches the data through the record.
bool add_to_caller(tev_Call call, tev_IdentityInfo identity, tev_Error* err) {
  if (!call->ca_caller) {
    call->ca_caller = tev_CreatePassport(nullptr, err);
    if (!call->ca_caller) {
      tev_Error ignored = TEV_INIT_NO_ERR;
      identity->ii_type->it_freeData(identity, &ignored);
      tev_free(identity);
      return false;
    }
  }
  return tev_AddIdentity(call->ca_caller, identity, err);
}

bool drop_verifier(tev_Call call, tev_Error* err) {
  tev_cardinal flavor = 0;
  return get_word(call, &flavor, err) && drop_counted_body(call, err);
}

}  // namespace

bool drop_counted_body(tev_Call call, tev_Error* err) {
  tev_byte* body = nullptr;
  tev_cardinal length = 0;
  S::input_bytes(call, &body, &length, 0, err);
  tev_free(body);
  return !TEV_ERRNOK(*err);
}

bool output_credentials(tev_Call call, tev_Error* err) {
  // A true result from write_identity says only that writing began, so success is read from err.
  if (tev_IdentityInfo identity = preferred_identity(call))
    if (write_identity(call, identity, err)) return !TEV_ERRNOK(*err);
  // No credentials and no verifier: flavor and length 0 for each.
  return wire::put_zeros(call->ca_transport, 16, err);
}

bool input_credentials(tev_Call call, tev_Error* err) {
  tev_cardinal flavor = 0;
  if (!get_word(call, &flavor, err)) return false;
  if (flavor == auth_unix || flavor == auth_identity) {
    tev_IdentityInfo identity =
        flavor == auth_unix ? read_unix_identity(call, err) : read_pickled_identity(call, err);
    // The error decides, not the pointer: a null identity with no error lets the request go on
    // without one.
    if (TEV_ERRNOK(*err)) return false;
    if (identity && !add_to_caller(call, identity, err)) return false;
    return drop_verifier(call, err);
  }
  // For other flavors the body is read just to bring the transport to the verifier, and the
  // request proceeds without an identity.
  tev_byte* body = nullptr;
  tev_cardinal length = 0;
  S::input_bytes(call, &body, &length, 0, err);
  Owned<tev_byte> owned_body(body);
  if (TEV_ERRNOK(*err)) return false;
  if (flavor != auth_null)
    TEV_TRACE(SUNRPC, "%s %lu%s %p, credSize is %lu, verfBuf is %p, verfSize is %lu\n",
              "_sunrpc_InterpretRequest:  (call SN", static_cast<unsigned long>(call->ca_SN),
              ") credBuf is", static_cast<void*>(body), static_cast<unsigned long>(length),
              static_cast<void*>(nullptr), 0ul);
  return drop_verifier(call, err);
}

}  // namespace tevk::sunrpc
