// The server's side of the HTTP message flow: finding a request's object and method, and the
// status lines of replies and of the exceptions sent in their place.

#include "http.hh"

#include <cstdio>
#include <cstring>

#include "connection.hh"
#include "object.hh"
#include "raise.hh"
#include "server.hh"
#include "servers.hh"
#include "trace.hh"

namespace tevk::http::flow {
namespace {

// Depth-first search by exact name: a type's own methods come before those of its supertypes, and
// supertypes are tried in their declared order, so the first match wins. found_in becomes the type
// that declares the method, not the one the search began with, and is left alone when nothing
// matches. A null type gives null.
tev_Method method_in_type(tev_Class type, const char* name, tev_Class* found_in) {
  if (!type) return nullptr;
  for (tev_cardinal i = 0; i < type->cl_methodCount; ++i) {
    tev_Method m = &type->cl_methods[i];
    if (m->me_name && std::strcmp(m->me_name, name) == 0) {
      *found_in = type;
      return m;
    }
  }
  for (tev_cardinal i = 0; i < type->cl_sclsCount; ++i)
    if (tev_Method m =
            method_in_type(type->cl_sclses ? type->cl_sclses[i] : nullptr, name, found_in))
      return m;
  return nullptr;
}

}  // namespace

// Turns the path and method name that read_header stored into the call's ca_method and
// ca_introType. These are set only once every check has passed. The state moves earlier, before
// the object is looked up, so a refusal below leaves the call in the server id state;
// begin_exception goes by mode and can still answer.
tev_boolean interpret_request(tev_Call call, tev_Error* err) {
  CallData& d = *data_of(call);
  tev_Server server = call->ca_server;
  clear(err);
  if (d.state == serve_plain_interpret) {
    d.state = serve_plain_server_id;
  } else if (d.state == serve_tunnel_interpret) {
    // A tunnelled request names the server it wants, and a mismatch is refused before the state
    // moves. A plain one names none, so there is nothing to compare.
    if (d.server_id != server->sr_id) return raise(err, marshal::wrong_server);
    d.state = serve_tunnel_server_id;
  } else {
    return unexpected_state(call, err), false;
  }
  tev_Class type = nullptr;
  {
    // The lookup and the read of ob_class both happen inside the server's lock. Only the class is
    // carried out of the block; the object is not used after tev_ExitServer.
    tev_EnterServer(server, tev_rootClass);
    tev_Object object = server->sr_objs ? find_object_in_server(d.path.c_str(), server) : nullptr;
    if (object) type = object->ob_class;
    tev_ExitServer(server, tev_rootClass);
  }
  if (!type) {
    TEV_TRACE(INCOMING, "_http_InterpretRequest:  no object <%s> in server <%s>\n", d.path.c_str(),
              server->sr_id);
    return raise(err, codes::no_object);
  }
  // A request without a server id is an ordinary HTTP request: it reaches only a resource's
  // GET, HEAD or POST, whose arguments are the request itself.
  if (d.mode == server_plain && (!plain_method_name(d.method.c_str()) || !is_resource(type))) {
    TEV_TRACE(INCOMING, "_http_InterpretRequest:  plain %s of <%s> refused\n", d.method.c_str(),
              d.path.c_str());
    return raise(err, codes::no_object);
  }
  tev_Class found_in = nullptr;
  tev_Method method = nullptr;
  // For tunnelled calls the root class comes first, so its methods win over one of the same name
  // in the object's type. Plain requests search the object's type directly.
  if (d.mode == server_tunnelled)
    method = method_in_type(tev_rootClass, d.method.c_str(), &found_in);
  if (!method) method = method_in_type(type, d.method.c_str(), &found_in);
  if (!method) return raise(err, codes::no_object);
  // The introducing type is where the method was found, which may be a supertype of the object's
  // own class.
  call->ca_introType = found_in;
  call->ca_method = method;
  return true;
}

tev_boolean request_read(tev_Call call, tev_Error* err) {
  CallData& d = *data_of(call);
  clear(err);
  if (d.state == serve_plain_request_read) {
    d.state = serve_plain_begin_reply;
  } else if (d.state == serve_tunnel_arguments) {
    d.state = serve_tunnel_begin_reply;
  } else {
    return unexpected_state(call, err), false;
  }
  // prefinish_call keeps a tunnelled connection open only with this flag set, since otherwise
  // argument lines could still be waiting on it.
  d.request_read = true;
  return true;
}

tev_boolean begin_reply(tev_Call call, tev_boolean, tev_cardinal, tev_Error* err) {
  CallData& d = *data_of(call);
  clear(err);
  // Nothing is written yet for a plain reply: its status line depends on the status value, which
  // output_enum receives later.
  if (d.state == serve_plain_begin_reply) {
    d.state = serve_plain_reply_record;
    return true;
  }
  if (d.state != serve_tunnel_begin_reply) return unexpected_state(call, err), false;
  // The second line end closes an empty header list, so the result values follow at once as text
  // lines.
  if (!write(call, "HTTP/1.0 200 OK\r\n\r\n", err)) return false;
  d.state = serve_tunnel_results;
  return true;
}

// Flushes what the value slots wrote: a plain reply goes from state 413 to 414, a tunnelled one
// from 505 to 506.
tev_boolean finish_reply(tev_Call call, tev_Error* err) {
  return finish_message(call, serve_plain_finish_reply, serve_plain_done, serve_tunnel_results,
                        serve_tunnel_done, err);
}

tev_boolean begin_exception(tev_Call call, tev_cardinal exception_index, tev_ProtocolException pe,
                            tev_cardinal, tev_Error* err) {
  CallData& d = *data_of(call);
  char line[96];
  // The choice rests on the mode, not the state, because an exception can take the reply's place
  // at several points of a request. The longest line takes 56 characters with a 20-digit number,
  // well within the buffer.
  switch (d.mode) {
    case server_plain:
      std::snprintf(line, sizeof line, "HTTP/%d.%d %hd %s\r\n", 1, 0, static_cast<short>(500),
                    "Internal Server Error");
      d.state = serve_plain_exception;
      break;
    case server_unread:
      // A request that could not be read is no call of ours: the client hears why.
      std::snprintf(line, sizeof line, "HTTP/%d.%d %hd %s\r\n", 1, 0, static_cast<short>(400),
                    "Bad Request");
      d.state = serve_plain_exception;
      break;
    case server_tunnelled:
      // The reason says which kind of number the status field holds, and interpret_reply decodes
      // it the same way. With exception_index 2 the line is "HTTP/1.0 2 Non_Protocol_Exception";
      // with index 0 the number is that of pe. The empty line is sent here because the exception's
      // values may follow as text.
      std::snprintf(line, sizeof line, "HTTP/%d.%d %lu %s\r\n\r\n", 1, 0,
                    static_cast<unsigned long>(exception_index ? exception_index : pe),
                    exception_index ? "Non_Protocol_Exception" : "Protocol_Exception");
      d.state = serve_tunnel_exception;
      break;
    default:
      return unexpected_state(call, err), false;
  }
  return write(call, line, err);
}

// A plain exception still needs the empty line that ends its header list, as begin_exception wrote
// only the status line. A tunnelled one already has it and is just flushed. In both cases the
// state moves to done only after the bytes have left.
tev_boolean finish_exception(tev_Call call, tev_Error* err) {
  CallData& d = *data_of(call);
  if (d.state == serve_plain_exception) {
    if (!write(call, "\r\n", err) || !flush(call, err)) return false;
    d.state = serve_plain_done;
    return true;
  }
  if (d.state != serve_tunnel_exception) return unexpected_state(call, err), false;
  if (!flush(call, err)) return false;
  d.state = serve_tunnel_done;
  return true;
}

}  // namespace tevk::http::flow
