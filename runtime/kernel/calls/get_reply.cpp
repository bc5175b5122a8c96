// Waiting for a reply: reading headers until the call's own reply arrives, parking replies of
// other calls on concurrent protocols, and retransmitting over unreliable transports.

#include <optional>

#include "calls.hh"
#include "connections.hh"
#include "locks.hh"
#include "mainloop.hh"
#include "marshal.hh"
#include "raise.hh"
#include "server.hh"
#include "trace.hh"
#include "transport_io.hh"

namespace tevk {
namespace {

// With threads, a wait on the socket also ends this often, so that a reply parked by another
// thread, or an interruption, is seen without anything more arriving.
constexpr tev_FineTime threaded_slice{0, 200};

enum : tev_cardinal { packet_reply = 1 };

// With threads, a call that waits on the connection's condition while another one reads must
// still retransmit on time over an unreliable transport: its entry here wakes it then. The
// entries are kept under tev_cmu.
struct CallTimeout {
  tev_MXAEntry entry;  // first, so that the multiplexer's entry is its record
  tev_Condition cc;
};

void wake_waiter(tev_MXAEntry* entry) {
  tev_Error err = TEV_INIT_NO_ERR;
  tev_CondNotify(reinterpret_cast<CallTimeout*>(entry)->cc, &err);
  tev_FreeErrp(&err);
}

void set_call_timer(tev_FineTime due);
void cancel_call_timer();

tev_MXA call_timeouts = TEV_MXA_INIT(call_timeouts, wake_waiter, set_call_timer, cancel_call_timer);

void call_alarm_fired(void*) {
  const tev_FineTime now = tev_FineTime_Now();
  Locked calls(tev_cmu);
  tev_MXAProc(now, &call_timeouts);
}
void set_call_timer(tev_FineTime due) {
  tev_SetAlarm(_tev_callAlarm, due, call_alarm_fired, nullptr);
}
void cancel_call_timer() {
  tev_UnsetAlarm(_tev_callAlarm);
}

// Enters a waiting call in its connection's list for the length of its wait; made and dropped
// under the server's mutex.
class WaitingEntry {
 public:
  WaitingEntry(tev_Connection c, tev_Call call) : c_(c), entry_{call->ca_SN, c->co_waiting} {
    c->co_waiting = &entry_;
  }
  ~WaitingEntry() {
    for (_tev_WaitingCall** link = &c_->co_waiting; *link; link = &(*link)->next)
      if (*link == &entry_) {
        *link = entry_.next;
        return;
      }
  }
  WaitingEntry(const WaitingEntry&) = delete;
  WaitingEntry& operator=(const WaitingEntry&) = delete;

