// Object references on the wire, in the form that the binary protocols without one of their own
// share: with the discriminator the server's hash and the instance handle, else the object's
// string binding handle ("" for NIL).

#include "object_ids.hh"

#include <cstring>

#include "connection.hh"
#include "gc.hh"
#include "locks.hh"
#include "object.hh"
#include "objects.hh"
#include "owned.hh"
#include "raise.hh"
#include "server.hh"
#include "servers.hh"
#include "trace.hh"
#include "transport_io.hh"
#include "types.hh"

namespace tevk {
namespace {

constexpr tev_cardinal text_limit = 0xFFFF;

bool optional_type(tev_Class type) {
  return type && (type->cl_flags & TEV_CLASS_OPTIONAL) != 0;
}

// The text that stands for the object; NULL with the error when there is none.
const char* text_of(tev_Object object, bool discriminator, tev_Class static_type, tev_Error* err) {
  if (discriminator) {
    if (!object) return raise(err, bad_param::no_connection_or_limit);
    return object->ob_ih;
  }
  if (!object) {
    if (optional_type(static_type)) return "";
    return raise(err, bad_param::no_connection_or_limit);
  }
  const char* sbh = tev_SBHOfObject(object);
  if (!sbh) return raise(err, bad_param::no_binding_handle);
  return sbh;
}

bool subtype(tev_Class type, tev_Class of) {
  Locked held(tev_otmu);
  return is_sub_object_type_unlocked(type, of);
}

void input_discriminated(TextInput input, tev_Call call, tev_Object* object, tev_Class static_type,
                         tev_Error* err) {
  tev_Protocol p = call->ca_connection->co_protocol;
  tev_cardinal hash = 0;
  p->pr_input_cardinal(call, &hash, err);
  if (TEV_ERRNOK(*err)) return;
  if (tracing(debug_bit::INCOMING | debug_bit::OBJECT))
    trace("tev_InputObjectID:  server id hash is %lx\n", static_cast<unsigned long>(hash));
  // With a reader into a room, a handle of the usual short length is read here, so that the
  // request allocates nothing for its target.
  char room[128];
  char* ih = nullptr;
  tev_cardinal length = 0;
  if (input)
    input(call, room, sizeof room, &ih, &length, text_limit, err);
  else
    p->pr_input_string(call, &ih, &length, text_limit, err);
  const OwnedString owned(ih == room ? nullptr : ih);
  if (TEV_ERRNOK(*err)) return;
  TEV_TRACE(INCOMING, "tev_InputObjectID:  instance handle/sbh is <%s>\n", ih);
  tev_Server server = call->ca_server;
  tev_EnterServer(server, static_type);
  if (hash != server->sr_crc32) {
    TEV_TRACE(INCOMING, "%s %lx is for wrong server (not expected %lx, for <%s>).\n",
              "tev_InputObjectID:  incoming sid hash", static_cast<unsigned long>(hash),
              static_cast<unsigned long>(server->sr_crc32), server->sr_id);
    tev_ExitServer(server, static_type);
    raise(err, marshal::wrong_server);
    return;
  }
  if (!server->sr_objs) {
    TEV_TRACE(INCOMING, "%s %s is in closed server <%s>.\n", "tev_InputObjectID:  instance", ih,
              server->sr_id);
    tev_ExitServer(server, static_type);
    raise(err, inv_objref::closed_server);
    return;
  }
  tev_Object found = find_object_in_server(ih, server);
  if (!found) {
    TEV_TRACE(INCOMING, "%s %s not found in server <%s>.\n", "tev_InputObjectID:  instance", ih,
              server->sr_id);
    tev_ExitServer(server, static_type);
    raise(err, inv_objref::no_such_instance);
    return;
  }
  if (!subtype(found->ob_class, static_type)) {
    TEV_TRACE(INCOMING, "%s %s/%s has type %s (%s), not a subtype of %s (%s).\n",
              "_tev_InputObjectID: Existing object", server->sr_id, ih, found->ob_class->cl_name,
              found->ob_class->cl_uniqueId, static_type->cl_name, static_type->cl_uniqueId);
    tev_ExitServer(server, static_type);
    raise(err, inv_objref::wrong_type);
    return;
  }
  *object = found;
}

void input_by_handle(tev_Call call, tev_Object* object, tev_Class static_type, tev_Error* err) {
  char* text = nullptr;
  tev_cardinal length = 0;
  call->ca_connection->co_protocol->pr_input_string(call, &text, &length, text_limit, err);
  OwnedString owned(text);
  if (TEV_ERRNOK(*err)) return;
  TEV_TRACE(INCOMING, "tev_InputObjectID:  instance handle/sbh is <%s>\n", text);
  if (length == 0) {
    if (optional_type(static_type)) return;
    TEV_TRACE(INCOMING, "tev_InputObjectID:  bad NIL obj.\n");
    tev_ErrorMembers members{};
    members.NoObjectForSBH.text = owned.release();
    raise(err, tev_ErrorType_NoObjectForSBH, members);
    return;
  }
  *object = tev_ObjectOfSBH(text, static_type, err);
  if (*object) return;
  TEV_TRACE(INCOMING, "tev_InputObjectID:  error:  No object for SBH <%s>.\n", text);
  // A reference that names nothing here is no NIL: the call cannot go on with it.
  if (!TEV_ERRNOK(*err)) raise(err, inv_objref::unresolvable);
}

}  // namespace

void generic_output_object_id(tev_Call call, tev_Object object, tev_boolean discriminator,
                              tev_Class static_type, tev_Error* err) {
  clear(err);
  const char* text = text_of(object, discriminator, static_type, err);
  // The text is the object's: it is copied before the server is left, on the stack when short.
  char local[128];
  OwnedString long_copy;
  const char* copy = nullptr;
  const size_t length = text ? std::strlen(text) : 0;
  if (text && length < sizeof local) {
    copy = static_cast<const char*>(std::memcpy(local, text, length + 1));
  } else if (text) {
    long_copy = dup_string(text, err);
    copy = long_copy.get();
  }
  const tev_cardinal hash = object ? object->ob_server->sr_crc32 : 0;
  gc::reference_went_out(object);
  if (object) tev_ExitServer(object->ob_server, object->ob_class);
  if (!copy) return;
  tev_Protocol p = call->ca_connection->co_protocol;
  if (discriminator) {
    p->pr_output_cardinal(call, hash, err);
    if (TEV_ERRNOK(*err)) return;
  }
  p->pr_output_string(call, copy, static_cast<tev_cardinal>(length), text_limit, err);
  // The transport may keep a long text by reference until the message ends, after the copy.
  if (long_copy && !TEV_ERRNOK(*err)) send_borrowed_output(call->ca_transport, err);
}

void generic_input_object_id(tev_Call call, tev_Object* object, tev_boolean discriminator,
                             tev_Class static_type, tev_Error* err) {
  input_object_id_through(nullptr, call, object, discriminator, static_type, err);
}

void input_object_id_through(TextInput input, tev_Call call, tev_Object* object,
                             tev_boolean discriminator, tev_Class static_type, tev_Error* err) {
  clear(err);
  *object = nullptr;
  if (!static_type) {
    raise(err, bad_param::no_connection_or_limit);
    return;
  }
  if (discriminator)
    input_discriminated(input, call, object, static_type, err);
  else
    input_by_handle(call, object, static_type, err);
}

tev_cardinal generic_size_of_object_id(tev_Call call, tev_Object object, tev_boolean discriminator,
                                       tev_Class static_type, tev_Error* err) {
  clear(err);
  const char* text = object ? text_of(object, discriminator, static_type, err) : "";
  if (!text) {
    tev_FreeErrp(err);
    return raise(err, internal::no_transport), 0;
  }
  tev_Protocol p = call->ca_connection->co_protocol;
  const auto length = static_cast<tev_cardinal>(std::strlen(text));
  tev_cardinal size = p->pr_size_of_string(call, text, length, text_limit, err);
  if (discriminator) size += p->pr_size_of_cardinal(call, 0, err);
  return size;
}

}  // namespace tevk

