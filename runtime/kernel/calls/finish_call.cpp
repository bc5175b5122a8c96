// Ending a call of either side: giving back what it holds of its connection, dropping a
// half-read or half-written message, and answering a failed server call with a protocol
// exception.

#include "calls.hh"
#include "connections.hh"
#include "locks.hh"
#include "passports.hh"
#include "raise.hh"
#include "server.hh"
#include "trace.hh"
#include "watchers.hh"

namespace tevk {
namespace {

const char* pe_name(tev_ProtocolException pe) {
  return pe < 10 ? tev_PENames[pe] : "(invalid ProtoExn!)";
}

bool is_comm_failure(const tev_Error* err) {
  return err->type == tev_ErrorType_comm_failure;
}

// Takes back the call lock and I/O that a call gave up while it waited or ran. tev_cmu and the
// server's mutex are held.
bool retake_connection(tev_Call call, tev_Connection c, bool* to_close, tev_Error* e) {
  const bool concurrent = c->co_protocol->pr_concurrent_requests;
  if (call->ca_connHold == TEV_CALL_HOLDS_NOTHING || concurrent) {
    if (!full_enter_call(c, call, false, false, e)) return false;
    if (concurrent && call->ca_connHold == TEV_CALL_HOLDS_CALL_LOCK) --c->co_nOuts;
  }
  if (!enter_io(c, false, e)) {
    tev_Error ignored = TEV_INIT_NO_ERR;
    release_call(c, call, true, &ignored);
    return false;
  }
  call->ca_connHold = TEV_CALL_HOLDS_CALL_LOCK_AND_IO;
  if (c->co_closed) *to_close = true;
  return true;
}

// Sends the protocol exception of a failed server call; the server's error is not the
// runtime's to see.
void answer_with_protocol_exception(tev_Call call, tev_Connection c, tev_Error* err) {
  if (call->ca_pe == tev_ProtocolException_Success) call->ca_pe = tev_ProtocolException_Unknown;
  tev_FreeErrp(err);
  clear(err);
  tev_Protocol p = c->co_protocol;
  const tev_cardinal size =
      p->pr_sizing_required ? p->pr_begin_sizing_exception(call, 0, call->ca_pe, err) : 0;
  if (TEV_ERRNOK(*err)) return;
  TEV_TRACE(CALL, "%-20.20s(%s #%lu, excn tev_ProtocolException_%s)\n", "pr_begin_exception",
            peer_text(call), static_cast<unsigned long>(call->ca_SN), pe_name(call->ca_pe));
  if (!p->pr_begin_exception(call, 0, call->ca_pe, size, err)) return;
  TEV_TRACE(CALL, "%-20.20s(%s #%lu)\n", "pr_finish_exception", peer_text(call),
            static_cast<unsigned long>(call->ca_SN));
  p->pr_finish_exception(call, err);
}

// Drops the call's half-read or half-written message. The call's own error stays unless the
// dropping fails, whose error then decides (a comm_failure closes the connection); either way
// what the error held is freed, not overwritten.
bool discard(tev_Call call, tev_boolean (*drop)(tev_Call, tev_Error*), tev_Error* err) {
  tev_Error dropped = TEV_INIT_NO_ERR;
  const bool ok = drop(call, &dropped);
  if (TEV_ERRNOK(dropped)) {
    tev_FreeErrp(err);
    *err = dropped;
  }
  return ok;
}

// Takes back the connection a call gave up and drops what is left of its message, answering a
// failed server call. The mutexes are held only to take the connection's locks: discarding a
// message and answering may wait for the peer, and do so holding the connection's I/O alone.
// False when the connection cannot be given back.
bool settle_message(tev_Call call, bool failed, bool* to_close, tev_Error* err, tev_Error* e) {
  tev_Connection c = call->ca_connection;
  {
    Locked calls(tev_cmu);
    Locked server(c->co_server->sr_lock);
    if (call->ca_connHold != TEV_CALL_HOLDS_CALL_LOCK_AND_IO) {
      if (call->ca_msgState != TEV_CALL_NO_MESSAGE) {
        tev_FullCheckFailed(err, __FILE__, __LINE__);
        return false;
      }
      if (!retake_connection(call, c, to_close, e)) return false;
    }
    *to_close = *to_close || c->co_closed;
  }
  if (*to_close) return true;
  bool discarded = true;
  if (call->ca_msgState == TEV_CALL_READING) {
    discarded = discard(call, c->co_protocol->pr_discard_input, err);
  } else if (call->ca_msgState == TEV_CALL_WRITING) {
    discarded = discard(call, c->co_protocol->pr_discard_output, err);
  } else if (call->ca_msgState != TEV_CALL_NO_MESSAGE) {
    discarded = tev_FullCheckFailed(err, __FILE__, __LINE__);
  }
  call->ca_msgState = TEV_CALL_NO_MESSAGE;
  if (discarded && failed) answer_with_protocol_exception(call, c, err);
  *to_close = is_comm_failure(err);
  return true;
}

// The part of finishing that needs the connection.
void finish_holding_connection(tev_Call call, bool to_close, tev_Error* err, tev_Error* e) {
  tev_Connection c = call->ca_connection;
  // Decided before any discard, whose failure replaces err: a failed server call is answered.
  const bool failed = call->ca_incoming && (call->ca_pe != 0 || TEV_ERRNOK(*err));
  // A call that holds its connection, with nothing left to drop or answer, does no I/O before
  // giving the connection back, so one locked phase serves (the common end of a call).
  const bool settled = !failed && call->ca_msgState == TEV_CALL_NO_MESSAGE &&
                       call->ca_connHold == TEV_CALL_HOLDS_CALL_LOCK_AND_IO;
  if (!settled && !settle_message(call, failed, &to_close, err, e)) return;
  Locked calls(tev_cmu);
  Locked server(c->co_server->sr_lock);
  if (settled) to_close = to_close || c->co_closed;
  if (to_close) close_ioing_connection(c, true);
  if (c->co_protocol->pr_prefinish_call) c->co_protocol->pr_prefinish_call(call, e);
  if (release_io(c, false, e)) release_call(c, call, false, e);
  call->ca_connHold = TEV_CALL_HOLDS_NOTHING;
}

}  // namespace
}  // namespace tevk