 private:
  tev_Connection c_;
  _tev_WaitingCall entry_;
};

// Whether a reply read for another call has an owner to collect it: a call that waits for that
// serial number and has none parked yet. A reply of a call that gave up (interrupted, timed out)
// or of no request at all is dropped instead, or a long-lived connection would keep them all.
bool awaited_elsewhere(tev_Connection c, tev_cardinal sn) {
  for (_tev_ParkedReply* parked = c->co_replies; parked; parked = parked->next)
    if (parked->sn == sn) return false;
  Locked server(c->co_server->sr_lock);
  for (_tev_WaitingCall* waiting = c->co_waiting; waiting; waiting = waiting->next)
    if (waiting->sn == sn) return true;
  return false;
}

struct Retransmission {
  bool unreliable = false;
  tev_FineTime period{}, next{}, deadline{};
};

tev_ProtocolException lost(tev_Call call, bool set_cfails) {
  tev_Connection c = call->ca_connection;
  Locked calls(tev_cmu);
  Locked server(c->co_server->sr_lock);
  close_ioing_connection(c, set_cfails);
  return tev_ProtocolException_LostConnection;
}

tev_ProtocolException interpret(tev_Call call, tev_cardinal* exception_index, tev_Error* err) {
  tev_free(call->ca_msg.bytes);
  call->ca_msg = {};
  tev_Connection c = call->ca_connection;
  const tev_ProtocolException pe = c->co_protocol->pr_interpret_reply(call, exception_index, err);
  if (tracing(debug_bit::CALL | debug_bit::INCOMING))
    trace("%-20.20s(%p to \"%s\" #%lu) => ans=%s estatus=%lu err=%s\n", "tev_GetReply",
          static_cast<void*>(c), call->ca_server->sr_id, static_cast<unsigned long>(call->ca_SN),
          TEV_ERRNOK(*err) || pe >= 10 ? "*" : tev_PENames[pe],
          static_cast<unsigned long>(*exception_index), tev_GetErrorTypeDetails(err->type)->name);
  return pe;
}

// Gives up the connection while waiting for input on it, then takes it back. With threads on
// a concurrent protocol one waiting call at a time (the reader) waits on the transport; the
// others wait on the connection's condition until the reader or a release wakes them. Answers
// false (and *result) when the call is to end; *ready is false when the reader's wait ended
// with nothing to read.
bool wait_pass(tev_Call call, const Retransmission& r, bool* ready, tev_ProtocolException* result,
               tev_Error* err) {
  tev_Connection c = call->ca_connection;
  const bool concurrent = c->co_protocol->pr_concurrent_requests;
  const bool shared = concurrent && c->co_cc;
  tev_Error wait_err = TEV_INIT_NO_ERR;
  Locked calls(tev_cmu);
  Locked server(c->co_server->sr_lock);
  // Asked while the call still holds the I/O: afterwards the buffers belong to whoever takes it.
  const bool input_there = input_waiting(c->co_transport);
  const int fd = c->co_fd;
  // Without threads, a wait that would poll the socket alone is left to the reading of the
  // reply, which then waits in its receive.
  const bool read_waits = !input_there && !r.unreliable && fd >= 0 && !tev_CanCondition() &&
                          wait_would_poll_alone(fd) && let_next_read_wait(c->co_transport);
  release_io(c, false, err);
  std::optional<WaitingEntry> waiting;
  if (concurrent) {
    ++c->co_nOuts;
    waiting.emplace(c, call);
    c->co_callHolder = nullptr;
    if (c->co_cc) tev_CondNotify(c->co_cc, err);
  }
  call->ca_connHold = TEV_CALL_HOLDS_CALL_LOCK;
  const bool reader = !shared || !c->co_reader;
  if (shared && reader) c->co_reader = call;
  if (!reader) {
    CallTimeout timeout{{}, c->co_cc};
    if (r.unreliable) tev_MXASet(&call_timeouts, &timeout.entry, r.next);
    // Both mutexes are given up for the wait and taken back in their order.
    if (!__atomic_load_n(&call->ca_interrupted, __ATOMIC_ACQUIRE))
      tev_CMWait2(c->co_cc, c->co_server->sr_lock, tev_cmu, &wait_err);
    tev_MXAClear(&call_timeouts, &timeout.entry);
  } else {
    tev_FineTime limit{};
    tev_FineTime* limit_p = nullptr;
    if (r.unreliable) {
      limit = r.next;
      limit_p = &limit;
    } else if (tev_CanCondition()) {
      limit = tev_FineTime_Add(tev_FineTime_Now(), threaded_slice);
      limit_p = &limit;
    }
    // A call interrupted before its wait begins does not wait.
    if (!input_there && !read_waits && !__atomic_load_n(&call->ca_interrupted, __ATOMIC_ACQUIRE)) {
      Unlocked server_released(c->co_server->sr_lock);
      Unlocked calls_released(tev_cmu);
      if (fd >= 0) {
        int sure = 0;
        _tev_WaitForInputOnFD(fd, &sure, limit_p, &wait_err);
        *ready = sure != 0;
      } else {
        wait_for_connection_input(c, limit_p, &wait_err);
      }
    }
    if (shared) {
      c->co_reader = nullptr;
      tev_CondNotify(c->co_cc, err);
    }
  }
  if (concurrent) {
    _tev_Assert(c->co_nOuts > 0, "GetReply: conn->co_nOuts==0 a");
    if (!full_enter_call(c, call, true, false, err)) {
      *result = tev_ProtocolException_KernelError;
      return false;
    }
    _tev_Assert(c->co_nOuts > 0, "GetReply: conn->co_nOuts==0 b");
    --c->co_nOuts;
  }
  if (__atomic_load_n(&call->ca_interrupted, __ATOMIC_ACQUIRE) || TEV_ERRNOK(wait_err)) {
    if (TEV_ERRNOK(wait_err))
      *err = wait_err;
    else
      raise(err, tev_ErrorType_interrupted);
    take_io(c, true, err);
    call->ca_connHold = TEV_CALL_HOLDS_CALL_LOCK_AND_IO;
    *result = tev_ProtocolException_KernelError;
    return false;
  }
  // A closed connection still ends with the call holding its lock and I/O, as tev_FinishCall
  // expects of a call that waited.
  if (c->co_closed) {
    if (enter_io(c, true, err)) call->ca_connHold = TEV_CALL_HOLDS_CALL_LOCK_AND_IO;
    *result = tev_ProtocolException_LostConnection;
    return false;
  }
  if (!enter_io(c, true, err)) {
    *result = tev_ProtocolException_KernelError;
    return false;
  }
  call->ca_connHold = TEV_CALL_HOLDS_CALL_LOCK_AND_IO;
  return true;
}

// A reply parked for this call by another one.
bool parked_reply(tev_Call call) {
  tev_Connection c = call->ca_connection;
  for (_tev_ParkedReply** link = &c->co_replies; *link; link = &(*link)->next) {
    _tev_ParkedReply* parked = *link;
    if (parked->sn != call->ca_SN) continue;
    *link = parked->next;
    c->co_protocol->pr_resume_interp(call, parked->saved_input);
    delete parked;
    call->ca_msgState = TEV_CALL_READING;
    return true;
  }
  return false;
}

// Retransmits when its time has come; false (and *result) when the deadline passed.
bool retransmit_when_due(tev_Call call, Retransmission& r, tev_ProtocolException* result,
                         tev_Error* err) {
  if (!r.unreliable) return true;
  const tev_FineTime now = tev_FineTime_Now();
  if (tev_FineTime_Cmp(now, r.deadline) >= 0) {
    *result = tev_ProtocolException_RequestTimeout;
    return false;
  }
  if (tev_FineTime_Cmp(now, r.next) < 0) return true;
  tev_Connection c = call->ca_connection;
  TEV_TRACE(CONNECTION, "GetReply: retransmitting request on conn %p\n", static_cast<void*>(c));
  if (!c->co_transport->tr_class->tc_send_whole_message(c->co_transport, &call->ca_msg, err)) {
    *result = tev_ProtocolException_KernelError;
    return false;
  }
  const tev_FineTime doubled = tev_FineTime_Add(r.period, r.period);
  r.period = tev_FineTime_Cmp(doubled, c->co_transport->tr_maxRetry) < 0
                 ? doubled
                 : c->co_transport->tr_maxRetry;
  const tev_FineTime next = tev_FineTime_Add(now, r.period);
  r.next = tev_FineTime_Cmp(next, r.deadline) < 0 ? next : r.deadline;
  return true;
}

}  // namespace
}  // namespace tevk

