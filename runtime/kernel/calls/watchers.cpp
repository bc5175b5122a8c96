// Watching idle outgoing connections: a peer that closes one, or a late reply, is noticed and
// dealt with while no call is waiting. Without threads an input handler does it; with threads a
// watcher thread per connection, and new connections of the kernel's own clients reach the
// thread that starts watchers through a one-slot hand-off. While calls keep a connection busy
// they read all that arrives, and its watcher waits only for the end of the stream.

#include "watchers.hh"

#include <utility>

#include "calls.hh"
#include "connections.hh"
#include "locks.hh"
#include "mainloop.hh"
#include "raise.hh"
#include "server.hh"
#include "trace.hh"
#include "transport_io.hh"

namespace tevk {
namespace {

// How long a watcher that found calls using its connection waits for the end of the stream
// alone before it looks again: a wait for input would wake it with every reply.
constexpr tev_FineTime busy_watch{0, 100};

// Guarded by tev_cmu.
tev_Connection handoff_slot = nullptr;
bool getter_forked = false;

// Reads one header and drops its message; closes the connection at its end or on an error.
// Entered and left with tev_cmu and the server's mutex held, holding the call lock and the I/O.
bool read_extra_message(tev_Connection c, tev_Call call, tev_Error* err) {
  tev_cardinal packet_type = 0, sn = 0;
  tev_ReadHeaderResultCode result;
  {
    Unlocked server(c->co_server->sr_lock);
    Unlocked calls(tev_cmu);
    result = c->co_protocol->pr_read_header(call, &packet_type, &sn, err);
    if (result == tev_ReadHeaderResult_Success) {
      if (c->co_protocol->pr_discard_input(call, err)) return true;
      result = tev_ReadHeaderResult_Error;
    }
  }
  if (result == tev_ReadHeaderResult_NoData || result == tev_ReadHeaderResult_Handled) return true;
  const bool failed = TEV_ERRNOK(*err);
  if (failed)
    TEV_TRACE(CONNECTION, "Closing connection %p to <%s>, due to error %s (raised at %s:%d).\n",
              static_cast<void*>(c), c->co_server->sr_id, tev_GetErrorTypeDetails(err->type)->name,
              tev_ErrorFile(err), tev_ErrorLine(err));
  else
    TEV_TRACE(CONNECTION, "Server closed connection %p to <%s>.\n", static_cast<void*>(c),
              c->co_server->sr_id);
  close_ioing_connection(c, failed);
  return !failed;
}

// Takes the watcher's registration away. The caller holds the server's mutex.
void withdraw_watcher(tev_Connection c, tev_Error* err) {
  c->co_watched = false;
  c->co_transport->tr_class->tc_set_input_handler(c->co_transport, nullptr, nullptr, err);
}

}  // namespace

void idle_connection_input(void* rock) {
  auto* c = static_cast<tev_Connection>(rock);
  tev_Call_s call;
  tev_Error err = TEV_INIT_NO_ERR;
  bool initted = false, dropped = false;
  {
    Locked calls(tev_cmu);
    Locked server(c->co_server->sr_lock);
    // A call that holds the connection reads what arrives itself; its end watches again.
    if ((c->co_callHolder || c->co_nOuts > 0) && !c->co_closed) withdraw_watcher(c, &err);
    if (!c->co_callHolder && c->co_nOuts == 0 && !c->co_closed) {
      init_call(&call, c, c->co_server, 0, false);
      initted = c->co_protocol->pr_init_call(&call, &err);
      if (initted && full_enter_call(c, &call, true, false, &err) && take_io(c, true, &err)) {
        withdraw_watcher(c, &err);
        dropped = read_extra_message(c, &call, &err);
        release_io(c, true, &err);
        release_call(c, &call, true, &err);
      }
    }
  }
  if (initted && c->co_protocol->pr_finish_call) c->co_protocol->pr_finish_call(&call, &err);
  tev_FreeErrp(&err);
  if (c->co_closed) {
    Locked calls(tev_cmu);
    forget_closed_outgoing(c);
    return;
  }
  // Last: with more input in the buffers this handler runs again at once, and may free c.
  if (dropped) {
    tev_Error ignored = TEV_INIT_NO_ERR;
    watch_idle_connection(c, &ignored);
    tev_FreeErrp(&ignored);
  }
}

void watch_idle_connection(tev_Connection c, tev_Error* err) {
  tev_Transport t = c->co_transport;
  if (c->co_watched && c->co_fd >= 0 && !input_waiting(t)) return;
  // Marked first: the handler may run at once, withdraw and free c. Only a failure to register,
  // which leaves c as it was, takes the mark back.
  c->co_watched = true;
  if (!tev_SetConnectionInputHandler(c, idle_connection_input, c, err)) c->co_watched = false;
}

bool hand_off_new_connection(tev_Connection c, tev_Error* err) {
  Locked calls(tev_cmu);
  if (!getter_forked) return tev_FullCheckFailed(err, __FILE__, __LINE__);
  while (handoff_slot)
    if (!tev_CMWait2(_tev_connHandoffChg, tev_cmu, tev_cmu, err)) return false;
  handoff_slot = c;
  return tev_CondNotify(_tev_connHandoffChg, err);
}

}  // namespace tevk

