// The object-reference slots of the HTTP record. A call's target (the discriminator) is written
// as the request line's target, with the server's identifier in a header for tunnelled calls,
// and read back as the server and instance that the request names; any other reference travels
// as a text line.

#include "http.hh"

#include <cstring>
#include <string>

#include "connection.hh"
#include "locks.hh"
#include "object.hh"
#include "owned.hh"
#include "raise.hh"
#include "server.hh"
#include "servers.hh"
#include "types.hh"

namespace tevk::http::flow {
namespace {

void exit_server_of(tev_Object object) {
  if (object) tev_ExitServer(object->ob_server, object->ob_class);
}

// What the request line names: the path, or through a proxy the whole address.
std::string request_target(tev_Object object) {
  if (!proxy_set()) return object->ob_ih;
  if (object->ob_sbh && std::strncmp(object->ob_sbh, "http://", 7) == 0) return object->ob_sbh;
  return url_of(object->ob_server->sr_id, object->ob_ih);
}

void input_discriminator(tev_Call call, tev_Object* object, tev_Class static_type, tev_Error* err) {
  char* text = nullptr;
  tev_cardinal length = 0;
  shared_input_string(call, &text, &length, 0xFFFF, err);
  OwnedString sid(text);
  if (TEV_ERRNOK(*err)) return;
  text = nullptr;
  shared_input_string(call, &text, &length, 0xFFFF, err);
  OwnedString ih(text);
  if (TEV_ERRNOK(*err)) return;
  tev_Server server = call->ca_connection->co_server;
  if (std::strcmp(sid.get(), server->sr_id) != 0) {
    raise(err, marshal::wrong_server);
    return;
  }
  tev_EnterServer(server, static_type);
  if (!server->sr_objs) {
    tev_ExitServer(server, static_type);
    raise(err, inv_objref::closed_server);
    return;
  }
  tev_Object found = find_object_in_server(ih.get(), server);
  if (!found) {
    tev_ExitServer(server, static_type);
    raise(err, inv_objref::no_such_instance);
    return;
  }
  bool subtype = false;
  {
    Locked held(tev_otmu);
    subtype = is_sub_object_type_unlocked(found->ob_class, static_type);
  }
  if (!subtype) {
    tev_ExitServer(server, static_type);
    raise(err, inv_objref::wrong_type);
    return;
  }
  *object = found;
}

}  // namespace

void output_object_id(tev_Call call, tev_Object object, tev_boolean discriminator,
                      tev_Class static_type, tev_Error* err) {
  CallData& d = *data_of(call);
  clear(err);
  if (!discriminator && text_state(d.state)) {
    text_output_object(call, object, static_type, err);
    return;
  }
  const bool plain = d.state == plain_object;
  if (!discriminator || (!plain && d.state != tunnel_object)) {
    exit_server_of(object);
    unexpected_state(call, err);
    return;
  }
  if (!object) {
    raise(err, codes::no_object);
    return;
  }
  const std::string target = plain ? request_target(object) : std::string(object->ob_ih);
  const std::string server_id = object->ob_server->sr_id;
  exit_server_of(object);
  if (refuse_line_breaks(target, err) || refuse_line_breaks(server_id, err)) return;
  if (plain) {
    if (write(call, target, err)) d.state = plain_request_record;
    return;
  }
  const std::string text = target + version_line + "TEV_ServerID" + ": " + server_id + "\r\n\r\n";
  if (write(call, text, err)) d.state = tunnel_arguments;
}

void input_object_id(tev_Call call, tev_Object* object, tev_boolean discriminator,
                     tev_Class static_type, tev_Error* err) {
  CallData& d = *data_of(call);
  clear(err);
  *object = nullptr;
  if (!call->ca_connection || !static_type) {
    raise(err, bad_param::no_connection_or_limit);
    return;
  }
  if (discriminator && (d.state == serve_plain_server_id || d.state == serve_tunnel_server_id))
    input_discriminator(call, object, static_type, err);
  else if (!discriminator && text_state(d.state))
    text_input_object(call, object, static_type, err);
  else
    unexpected_state(call, err);
}

}  // namespace tevk::http::flow