using namespace tevk;

extern "C" {

TEV_EXPORT void tev_FinishCall(tev_Call call, tev_Error* err) {
  tev_Connection c = call->ca_connection;
  if (call->ca_incoming)
    TEV_TRACE(CALL, "%-20.20s(%s #%lu) => err=%s ca_pe=%s\n", "tev_FinishCall", peer_text(call),
              static_cast<unsigned long>(call->ca_SN), tev_GetErrorTypeDetails(err->type)->name,
              pe_name(call->ca_pe));
  else
    TEV_TRACE(CALL, "%-20.20s(%p to \"%s\" #%lu) => err=%s ca_pe=%s\n", "tev_FinishCall",
              static_cast<void*>(c), call->ca_server ? call->ca_server->sr_id : "*",
              static_cast<unsigned long>(call->ca_SN), tev_GetErrorTypeDetails(err->type)->name,
              pe_name(call->ca_pe));
  if (err->type == tev_ErrorType_bad_locks || err->type == tev_ErrorType_broken_locks) return;
  _tev_Assert(call->ca_incoming || call->ca_pe == 0, "client PE");
  // The request kept for retransmission goes with the call, whatever became of the reply.
  tev_free(call->ca_msg.bytes);
  call->ca_msg = {};

  tev_Error e = TEV_INIT_NO_ERR;
  const bool to_close = is_comm_failure(err);
  if (c && (call->ca_connHold != TEV_CALL_HOLDS_NOTHING || to_close ||
            c->co_protocol->pr_prefinish_call ||
            (call->ca_incoming && (call->ca_pe != 0 || TEV_ERRNOK(*err)))))
    finish_holding_connection(call, to_close, err, &e);
  merge_error(err, &e);
  if (c && c->co_protocol->pr_finish_call) {
    c->co_protocol->pr_finish_call(call, &e);
    merge_error(err, &e);
  }
  if (c && !call->ca_incoming) {
    bool closed = false, idle = false;
    {
      Locked calls(tev_cmu);
      Locked server(c->co_server->sr_lock);
      closed = c->co_closed;
      idle = c->co_nOuts == 0;
      // The last touch of the record by this call when threads are in use: its watcher may
      // free it from now on.
      if (c->co_users > 0 && --c->co_users == 0 && c->co_cc) {
        tev_Error ignored = TEV_INIT_NO_ERR;
        tev_CondNotify(c->co_cc, &ignored);
        tev_FreeErrp(&ignored);
      }
    }
    if (closed && !tev_CanCondition()) {
      Locked calls(tev_cmu);
      forget_closed_outgoing(c);
      call->ca_connection = nullptr;
    } else if (!closed && idle && !tev_CanCondition()) {
      // Idle again: its input handler watches it until the next call.
      watch_idle_connection(c, &e);
      merge_error(err, &e);
    }
  }
  if (call->ca_incoming && call->ca_caller) {
    retire_caller_passport(call->ca_caller, &e);
    merge_error(err, &e);
    call->ca_caller = nullptr;
  }
}

}  // extern "C"