using namespace tevk;

extern "C" {

TEV_EXPORT tev_boolean tev_OutgoingConnectionThreadProc(tev_Connection c, tev_Error* err) {
  if (!tev_CanCondition()) return raise(err, bad_param::no_connection_or_limit);
  tev_Call_s call;
  {
    // The connection may be closed before this thread starts: its transport is read under the
    // server's mutex, which closing holds.
    Locked server(c->co_server->sr_lock);
    init_call(&call, c, c->co_server, 0, false);
    if (!c->co_protocol->pr_init_call(&call, err)) return false;
  }
  bool calls_seen = false;  // calls were using the connection when the watcher last looked
  for (;;) {
    tev_Error wait_err = TEV_INIT_NO_ERR;
    int fd = -1;
    {
      Locked server(c->co_server->sr_lock);
      if (!c->co_closed) fd = c->co_fd;
      if (fd >= 0) enter_input_wait(c);  // so that the descriptor stays until the wait is over
    }
    // The socket, not the buffers: a call may be using those meanwhile.
    int sure = 0;
    if (fd >= 0 && calls_seen) {
      tev_FineTime due = tev_FineTime_Add(tev_FineTime_Now(), busy_watch);
      wait_for_end_of_stream(fd, &sure, &due, &wait_err);
    } else if (fd >= 0) {
      _tev_WaitForInputOnFD(fd, &sure, nullptr, &wait_err);
    } else {
      wait_for_connection_input(c, nullptr, &wait_err);
    }
    if (TEV_ERRNOK(wait_err)) {
      if (fd >= 0) {
        Locked calls(tev_cmu);
        Locked server(c->co_server->sr_lock);
        leave_input_wait(c);
      }
      tev_FreeErrp(&wait_err);
      tev_FullCheckFailed(err, __FILE__, __LINE__);
      break;
    }
    bool calls_outstanding = false;
    {
      Locked calls(tev_cmu);
      Locked server(c->co_server->sr_lock);
      if (fd >= 0) leave_input_wait(c);
      // Input that came while a call holds the connection, or has a reply outstanding, is the
      // call's to read: the watcher looks on without taking the connection. Only an end of the
      // stream found meanwhile makes it wait for the calls to finish and take the connection.
      const bool busy = c->co_callHolder || c->co_nOuts > 0;
      const bool ended = calls_seen && sure;
      calls_seen = fd >= 0 && busy && !c->co_closed && !ended;
      if (calls_seen) continue;
      if (!full_enter_call(c, &call, true, false, err) || !take_io(c, true, err)) break;
      if (c->co_closed) {
        if (c->co_protocol->pr_prefinish_call) c->co_protocol->pr_prefinish_call(&call, err);
        release_io(c, true, err);
        release_call(c, &call, true, err);
        break;
      }
      calls_outstanding = c->co_nOuts > 0;
      const bool going_on = calls_outstanding || read_extra_message(c, &call, err);
      release_io(c, true, err);
      release_call(c, &call, true, err);
      if (!going_on) break;
    }
    if (!calls_outstanding) continue;
    // The waiting calls read their own replies; the watcher steps aside until they are done.
    Locked server(c->co_server->sr_lock);
    while (c->co_nOuts > 0 && !c->co_closed)
      if (!tev_CMWait2(c->co_cc, c->co_server->sr_lock, c->co_server->sr_lock, err)) break;
  }
  tev_Error finish = TEV_INIT_NO_ERR;
  if (c->co_protocol->pr_finish_call) c->co_protocol->pr_finish_call(&call, &finish);
  merge_error(err, &finish);
  return !TEV_ERRNOK(*err);
}

TEV_EXPORT tev_Connection tev_OtherNewConnection(tev_Error* err) {
  Locked calls(tev_cmu);
  if (!getter_forked) return tev_FullCheckFailed(err, __FILE__, __LINE__), nullptr;
  while (!handoff_slot)
    if (!tev_CMWait2(_tev_connHandoffChg, tev_cmu, tev_cmu, err)) return nullptr;
  tev_Connection c = std::exchange(handoff_slot, nullptr);
  tev_CondNotify(_tev_connHandoffChg, err);
  return c;
}

TEV_EXPORT tev_boolean tev_NewConnectionGetterForked(tev_Error* err) {
  if (!_tev_connHandoffChg) return tev_FullCheckFailed(err, __FILE__, __LINE__);
  Locked calls(tev_cmu);
  getter_forked = true;
  clear(err);
  return true;
}

}  // extern "C"
