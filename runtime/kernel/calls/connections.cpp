// Connections: creation, the call lock and the I/O lock, closing and destruction, the idle list
// and the file-descriptor budget.

#include "connections.hh"

#include <cstring>
#include <string>
#include <utility>

#include "locks.hh"
#include "memory.hh"
#include "owned.hh"
#include "port.hh"
#include "raise.hh"
#include "server.hh"
#include "trace.hh"
#include "transport_io.hh"

namespace tevk {
namespace {

// Guarded by tev_cmu.
tev_cardinal fd_budget = 16;
tev_integer fds_taken = 0;
_tev_ConnectionList idle_list;
tev_Call_s budget_holder;  // holds the call lock of connections closed for the budget

bool has_threads() {
  return tev_CanCondition();
}

bool idle(tev_Connection c) {
  return !c->co_closed && !c->co_callHolder && c->co_nOuts == 0;
}

void notify(tev_Connection c) {
  if (!c->co_cc) return;
  tev_Error err = TEV_INIT_NO_ERR;
  if (!tev_CondNotify(c->co_cc, &err)) TEV_MUST_BE_SUCCESS(err);
}

bool misuse(bool hard, tev_Error* err) {
  return raise(err, hard ? tev_ErrorType_broken_locks : tev_ErrorType_bad_locks);
}

_tev_ConnectionList& list_of(tev_Connection c) {
  return c->co_port ? c->co_port->po_conns : c->co_server->sr_conns;
}

void must_succeed(const tev_Error& err) {
  if (TEV_ERRNOK(err)) TEV_MUST_BE_SUCCESS(err);
}

// Under tev_cmu. The descriptors of a transport closed late were given back when it was shut.
void close_transport(tev_Transport t, bool count_freed) {
  tev_Error err = TEV_INIT_NO_ERR;
  tev_integer freed = 0;
  if (!t->tr_class->tc_close(t, &freed, &err)) must_succeed(err);
  if (count_freed) adjust_fds_taken(-freed, __FILE__, __LINE__);
}

void free_record(tev_Connection c) {
  if (c->co_cc) {
    tev_Error err = tev_DestroyCondition(c->co_cc);
    tev_FreeErrp(&err);
  }
  tev_free(c->co_peerinfo);
  tev_free(c->co_pinfo);
  tev_free(c);
}

}  // namespace

void forget_closed_outgoing(tev_Connection c) {
  // Without threads no watcher holds an outgoing connection, so a closed one has no owner
  // left but the kernel.
  if (c->co_closed && !c->co_port && !has_threads()) free_record(c);
}

void link_connection(_tev_ConnectionList& list, tev_Connection c, int which) {
  _tev_Assert(
      (!list.first && !list.last) || (list.first && list.last && !list.last->co_links[which].next &&
                                      !list.first->co_links[which].prev),
      "LinkConnection");
  c->co_links[which] = {nullptr, list.last};
  if (list.last)
    list.last->co_links[which].next = c;
  else
    list.first = c;
  list.last = c;
}

void unlink_connection(_tev_ConnectionList& list, tev_Connection c, int which) {
  _tev_ConnectionLinks& links = c->co_links[which];
  _tev_Assert(links.prev ? links.prev->co_links[which].next == c : list.first == c,
              "UnlinkConnection 1");
  _tev_Assert(links.next ? links.next->co_links[which].prev == c : list.last == c,
              "UnlinkConnection 2");
  (links.prev ? links.prev->co_links[which].next : list.first) = links.next;
  (links.next ? links.next->co_links[which].prev : list.last) = links.prev;
  links = {nullptr, nullptr};
}

void adjust_fds_taken(tev_integer n, const char* file, int line) {
  TEV_TRACE(CONNECTION, "tev_fdstaken(was %ld) += %ld at %s:%d\n", static_cast<long>(fds_taken),
            static_cast<long>(n), file, line);
  fds_taken += n;
}

tev_integer descriptors_taken() {
  return fds_taken;
}
tev_cardinal descriptor_budget() {
  return fd_budget;
}

bool take_io(tev_Connection c, bool hard, tev_Error* err) {
  if (c->co_ioing) return misuse(hard, err);
  TEV_TRACE(LOCK, "TakeConnIO(%p) succeeds.\n", static_cast<void*>(c));
  c->co_ioing = true;
  return true;
}

bool enter_io(tev_Connection c, bool, tev_Error* err) {
  while (c->co_ioing) {
    if (!c->co_cc) return raise(err, tev_ErrorType_bad_locks);
    TEV_TRACE(LOCK, "EnterConnIO(%p) waiting.\n", static_cast<void*>(c));
    if (!tev_CMWait2(c->co_cc, c->co_server->sr_lock, tev_cmu, err)) return false;
    TEV_TRACE(LOCK, "EnterConnIO(%p) resuming.\n", static_cast<void*>(c));
  }
  TEV_TRACE(LOCK, "EnterConnIO(%p) succeeds.\n", static_cast<void*>(c));
  c->co_ioing = true;
  return true;
}

bool release_io(tev_Connection c, bool hard, tev_Error* err) {
  if (!c->co_ioing) return misuse(hard, err);
  TEV_TRACE(LOCK, "ReleaseConnIO(%p)\n", static_cast<void*>(c));
  if (c->co_server->sr_closing) close_ioing_connection(c, false);
  c->co_ioing = false;
  notify(c);
  return true;
}

bool full_enter_call(tev_Connection c, tev_Call call, bool hard, bool alt, tev_Error* err) {
  if (c->co_callHolder == call) return misuse(hard, err);
  while (c->co_callHolder) {
    if (!c->co_cc) return raise(err, tev_ErrorType_bad_locks);
    TEV_TRACE(LOCK, "EnterConnCall(%p, %p) waits for %p\n", static_cast<void*>(c),
              static_cast<void*>(call), static_cast<void*>(c->co_callHolder));
    tev_Mutex second = alt ? c->co_server->sr_lock : tev_cmu;
    if (!tev_CMWait2(c->co_cc, c->co_server->sr_lock, second, err)) return false;
    TEV_TRACE(LOCK, "EnterConnCall(%p, %p) resumes from %p\n", static_cast<void*>(c),
              static_cast<void*>(call), static_cast<void*>(c->co_callHolder));
  }
  TEV_TRACE(LOCK, "EnterConnCall(%p, %p) succeeds\n", static_cast<void*>(c),
            static_cast<void*>(call));
  const bool was_idle = idle(c);
  c->co_callHolder = call;
  if (was_idle) {
    _tev_Assert(!alt, "FullEnterConnCall alt vs. co_nOuts");
    unlink_connection(idle_list, c, 1);
  }
  return true;
}

bool release_call(tev_Connection c, tev_Call call, bool hard, tev_Error* err) {
  TEV_TRACE(LOCK, "ReleaseConnCall(%p, %p, holder=%p)\n", static_cast<void*>(c),
            static_cast<void*>(call), static_cast<void*>(c->co_callHolder));
  if (c->co_callHolder != call) {
    if (!TEV_ERRNOK(*err)) misuse(hard, err);
    return false;
  }
  c->co_callHolder = nullptr;
  if (idle(c)) link_connection(idle_list, c, 1);
  notify(c);
  return true;
}

tev_Connection create_connection(tev_Transport transport, tev_TransportInfo tinfo,
                                 const char* peerinfo, tev_Protocol protocol, const char* pinfo,
                                 tev_Port port, tev_Server server, tev_Passport passport,
                                 tev_Error* err) {
  auto c = allocate_zeroed<_tev_Connection_s>(err);
  if (!c) return nullptr;
  c->co_protocol = protocol;
  c->co_protocolData = protocol->pr_create_data_block(err);
  if (TEV_ERRNOK(*err)) return nullptr;
  c->co_pinfo = _tev_Strdup(pinfo);
  c->co_peerinfo = port ? static_cast<void*>(_tev_Strdup(peerinfo ? peerinfo : ""))
                        : static_cast<void*>(_tev_CopyTinfo(tinfo, err));
  // The condition comes before the passport learns the connection's identity, so that a
  // shortage of memory leaves nothing behind that points to the record.
  if (c->co_pinfo && c->co_peerinfo && has_threads())
    c->co_cc = tev_CreateCondition("a connection of server ", server->sr_id, err);
  if (!c->co_pinfo || !c->co_peerinfo || (has_threads() && !c->co_cc)) {
    protocol->pr_free_data_block(c->co_protocolData);
    tev_free(c->co_pinfo);
    tev_free(c->co_peerinfo);
    return raise_no_memory(err, 1);
  }
  c->co_transport = transport;
  c->co_fd = stream_descriptor(transport);
  c->co_port = port;
  if (port) {
    c->co_connId = {&tev_ConnectionIdentity_s, false, c->co_peerinfo};
    c->co_passport = passport;
    tev_AddIdentity(passport, &c->co_connId, err);
  } else {
    c->co_connId = {&tev_NoIdentity_s, false, nullptr};
  }
  c->co_server = server;
  c->co_nextSN = 1;
  link_connection(list_of(c.get()), c.get(), 0);
  link_connection(idle_list, c.get(), 1);
  clear(err);
  return c.release();
}

void close_ioing_connection(tev_Connection c, bool set_cfails) {
  _tev_Assert(c->co_ioing, "bad call on _tev_CloseIoingConnection");
  if (set_cfails) c->co_server->sr_cfails = true;
  if (c->co_closed) return;
  if (tracing(debug_bit::CONNECTION)) {
    if (c->co_port) {
      trace("%s:  incoming conn %p trans %p via %s from %s to %s; cfails=%s.\n",
            "_tev_CloseIoingConnection", static_cast<void*>(c), static_cast<void*>(c->co_transport),
            c->co_pinfo, static_cast<const char*>(c->co_peerinfo), c->co_server->sr_id,
            set_cfails ? "T" : "F");
    } else {
      tev_Error ignored = TEV_INIT_NO_ERR;
      OwnedString tinfo(
          _tev_StringifyTinfo(static_cast<tev_TransportInfo>(c->co_peerinfo), &ignored));
      trace("%s:  outgoing conn %p trans %p via %s %s to %s; cfails=%s.\n",
            "_tev_CloseIoingConnection", static_cast<void*>(c), static_cast<void*>(c->co_transport),
            c->co_pinfo, tinfo ? tinfo.get() : "?", c->co_server->sr_id, set_cfails ? "T" : "F");
    }
  }
  if (idle(c)) unlink_connection(idle_list, c, 1);
  unlink_connection(list_of(c), c, 0);
  if (c->co_port) port_lost_connection(c->co_port);
  // A thread that waits for input on the transport without the locks must leave it before it
  // is freed: the waits end, and the last one out closes it. Its descriptors count as given
  // back already, so that the budget closes no more connections than it needs to.
  if (c->co_inputWaiters > 0) {
    shut_input(c->co_transport);
    c->co_shutTransport = c->co_transport;
    adjust_fds_taken(-c->co_transport->tr_class->tc_fd_cost(c->co_transport), __FILE__, __LINE__);
  } else {
    close_transport(c->co_transport, true);
  }
  c->co_transport = nullptr;
  c->co_fd = -1;
  tev_Error err = TEV_INIT_NO_ERR;
  c->co_protocol->pr_free_data_block(c->co_protocolData);
  c->co_protocolData = nullptr;
  while (_tev_ParkedReply* parked = c->co_replies) {
    c->co_replies = parked->next;
    if (!c->co_protocol->pr_abandon_delayed_interp(parked->saved_input, &err)) must_succeed(err);
    delete parked;
  }
  if (c->co_port) {
    if (!tev_DestroyPassport(c->co_passport, &err)) must_succeed(err);
    c->co_passport = nullptr;
  }
  c->co_closed = true;
  notify(c);
}

tev_Error reduce_fds_to(tev_integer goal) {
  tev_Connection next = nullptr;
  for (tev_Connection c = idle_list.first; c && fds_taken > goal; c = next) {
    next = c->co_links[1].next;
    Locked held(c->co_server->sr_lock);
    if (c->co_callHolder || c->co_nOuts > 0 ||
        c->co_transport->tr_class->tc_fd_cost(c->co_transport) <= 0)
      continue;
    tev_Error err = TEV_INIT_NO_ERR;
    if (!full_enter_call(c, &budget_holder, true, false, &err) || !take_io(c, true, &err))
      must_succeed(err);
    close_ioing_connection(c, false);
    c->co_ioing = false;
    c->co_callHolder = nullptr;
    notify(c);
    // Without threads nothing else holds an idle connection, incoming or outgoing: a runtime
    // hears that a connection closed only from its input handler, which eviction removes.
    if (!has_threads()) free_record(c);
  }
  return tev_success_err;
}

void enter_input_wait(tev_Connection c) {
  ++c->co_inputWaiters;
}

void leave_input_wait(tev_Connection c) {
  if (--c->co_inputWaiters == 0 && c->co_shutTransport)
    close_transport(std::exchange(c->co_shutTransport, nullptr), false);
  notify(c);
}

bool wait_for_connection_input(tev_Connection c, tev_FineTime* limit, tev_Error* err) {
  clear(err);
  if (!c->co_cc) {
    if (c->co_closed) return false;
    return c->co_transport->tr_class->tc_wait_for_input(c->co_transport, limit, err);
  }
  // With threads, a request may still be reading its arguments from the buffers on a thread of
  // its own, holding the I/O: the buffers are looked at only once it has let go. The wait itself
  // holds no lock, so the connection may be closed meanwhile; counted among its waiters, this
  // thread keeps the transport from being freed under it.
  tev_Transport t = nullptr;
  {
    Locked calls(tev_cmu);
    Locked server(c->co_server->sr_lock);
    if (!enter_io(c, false, err) || !release_io(c, false, err)) return false;
    if (c->co_closed) return false;
    t = c->co_transport;
    enter_input_wait(c);
  }
  const bool ok = t->tr_class->tc_wait_for_input(t, limit, err);
  Locked calls(tev_cmu);
  Locked server(c->co_server->sr_lock);
  leave_input_wait(c);
  if (!c->co_closed) return ok;
  tev_FreeErrp(err);
  clear(err);
  return false;
}

}  // namespace tevk

