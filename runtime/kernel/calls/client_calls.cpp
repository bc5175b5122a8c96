// The call record and client calls: choosing or opening a connection within the descriptor
// budget, numbering the call, sending the request, and ending calls of both sides.

#include "calls.hh"

#include <cstring>

#include "connections.hh"
#include "locks.hh"
#include "mainloop.hh"
#include "marshal.hh"
#include "port.hh"
#include "raise.hh"
#include "server.hh"
#include "text.hh"
#include "trace.hh"
#include "transport_io.hh"

namespace tevk {
namespace {

constexpr tev_cardinal last_serial_number = 0xFFFFFF;
constexpr tev_cardinal first_internal_method = 0xFF80;

const char* error_name(const tev_Error* err) {
  return tev_GetErrorTypeDetails(err->type)->name;
}

// Where new connections of a server go: a true server's local port, or a surrogate's contact.
struct Contact {
  tev_TransportInfo tinfo;
  const char* pinfo;
  tev_Protocol protocol;
  tev_TransportCreator creator;
};

bool contact_of(tev_Server server, Contact* contact, tev_Error* err) {
  if (server->sr_true) {
    tev_Port local = server->sr_localPort;
    if (!local || local->po_closed) return raise(err, inv_objref::no_local_port);
    *contact = {local->po_tinfo, local->po_pinfo, local->po_protocol, local->po_tcr};
    return true;
  }
  // An in-memory contact names a server of another address space, which no call can reach.
  if (_tev_StrNCaseCmp(server->sr_tinfo[0], "inmem", 5) == 0)
    return raise(err, inv_objref::transport_failed);
  *contact = {server->sr_tinfo, server->sr_pinfo, server->sr_protocol, server->sr_tcr};
  return true;
}

tev_Connection free_outgoing_connection(tev_Server server) {
  for (tev_Connection c = server->sr_conns.first; c; c = c->co_links[0].next)
    if (!c->co_callHolder) return c;
  return nullptr;
}

// Opens a new outgoing connection. Entered and left holding tev_cmu only.
tev_Connection open_connection(tev_Call call, tev_Server server, const Contact& contact,
                               tev_integer cost, tev_Passport passport, tev_Error* err) {
  adjust_fds_taken(cost);
  tev_Transport transport = nullptr;
  tev_integer fds = 0;
  {
    Unlocked unlocked(tev_cmu);
    transport = contact.creator->tcr_create_transport(contact.creator, true, &fds, passport, err);
  }
  adjust_fds_taken(fds - cost);
  Locked held(server->sr_lock);
  if (!transport) {
    if (!server->sr_true && _tev_EqualTinfo(server->sr_tinfo, contact.tinfo))
      server->sr_cfails = true;
    tev_FreeErrp(err);
    return raise(err, inv_objref::transport_failed);
  }
  (void)call;
  return create_connection(transport, contact.tinfo, nullptr, contact.protocol, contact.pinfo,
                           nullptr, server, passport, err);
}

// Over an unreliable transport a new connection may reuse an old one's socket, and the server's
// reply cache knows a call by its peer and serial number: so the numbers go on from one
// connection to the next. The caller holds tev_cmu.
tev_cardinal next_unreliable_serial_number() {
  static tev_cardinal next = 1;
  if (next > last_serial_number) next = 1;
  return next++;
}

// Takes the connection for the call: its call lock, its I/O and a serial number. tev_cmu and
// the server's mutex are held.
bool take_connection(tev_Call call, tev_Connection c, tev_Error* err) {
  if (c->co_closed || c->co_port) return tev_FullCheckFailed(err, __FILE__, __LINE__);
  if (!full_enter_call(c, call, false, false, err)) return false;
  if (!enter_io(c, false, err)) {
    tev_Error ignored = TEV_INIT_NO_ERR;
    release_call(c, call, true, &ignored);
    return false;
  }
  call->ca_connHold = TEV_CALL_HOLDS_CALL_LOCK_AND_IO;
  // Without threads an idle connection is watched by its input handler, which the call takes
  // over. Where the loop allows, the handler stays registered and steps aside if it runs while
  // the call holds the connection.
  if (!tev_CanCondition() && c->co_nOuts == 0 && !default_loop_keeps_watchers()) {
    c->co_watched = false;
    c->co_transport->tr_class->tc_set_input_handler(c->co_transport, nullptr, nullptr, err);
  }
  if (c->co_nextSN > last_serial_number) c->co_nextSN = 1;
  call->ca_connection = c;
  call->ca_SN =
      c->co_transport->tr_class->tc_reliable ? c->co_nextSN++ : next_unreliable_serial_number();
  if (c->co_protocol->pr_init_call(call, err)) {
    ++c->co_users;
    return true;
  }
  tev_Error ignored = TEV_INIT_NO_ERR;
  release_io(c, true, &ignored);
  release_call(c, call, true, &ignored);
  call->ca_connHold = TEV_CALL_HOLDS_NOTHING;
  call->ca_connection = nullptr;
  return false;
}

bool start_call(tev_Call call, tev_Server server, tev_Passport passport,
                tev_Connection* new_connection, tev_Error* err) {
  Locked calls(tev_cmu);
  for (;;) {
    Contact contact{};
    {
      Locked held(server->sr_lock);
      if (tev_Connection c = free_outgoing_connection(server)) return take_connection(call, c, err);
      if (!contact_of(server, &contact, err)) return false;
    }
    const tev_integer cost = contact.creator->tcr_fd_cost(contact.creator, false);
    const auto budget = static_cast<tev_integer>(descriptor_budget());
    if (cost > 0 && descriptors_taken() + cost > budget) {
      reduce_fds_to(budget - cost);
      if (descriptors_taken() + cost > budget) {
        TEV_TRACE(CALL, "StartCall: FD budget exhausted.\n");
        return raise(err, no_resources::over_budget);
      }
      continue;  // closing idle connections may have freed one of this server's
    }
    tev_Connection c = open_connection(call, server, contact, cost, passport, err);
    if (!c) return false;
    if (tev_CanCondition()) *new_connection = c;
    Locked held(server->sr_lock);
    return take_connection(call, c, err);
  }
}

}  // namespace

const char* peer_text(tev_Call call) {
  tev_Connection c = call->ca_connection;
  if (c && c->co_port) return static_cast<const char*>(c->co_peerinfo);
  if (call->ca_server) return call->ca_server->sr_id;
  return "*";
}

void init_call(tev_Call call, tev_Connection connection, tev_Server server, tev_cardinal sn,
               bool incoming) {
  *call = {};
  call->ca_SN = sn;
  call->ca_server = server;
  call->ca_connection = connection;
  call->ca_incoming = incoming;
}

void merge_error(tev_Error* into, tev_Error* e) {
  if (!TEV_ERRNOK(*e)) return;
  if (TEV_ERRNOK(*into))
    tev_FreeErrp(e);
  else
    *into = *e;
  *e = tev_success_err;
}

}  // namespace tevk