using namespace tevk;

extern "C" {

TEV_EXPORT tev_ProtocolException tev_GetReply(tev_Call call, tev_cardinal* exception_index,
                                              tev_Error* err) {
  clear(err);
  *exception_index = 0;
  if (call->ca_method->me_asynchronous) {
    raise(err, bad_param::no_connection_or_limit);
    return tev_ProtocolException_KernelError;
  }
  tev_Connection c = call->ca_connection;
  TEV_TRACE(CALL, "%-20.20s(%p to \"%s\" #%lu)...\n", "tev_GetReply", static_cast<void*>(c),
            call->ca_server->sr_id, static_cast<unsigned long>(call->ca_SN));
  if (!c || c->co_callHolder != call) {
    raise(err, tev_ErrorType_bad_locks);
    return tev_ProtocolException_KernelError;
  }
  tev_Protocol p = c->co_protocol;
  Retransmission r;
  r.unreliable = !c->co_transport->tr_class->tc_reliable;
  if (r.unreliable) {
    const tev_FineTime now = tev_FineTime_Now();
    r.period = c->co_transport->tr_firstRetry;
    r.next = tev_FineTime_Add(now, r.period);
    r.deadline = tev_FineTime_Add(now, c->co_transport->tr_totalTimeout);
  }
  tev_ProtocolException result = tev_ProtocolException_KernelError;
  for (;;) {
    bool ready = true;
    if (!wait_pass(call, r, &ready, &result, err)) return result;
    if (p->pr_concurrent_requests && parked_reply(call))
      return interpret(call, exception_index, err);
    // A wait that ended with nothing to read goes round again rather than reading: a
    // protocol's header reader may wait for bytes by itself, and would not see an interruption.
    if (!ready) {
      if (!retransmit_when_due(call, r, &result, err)) return result;
      continue;
    }
    for (bool reading = true; reading;) {
      tev_cardinal packet_type = 0, sn = 0;
      reset_input_depth(c);
      switch (p->pr_read_header(call, &packet_type, &sn, err)) {
        case tev_ReadHeaderResult_Success:
          call->ca_msgState = TEV_CALL_READING;
          if (packet_type == packet_reply && sn == call->ca_SN)
            return interpret(call, exception_index, err);
          call->ca_msgState = TEV_CALL_NO_MESSAGE;
          if (p->pr_concurrent_requests && packet_type == packet_reply &&
              awaited_elsewhere(c, sn)) {
            void* saved = p->pr_delay_interp(call, err);
            if (!saved) return tev_ProtocolException_KernelError;
            c->co_replies = new _tev_ParkedReply{sn, saved, c->co_replies};
          } else if (!p->pr_discard_input(call, err)) {
            return tev_ProtocolException_KernelError;
          }
          break;
        case tev_ReadHeaderResult_EOF:
          TEV_TRACE(CONNECTION, "Closing connection %p to %s due to EOF.\n", static_cast<void*>(c),
                    call->ca_server->sr_id);
          return lost(call, true);
        case tev_ReadHeaderResult_Error:
          if (err->type == tev_ErrorType_bad_param) {
            tev_FreeErrp(err);
            raise(err, internal::protocol_bad_param);
            return tev_ProtocolException_KernelError;
          }
          if (err->type != tev_ErrorType_comm_failure) return tev_ProtocolException_KernelError;
          TEV_TRACE(CONNECTION, "%s %p to %s due to comm_failure, minor=%d.\n",
                    "Closing connection", static_cast<void*>(c), call->ca_server->sr_id,
                    static_cast<int>(err->members.comm_failure.minor));
          return lost(call, true);
        case tev_ReadHeaderResult_NoData:
          _tev_Assert(!TEV_ERRNOK(*err), "GetReply: nothing read, with an error");
          if (!retransmit_when_due(call, r, &result, err)) return result;
          reading = false;
          break;
        case tev_ReadHeaderResult_Handled:
          break;
        default:
          _tev_Assert(0, "GetReply vs read_header");
      }
    }
  }
}

}  // extern "C"