using namespace tevk;

extern "C" {

TEV_EXPORT void tev_OutputObjectID(tev_Call call, tev_Object object, tev_boolean discriminator,
                                   tev_Class static_type, tev_Error* err) {
  if (!call || !call->ca_connection) {
    if (object) tev_ExitServer(object->ob_server, object->ob_class);
    raise(err, bad_param::no_connection_or_limit);
    return;
  }
  call->ca_connection->co_protocol->pr_output_object_id(call, object, discriminator, static_type,
                                                        err);
}

TEV_EXPORT void tev_InputObjectID(tev_Call call, tev_Object* object, tev_boolean discriminator,
                                  tev_Class static_type, tev_Error* err) {
  *object = nullptr;
  if (!call || !call->ca_connection) {
    raise(err, bad_param::no_connection_or_limit);
    return;
  }
  call->ca_connection->co_protocol->pr_input_object_id(call, object, discriminator, static_type,
                                                       err);
}

TEV_EXPORT tev_cardinal tev_SizeOfObjectID(tev_Call call, tev_Object object,
                                           tev_boolean discriminator, tev_Class static_type,
                                           tev_Error* err) {
  if (!call || !call->ca_connection) return raise(err, bad_param::no_connection_or_limit), 0;
  clear(err);
  tev_Protocol p = call->ca_connection->co_protocol;
  if (!p->pr_sizing_required) return 0;
  const tev_cardinal size = p->pr_size_of_object_id(call, object, discriminator, static_type, err);
  return TEV_ERRNOK(*err) ? 0 : size;
}

}  // extern "C"