using namespace tevk;

extern "C" {

TEV_EXPORT tev_Server tev_ServerOfConnection(tev_Connection c) {
  return c->co_server;
}

TEV_EXPORT tev_boolean tev_ThreadPerRequest(tev_Connection c) {
  return c->co_protocol->pr_concurrent_requests;
}

TEV_EXPORT tev_boolean tev_SetConnectionInputHandler(tev_Connection c, tev_InputHandler handler,
                                                     void* rock, tev_Error* err) {
  bool closed;
  {
    Locked held(c->co_server->sr_lock);
    closed = c->co_closed;
  }
  if (closed) return true;
  // While input waits in the buffers the handler runs at once instead of being registered; it
  // registers itself again when it wants more. Nothing here looks at c after it, since the
  // handler may have closed and freed the connection.
  if (_tev_SetTransportInputHandler(c->co_transport, handler, rock, err)) return true;
  return !TEV_ERRNOK(*err);
}

TEV_EXPORT tev_boolean tev_ClearConnectionInputHandler(tev_Connection c, tev_Error* err) {
  clear(err);
  if (c->co_closed) return true;
  if (c->co_transport->tr_class->tc_set_input_handler(c->co_transport, nullptr, nullptr, err))
    return true;
  if (TEV_ERRNOK(*err)) return false;
  return tev_FullCheckFailed(err, __FILE__, __LINE__);
}

TEV_EXPORT tev_boolean tev_BlockingWaitForInputOnConnection(tev_Connection c, tev_FineTime* limit) {
  tev_Error err = TEV_INIT_NO_ERR;
  if (has_threads() && c->co_cc) {
    // On a concurrent connection the request just received may still be reading its arguments
    // from the buffers that the wait looks at: the wait begins once it has let go of them.
    Locked calls(tev_cmu);
    Locked server(c->co_server->sr_lock);
    while (c->co_ioing && !c->co_closed)
      if (!tev_CMWait2(c->co_cc, c->co_server->sr_lock, tev_cmu, &err)) break;
    tev_FreeErrp(&err);
    if (c->co_closed) return false;
  }
  const bool ok = wait_for_connection_input(c, limit, &err);
  tev_FreeErrp(&err);
  return ok;
}

static tev_Error close_connection_io(tev_Connection c) {
  tev_Error err = TEV_INIT_NO_ERR;
  if (enter_io(c, false, &err)) {
    close_ioing_connection(c, false);
    release_io(c, true, &err);
  }
  return err;
}

TEV_EXPORT void tev_CloseConnection(tev_Connection c) {
  if (!c->co_port) return;
  Locked calls(tev_cmu);
  Locked server(c->co_server->sr_lock);
  must_succeed(close_connection_io(c));
}

TEV_EXPORT tev_boolean tev_ConnectionClosed(tev_Connection c) {
  Locked server(c->co_server->sr_lock);
  return c->co_closed;
}

TEV_EXPORT void tev_DestroyConnection(tev_Connection c) {
  TEV_TRACE(CONNECTION, "tev_DestroyConnection:  conn %p via %s|%s to %s.\n", static_cast<void*>(c),
            c->co_pinfo,
            c->co_port ? static_cast<const char*>(c->co_peerinfo)
                       : static_cast<tev_TransportInfo>(c->co_peerinfo)[0],
            c->co_server->sr_id);
  // A call that failed on the connection may still be finishing on another thread.
  if (tev_CanCondition() && c->co_cc) {
    Locked server(c->co_server->sr_lock);
    tev_Error err = TEV_INIT_NO_ERR;
    while (c->co_users > 0 &&
           tev_CMWait2(c->co_cc, c->co_server->sr_lock, c->co_server->sr_lock, &err)) {
    }
    tev_FreeErrp(&err);
  }
  Locked calls(tev_cmu);
  Locked server(c->co_server->sr_lock);
  must_succeed(close_connection_io(c));
  // The close ended the waits for input on it; the threads still in them are on their way out.
  tev_Error err = TEV_INIT_NO_ERR;
  while (c->co_inputWaiters > 0 && tev_CMWait2(c->co_cc, c->co_server->sr_lock, tev_cmu, &err)) {
  }
  tev_FreeErrp(&err);
  free_record(c);
}

TEV_EXPORT tev_cardinal tev_GetFDBudget(void) {
  Locked held(tev_cmu);
  return fd_budget;
}

TEV_EXPORT tev_cardinal tev_SetFDBudget(tev_cardinal n) {
  Locked held(tev_cmu);
  reduce_fds_to(static_cast<tev_integer>(n));
  fd_budget = (fds_taken < 0 || static_cast<tev_cardinal>(fds_taken) < n)
                  ? n
                  : static_cast<tev_cardinal>(fds_taken);
  return fd_budget;
}

}  // extern "C"