using namespace tevk;

extern "C" {

TEV_EXPORT tev_Class tev_IntroTypeOfCall(tev_Call call) {
  return call ? call->ca_introType : nullptr;
}

TEV_EXPORT tev_Method tev_MethodOfCall(tev_Call call) {
  return call ? call->ca_method : nullptr;
}

TEV_EXPORT tev_Connection tev_ConnectionOfCall(tev_Call call) {
  return call ? call->ca_connection : nullptr;
}

TEV_EXPORT tev_boolean tev_CallNeedsSizing(tev_Call call) {
  return call && call->ca_connection && call->ca_connection->co_protocol->pr_sizing_required;
}

TEV_EXPORT tev_Passport tev_CallerPassportOfCall(tev_Call call) {
  return call->ca_caller;
}

TEV_EXPORT void tev_SetCallerPassportOfCall(tev_Call call, tev_Passport passport) {
  call->ca_caller = passport;
}

TEV_EXPORT tev_boolean tev_StartCall(tev_Call call, tev_Server server, tev_Class intro_type,
                                     tev_Method method, tev_cardinal caller_language,
                                     tev_Passport passport, tev_Connection* new_connection,
                                     tev_Error* err) {
  clear(err);
  *new_connection = nullptr;
  if (!server) return raise(err, bad_param::no_connection_or_limit);
  if (server->sr_true &&
      (method->me_id > first_internal_method || caller_language == server->sr_trueLang))
    return raise(err, bad_param::call_not_through_kernel);
  if (!server->sr_true && method->me_asynchronous && !server->sr_tcr->tcr_reliable)
    return raise(err, bad_param::asynchronous_unreliable);
  init_call(call, nullptr, server, 0, false);
  call->ca_introType = intro_type;
  call->ca_method = method;
  if (!start_call(call, server, passport, new_connection, err)) {
    TEV_TRACE(CALL, "%-20.20s(to %s, %s.%s) raises err %s (from %s ln %d)\n", "tev_StartCall",
              server->sr_id, intro_type->cl_name, method->me_name, error_name(err),
              tev_ErrorFile(err), tev_ErrorLine(err));
    return false;
  }
  reset_input_depth(call->ca_connection);
  call->ca_caller = passport;
  TEV_TRACE(CALL, "%-20.20s(%p to \"%s\" #%lu, %s.%s) is %p\n", "tev_StartCall",
            static_cast<void*>(call->ca_connection), server->sr_id,
            static_cast<unsigned long>(call->ca_SN), intro_type->cl_name, method->me_name,
            static_cast<void*>(call));
  return true;
}

TEV_EXPORT tev_boolean tev_StartRequest(tev_Call call, tev_cardinal argument_size, tev_Error* err) {
  if (!call->ca_connection) return raise(err, bad_param::no_connection_or_limit);
  const bool ok = call->ca_connection->co_protocol->pr_start_request(call, argument_size, err);
  TEV_TRACE(CALL, "%-20.20s(%p to \"%s\" #%lu, argSize %lu) => %s\n", "tev_StartRequest",
            static_cast<void*>(call->ca_connection), call->ca_server->sr_id,
            static_cast<unsigned long>(call->ca_SN), static_cast<unsigned long>(argument_size),
            error_name(err));
  if (ok) call->ca_msgState = TEV_CALL_WRITING;
  return ok;
}

TEV_EXPORT tev_boolean tev_FinishRequest(tev_Call call, tev_Error* err) {
  if (!call->ca_connection) return raise(err, bad_param::no_connection_or_limit);
  call->ca_msgState = TEV_CALL_NO_MESSAGE;
  TEV_TRACE(CALL, "%-20.20s(%p to \"%s\" #%lu)\n", "tev_FinishRequest",
            static_cast<void*>(call->ca_connection), call->ca_server->sr_id,
            static_cast<unsigned long>(call->ca_SN));
  return call->ca_connection->co_protocol->pr_finish_request(call, &call->ca_msg, err);
}

TEV_EXPORT tev_boolean tev_ReplyRead(tev_Call call, tev_Error* err) {
  if (call->ca_method->me_asynchronous) return raise(err, bad_param::no_connection_or_limit);
  call->ca_msgState = TEV_CALL_NO_MESSAGE;
  call->ca_connection->co_protocol->pr_reply_read(call, err);
  TEV_TRACE(CALL, "%-20.20s(%p to \"%s\" #%lu) => %s\n", "tev_ReplyRead",
            static_cast<void*>(call->ca_connection), call->ca_server->sr_id,
            static_cast<unsigned long>(call->ca_SN), error_name(err));
  return !TEV_ERRNOK(*err);
}

TEV_EXPORT tev_boolean tev_InterruptCall(tev_Call call, tev_Error* err) {
  if (!call || !call->ca_connection) return raise(err, bad_param::no_connection_or_limit);
  __atomic_store_n(&call->ca_interrupted, 1, __ATOMIC_RELEASE);
  TEV_TRACE(CALL, "%-20.20s(%p to \"%s\" #%lu)\n", "tev_InterruptCall",
            static_cast<void*>(call->ca_connection), call->ca_server->sr_id,
            static_cast<unsigned long>(call->ca_SN));
  tev_Connection c = call->ca_connection;
  if (c->co_cc) {
    // A call waiting for another's reading wakes and sees the flag.
    Locked server(c->co_server->sr_lock);
    tev_CondNotify(c->co_cc, err);
  }
  tev_Transport t = c->co_transport;
  if (!t) return true;  // closed: nothing waits on it
  // A wait technology may refuse to interrupt; the waiting call also checks the flag whenever
  // its wait ends, and the wait ends at the latest with the connection.
  if (!t->tr_class->tc_interrupt(t, err)) tev_FreeErrp(err);
  clear(err);
  return true;
}

}  // extern "C"
