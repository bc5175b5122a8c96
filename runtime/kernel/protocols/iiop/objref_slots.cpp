// The object-reference slots of the IIOP record. For the call's target (the discriminator) they
// carry the object key, the operation and the principal of the request header; for any other
// reference, an IOR without its byte-order octet.

#include <cstring>
#include <string>
#include <utility>

#include "connection.hh"
#include "gc.hh"
#include "giop.hh"
#include "iiop_minors.hh"
#include "ior.hh"
#include "object.hh"
#include "raise.hh"
#include "server.hh"
#include "servers.hh"
#include "trace.hh"

namespace tevk::iiop {
namespace {

tev_IIOPPacket packet_of(tev_Call call) {
  return static_cast<tev_IIOPPacket>(call->ca_prdata);
}

bool nil_allowed(tev_Class static_type) {
  return static_type && (static_type->cl_flags & TEV_CLASS_OPTIONAL) != 0;
}

bool collectible_true(tev_Object object) {
  return object && object->ob_server->sr_true && object->ob_class->cl_collectible;
}

// A reference to a collectible object going out keeps the object for its timeout. Sizing runs
// under the server's mutex alone, which may not take tev_gcmu, so only writing restarts the
// object's window; the reference leaves no earlier than that.
void note_remote_use(tev_Object object) {
  if (collectible_true(object)) object->ob_lastRemote = tev_CoarseTime_Now();
}

tev_cardinal size_of_object_id(tev_Call call, tev_Object object, tev_boolean discriminator,
                               tev_Class static_type, tev_Error* err) {
  if (!call->ca_connection) return raise(err, internal_nothing_to_write), 0;
  tev_IIOPPacket p = packet_of(call);
  tev_cardinal size = 0;
  if (discriminator) {
    // A foreign object's key is decoded once, into the block that writing the request then
    // uses; one of ours is laid out in the packet's room, or written from its parts when long.
    cdr::drop_object_key(p);
    OwnKey own;
    if (object && own_key_parts(object, &own)) {
      p->pk_objKeyLen = own_key_length(own);
      if (p->pk_objKeyLen <= sizeof p->pk_keyRoom) {
        lay_out_own_key(own, p->pk_keyRoom);
        p->pk_objKey = p->pk_keyRoom;
      }
    } else if (!object || !allocate_foreign_key(object, &p->pk_objKey, &p->pk_objKeyLen, err)) {
      if (!TEV_ERRNOK(*err)) raise(err, internal_nothing_to_write);
      return 0;
    }
    const OperationName operation(call->ca_method->me_name);
    if (p->pk_objKeyLen > encapsulated_limit || operation.text().size() >= encapsulated_limit)
      return raise(err, iiop::imp_limit_over_max_string_size), 0;
    p->pk_position = request_fixed_size;
    size = cdr::size_counted(p, p->pk_objKeyLen, 0, err);
    size += cdr::size_counted(p, static_cast<tev_cardinal>(operation.text().size()) + 1, 0, err);
    size += cdr::size_counted(p, 0, 0, err);
  } else {
    if (!object && !nil_allowed(static_type)) return raise(err, inv_objref_nil_not_optional), 0;
    tev_IOR ior = cached_or_built_ior(object, err);
    if (!ior) return 0;
    size = size_of_ior_body(p, ior);
    clear(err);
  }
  note_remote_use(object);
  TEV_TRACE(IIOP, "_IIOP_SizeOfObjectID (%p, %p, %s, %s) => %lu\n", static_cast<void*>(call),
            static_cast<void*>(object), discriminator ? "is disc" : "not disc",
            static_type ? static_type->cl_name : "", static_cast<unsigned long>(size));
  return size;
}

void output_object_id(tev_Call call, tev_Object object, tev_boolean discriminator,
                      tev_Class static_type, tev_Error* err) {
  tev_IIOPPacket p = packet_of(call);
  auto exit_server = [&] {
    if (object) tev_ExitServer(object->ob_server, object->ob_class);
  };
  if (discriminator) {
    // The key that sizing kept goes out as it stands. Without one, one of our objects' keys
    // goes out from its parts, which stay valid while the server is entered, and a foreign
    // one's is made now, for a request not sized.
    const cdr::KeyInUse kept(p);
    OwnKey own;
    const bool own_key = !p->pk_objKey && object && own_key_parts(object, &own);
    if (!own_key && !p->pk_objKey && object)
      allocate_foreign_key(object, &p->pk_objKey, &p->pk_objKeyLen, err);
    const bool have_key = own_key || p->pk_objKey;
    const bool key_written =
        have_key && (own_key ? put_own_key(p, own, err)
                             : cdr::put_bytes(p, p->pk_objKey, p->pk_objKeyLen, err));
    gc::reference_went_out(object);
    exit_server();
    if (!have_key) {
      if (!TEV_ERRNOK(*err)) raise(err, internal_nothing_to_write);
      return;
    }
    const OperationName operation(call->ca_method->me_name);
    if (key_written && cdr::put_string(p, operation.text().data(),
                                       static_cast<tev_cardinal>(operation.text().size()), err))
      cdr::put_bytes(p, nullptr, 0, err);
    return;
  }
  if (!object && !nil_allowed(static_type)) {
    raise(err, inv_objref_nil_not_optional);
    return;
  }
  tev_IOR ior = cached_or_built_ior(object, err);
  gc::reference_went_out(object);
  // The cache keeps the IOR valid only while the server's mutex is held, so it is written first.
  const bool written = ior && write_ior_body(p, ior, err);
  exit_server();
  if (ior && !written && !TEV_ERRNOK(*err)) raise(err, internal_nothing_to_write);
}

// The call's target: one of our objects in the server of the connection, of the type that the
// request's key named.
tev_Object target_of_key(tev_Call call, tev_Class static_type, tev_Error* err) {
  tev_IIOPPacket p = packet_of(call);
  const cdr::KeyInUse key(p);
  OwnKey own;
  tev_Server server = call->ca_connection ? call->ca_connection->co_server : nullptr;
  if (!split_own_key(p->pk_objKey, p->pk_objKeyLen, &own) || !server) {
    TEV_TRACE(IIOP, "_IIOP_InputObjectID:  incoming oid not an TEV object-key");
    return raise(err, marshal_foreign_key);
  }
  // Each part ends at a NUL inside the key, which lives until this returns.
  const char* sid = own.sid.data();
  const char* ih = own.ih.data();
  tev_EnterServer(server, static_type);
  auto refuse = [&](MinorCode code) {
    tev_ExitServer(server, static_type);
    return raise(err, code);
  };
  if (std::strcmp(sid, server->sr_id) != 0) {
    TEV_TRACE(IIOP, "%s %s is for wrong server (not %s).\n",
              "_IIOP_InputObjectID:  incoming oid sid", sid, server->sr_id);
    return refuse(marshal_foreign_key);
  }
  if (!server->sr_objs) {
    TEV_TRACE(IIOP, "%s %s is in closed server %s.\n", "_IIOP_InputObjectID:  instance", ih, sid);
    return refuse(inv_objref::closed_server);
  }
  tev_Object object = find_object_in_server(ih, server);
  if (!object) {
    TEV_TRACE(IIOP, "%s %s not found in server %s.\n", "_IIOP_InputObjectID:  instance", ih, sid);
    return refuse(inv_objref_unknown_instance);
  }
  // The key names the type, but the object under its ih may be of another.
  if (!tev_IsSubObjectType(object->ob_class, static_type)) {
    TEV_TRACE(IIOP, "%s %s in server %s is of type %s, not %s.\n", "_IIOP_InputObjectID:  instance",
              ih, sid, object->ob_class->cl_name, static_type->cl_name);
    return refuse(inv_objref_wrong_type);
  }
  clear(err);
  return object;
}

void input_object_id(tev_Call call, tev_Object* out, tev_boolean discriminator,
                     tev_Class static_type, tev_Error* err) {
  *out = nullptr;
  if (!static_type) {
    if (tracing(debug_bit::OBJECT | debug_bit::INCOMING))
      trace("_IIOP_InputObjectID(disc=%ld, static_type=NIL)\n", static_cast<long>(discriminator));
    raise(err, bad_param_nil_text_or_type);
    return;
  }
  if (discriminator) {
    *out = target_of_key(call, static_type, err);
    return;
  }
  OwnedIor ior = read_ior_body(packet_of(call), err);
  if (!ior) return;
  tev_Object object = nullptr;
  if (ior->ior_profileCount > 0) {
    object = object_of_ior(ior.get(), static_type, err);
    if (!object && TEV_ERRNOK(*err)) {
      TEV_TRACE(IIOP, "_IIOP_InputObjectID:  error:  No object for IOR.\n");
      return;
    }
    // Passing the object on reuses the IOR just read rather than building one.
    if (object) cache_ior(object, std::move(ior));
  }
  if (!object && !nil_allowed(static_type)) {
    TEV_TRACE(IIOP, "_IIOP_InputObjectID:  bad NIL obj.\n");
    raise(err, inv_objref_nil_not_optional);
    return;
  }
  *out = object;
}

}  // namespace

void fill_object_slots(tev_Protocol p) {
  p->pr_size_of_object_id = size_of_object_id;
  p->pr_output_object_id = output_object_id;
  p->pr_input_object_id = input_object_id;
}

}  // namespace tevk::iiop
