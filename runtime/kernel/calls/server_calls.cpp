// Server calls: reading requests from incoming connections, serving the kernel's own methods
// and cached replies, replies and exceptions, and the reply cache.

#include <cstring>

#include "calls.hh"
#include "connections.hh"
#include "locks.hh"
#include "marshal.hh"
#include "passports.hh"
#include "port.hh"
#include "raise.hh"
#include "server.hh"
#include "trace.hh"

namespace tevk {
namespace {

// Carries a call on the server side from the arrival of its request to the end of its answer.
// tev_ReceiveRequest takes the connection, reads the header and either deals with the request
// itself or hands the method to the caller. Once the arguments are read, tev_RequestRead gives up
// the I/O, and tev_BeginReply or tev_BeginException takes it back before the matching finish.
// ca_connHold, ca_msgState and ca_pe record what the call holds, where it is in a message and
// which protocol exception it stands at. Where both mutexes are needed, tev_cmu is taken before
// the server's.
constexpr tev_cardinal first_kernel_method = 0xFF00;
constexpr tev_cardinal last_kernel_method = 0xFFFE;
enum : tev_cardinal { packet_request = 0 };

const char* pe_name(tev_ProtocolException pe) {
  // tev_PENames has ten entries, so 9 is the last valid index and 10 already gives the fallback
  // text.
  return pe < 10 ? tev_PENames[pe] : "(invalid ProtoExn!)";
}

// Takes the connection for a new server call. False with *status when there is nothing to do.
bool take_incoming(tev_Call call, tev_Connection c, bool* initted, tev_RcvReqStat* status,
                   tev_Error* err) {
  Locked calls(tev_cmu);
  Locked server(c->co_server->sr_lock);
  *status = tev_RcvReqStat_quit;
  // Leaves the status at quit: a closed connection has no more requests. Failures to take the
  // connection answer noop instead.
  if (c->co_closed) return false;
  if (!full_enter_call(c, call, false, false, err)) return *status = tev_RcvReqStat_noop, false;
  tev_Error ignored = TEV_INIT_NO_ERR;
  if (!enter_io(c, false, err)) {
    // Whatever was taken is given back in reverse order. Errors of the release go to ignored so
    // that the first one in err survives.
    release_call(c, call, true, &ignored);
    return *status = tev_RcvReqStat_noop, false;
  }
  // Tested again because the first look came before the call lock and the I/O were taken.
  if (c->co_closed) {
    release_io(c, true, &ignored);
    release_call(c, call, true, &ignored);
    return false;
  }
  call->ca_connHold = TEV_CALL_HOLDS_CALL_LOCK_AND_IO;
  // *initted becomes true only here, after the protocol has set up its part of the call. On
  // failure both locks are released and ca_connHold is put back to nothing.
  if (c->co_protocol->pr_init_call(call, err)) {
    *initted = true;
    return true;
  }
  release_io(c, true, &ignored);
  release_call(c, call, true, &ignored);
  call->ca_connHold = TEV_CALL_HOLDS_NOTHING;
  *status = tev_RcvReqStat_noop;
  return false;
}

// What a failed header read means for the connection.
tev_RcvReqStat header_failure(tev_Error* e, tev_Error* err) {
  // A comm_failure ends the connection. A bad_param is replaced by an internal error, so that it
  // is not taken for a mistake in the caller's own arguments. Other errors pass through and the
  // connection goes on.
  switch (e->type) {
    case tev_ErrorType_comm_failure:
      *err = *e;
      return tev_RcvReqStat_quit;
    case tev_ErrorType_bad_param:
      tev_FreeErrp(e);
      raise(err, internal::protocol_bad_param);
      return tev_RcvReqStat_noop;
    default:
      *err = *e;
      return tev_RcvReqStat_noop;
  }
}

// Looks for a request that was answered before and sends the same reply again, so that the method
// does not run twice. The caller holds the server's mutex, which guards the ring.
bool cached_reply(tev_Call call, tev_Connection c) {
  tev_Port port = c->co_port;
  if (!port || !port->po_callCache) return false;
  for (tev_cardinal i = 0; i < port->po_callCacheSize; ++i) {
    tev_CallCacheEntry& entry = port->po_callCache[i];
    // An entry without bytes is empty. Serial number, type, method and peer must all agree, since
    // two peers may use the same serial number.
    if (entry.ce_reply.bytes && entry.ce_SN == call->ca_SN &&
        entry.ce_introType == call->ca_introType && entry.ce_method == call->ca_method &&
        std::strcmp(entry.ce_peerinfo, static_cast<const char*>(c->co_peerinfo)) == 0) {
      TEV_TRACE(CALL, "tev_ReceiveRequest: resending cached reply to call %ld from %s.\n",
                static_cast<long>(call->ca_SN), entry.ce_peerinfo);
      call->ca_msgState = TEV_CALL_NO_MESSAGE;
      tev_Error err = TEV_INIT_NO_ERR;
      // The rest of the request is dropped before the reply goes out. A failure in either step is
      // freed and the answer is still true: the request counts as dealt with.
      if (c->co_protocol->pr_discard_input(call, &err))
        c->co_transport->tr_class->tc_send_whole_message(c->co_transport, &entry.ce_reply, &err);
      tev_FreeErrp(&err);
      return true;
    }
  }
  return false;
}

// Takes the connection back to answer. tev_cmu and the server's mutex are taken here.
bool take_for_answer(tev_Call call, tev_Error* err) {
  tev_Connection c = call->ca_connection;
  if (!c) return raise(err, bad_param::no_connection_or_limit);
  Locked calls(tev_cmu);
  Locked server(c->co_server->sr_lock);
  // On a concurrent protocol tev_RequestRead gave up the call lock and counted the call in
  // co_nOuts, so both are undone here: a count raised from 0 to 1 goes back to 0. Otherwise the
  // call lock is still held and only the I/O is missing.
  if (c->co_protocol->pr_concurrent_requests) {
    if (!full_enter_call(c, call, false, false, err)) return false;
    --c->co_nOuts;
  }
  tev_Error ignored = TEV_INIT_NO_ERR;
  if (!enter_io(c, false, err)) {
    release_call(c, call, true, &ignored);
    return false;
  }
  if (c->co_closed) {
    release_io(c, true, &ignored);
    release_call(c, call, true, &ignored);
    return raise(err, comm_failure::input_failed);
  }
  call->ca_connHold = TEV_CALL_HOLDS_CALL_LOCK_AND_IO;
  return true;
}

}  // namespace
}  // namespace tevk

using namespace tevk;

extern "C" {

// Only tev_RcvReqStat_request sets intro_type, method and sn, and asks the caller to run a method.
// With noop there is nothing to run, and with quit the connection is at its end. *initted tells
// whether the call was set up, whatever the status.
TEV_EXPORT tev_RcvReqStat tev_ReceiveRequest(tev_Call call, tev_boolean* initted, tev_Connection c,
                                             tev_Class* intro_type, tev_Method* method,
                                             tev_cardinal* sn, tev_Error* err) {
  init_call(call, c, c->co_server, 0, true);
  *initted = false;
  clear(err);
  bool taken_initted = false;
  tev_RcvReqStat status = tev_RcvReqStat_noop;
  if (!take_incoming(call, c, &taken_initted, &status, err)) {
    *initted = taken_initted;
    return status;
  }
  *initted = true;
  reset_input_depth(c);

  // Header errors are kept apart from err until header_failure has decided what they mean.
  tev_Error e = TEV_INIT_NO_ERR;
  tev_cardinal packet_type = 0, serial = 0;
  switch (c->co_protocol->pr_read_header(call, &packet_type, &serial, &e)) {
    case tev_ReadHeaderResult_Success:
      call->ca_msgState = TEV_CALL_READING;
      break;
    case tev_ReadHeaderResult_EOF: {
      Locked calls(tev_cmu);
      Locked server(c->co_server->sr_lock);
      // The peer has closed the stream between messages; the connection is closed under both
      // mutexes while this call still has the I/O.
      close_ioing_connection(c, false);
      return tev_RcvReqStat_quit;
    }
    case tev_ReadHeaderResult_NoData:
    case tev_ReadHeaderResult_Handled:
      return tev_RcvReqStat_noop;
    case tev_ReadHeaderResult_Error:
      // On a transport of messages the message whose header cannot be read is dropped whole;
      // left half-read, it would fail every later request of the connection at once. A byte
      // stream's protocol finds the next message, or closes, itself.
      if (c->co_transport->tr_class->tc_boundaried) call->ca_msgState = TEV_CALL_READING;
      return header_failure(&e, err);
    default:
      tev_FullCheckFailed(err, __FILE__, __LINE__);
      return tev_RcvReqStat_noop;
  }
  if (packet_type != packet_request) return tev_RcvReqStat_noop;  // FinishCall discards it
  call->ca_SN = serial;
  add_connection_identity(call, c->co_passport, err);
  if (TEV_ERRNOK(*err)) {
    // A caller whose identity could not be established in full must not be left in the call.
    call->ca_caller = nullptr;
    return tev_RcvReqStat_noop;
  }
  if (!c->co_protocol->pr_interpret_request(call, err)) {
    TEV_TRACE(INCOMING, "tev_ReceiveRequest (%s #%lu) error:  *err=%s, ca_pe=%s.\n",
              peer_text(call), static_cast<unsigned long>(call->ca_SN),
              tev_GetErrorTypeDetails(err->type)->name, pe_name(call->ca_pe));
    // With the connection broken no answer can be sent, so the error stays in err and the caller
    // stops serving.
    if (err->type == tev_ErrorType_comm_failure) return tev_RcvReqStat_quit;
    if (TEV_ERRNOK(*err) || call->ca_pe != 0) {
      // A header that cannot be read is answered as GarbageArguments, so that no peer waits
      // for an answer that never comes.
      if (call->ca_pe == 0) call->ca_pe = tev_ProtocolException_GarbageArguments;
      tev_FreeErrp(err);
      clear(err);
    } else {
      tev_FullCheckFailed(err, __FILE__, __LINE__);
    }
    return tev_RcvReqStat_noop;
  }
  if (tracing(debug_bit::CALL | debug_bit::INCOMING))
    trace("%-20.20s(%s #%lu, %s.%s)\n", "tev_ReceiveRequest", peer_text(call),
          static_cast<unsigned long>(call->ca_SN), call->ca_introType->cl_name,
          call->ca_method->me_name);
  {
    Locked held(c->co_server->sr_lock);
    // Looked up before any stub is chosen, so that a repeated request is never executed again
    // while its reply is in the ring.
    if (cached_reply(call, c)) return tev_RcvReqStat_noop;
  }
  // A type known here only as a client has no stub procedures to serve it with.
  if (!call->ca_method->me_stubproc) {
    call->ca_pe = tev_ProtocolException_NoSuchMethodOnClass;
    return tev_RcvReqStat_noop;
  }
  const tev_cardinal id = call->ca_method->me_id;
  // The kernel's own methods run right here, on the receiving thread. For example 0xff84, the
  // ping, lies between 0xFF00 and 0xFFFE, so its stub answers and the caller sees noop; 0xFEFF
  // would go to the caller.
  if (id >= first_kernel_method && id <= last_kernel_method) {
    call->ca_method->me_stubproc(call);
    return tev_RcvReqStat_noop;
  }
  *intro_type = call->ca_introType;
  *method = call->ca_method;
  *sn = call->ca_SN;
  // Set in advance for the case that the arguments cannot be read. tev_RequestRead turns it back
  // to Success once they have been.
  call->ca_pe = tev_ProtocolException_GarbageArguments;
  return tev_RcvReqStat_request;
}

// To be called after the last argument is read and before any answer. A false with err set means
// that the method must not run.
TEV_EXPORT tev_boolean tev_RequestRead(tev_Call call, tev_Error* err) {
  tev_Connection c = call->ca_connection;
  call->ca_msgState = TEV_CALL_NO_MESSAGE;
  call->ca_pe = tev_ProtocolException_Success;
  c->co_protocol->pr_request_read(call, err);
  TEV_TRACE(CALL, "%-20.20s(%s #%lu) => %s\n", "tev_RequestRead", peer_text(call),
            static_cast<unsigned long>(call->ca_SN), tev_GetErrorTypeDetails(err->type)->name);
  if (TEV_ERRNOK(*err)) return false;
  Locked calls(tev_cmu);
  Locked server(c->co_server->sr_lock);
  // On a concurrent protocol the next request may be read while this one runs.
  if (release_io(c, false, err) && c->co_protocol->pr_concurrent_requests) {
    // Counted before the call lock is released, so that whoever takes the lock next sees that an
    // answer is outstanding.
    ++c->co_nOuts;
    release_call(c, call, false, err);
  }
  // No longer the value for both lock and I/O, which is how tev_NoReply tells that the arguments
  // were read to the end.
  call->ca_connHold = TEV_CALL_HOLDS_CALL_LOCK;
  return !TEV_ERRNOK(*err);
}

// Answers 0 both for a protocol that needs no sizes and after an error, so err has to be tested.
TEV_EXPORT tev_cardinal tev_BeginSizingReply(tev_Call call, tev_boolean exceptions_possible,
                                             tev_Error* err) {
  clear(err);
  if (!call->ca_connection) return raise(err, bad_param::no_connection_or_limit), 0;
  tev_Protocol p = call->ca_connection->co_protocol;
  return p->pr_sizing_required ? p->pr_begin_sizing_reply(call, exceptions_possible, err) : 0;
}

TEV_EXPORT tev_cardinal tev_BeginSizingException(tev_Call call, tev_integer exception_value,
                                                 tev_Error* err) {
  _tev_Assert(exception_value != 0, "BeginSizingException called with zero exceptionVal");
  clear(err);
  if (!call->ca_connection) return raise(err, bad_param::no_connection_or_limit), 0;
  tev_Protocol p = call->ca_connection->co_protocol;
  if (!p->pr_sizing_required) return 0;
  // The sign picks the kind: 3 is passed on as exception 3 of the method with protocol exception
  // 0, while -4 becomes 0 and 4. Zero would be neither, hence the assertion.
  return exception_value > 0 ? p->pr_begin_sizing_exception(
                                   call, static_cast<tev_cardinal>(exception_value), 0, err)
                             : p->pr_begin_sizing_exception(
                                   call, 0, static_cast<tev_cardinal>(-exception_value), err);
}

TEV_EXPORT tev_boolean tev_BeginReply(tev_Call call, tev_boolean exceptions_possible,
                                      tev_cardinal size, tev_Error* err) {
  if (!take_for_answer(call, err)) return false;
  TEV_TRACE(CALL, "%-20.20s(%s #%lu, argSize %lu)\n", "tev_BeginReply", peer_text(call),
            static_cast<unsigned long>(call->ca_SN), static_cast<unsigned long>(size));
  if (!call->ca_connection->co_protocol->pr_begin_reply(call, exceptions_possible, size, err))
    return false;
  // Set only after the protocol has begun the reply, so a failure above does not leave the call
  // marked as writing.
  call->ca_msgState = TEV_CALL_WRITING;
  return true;
}

TEV_EXPORT tev_boolean tev_BeginException(tev_Call call, tev_integer exception_value,
                                          tev_cardinal size, tev_Error* err) {
  _tev_Assert(exception_value != 0, "BeginException called with zero exceptionVal");
  if (!take_for_answer(call, err)) return false;
  TEV_TRACE(CALL, "%-20.20s(%s #%lu, excn %ld, argSize %lu)\n", "tev_BeginException",
            peer_text(call), static_cast<unsigned long>(call->ca_SN),
            static_cast<long>(exception_value), static_cast<unsigned long>(size));
  // Splits the value by the same rule as tev_BeginSizingException, so both must be given the same
  // one: -4 gives index 0 and pe 4.
  const tev_cardinal index = exception_value > 0 ? static_cast<tev_cardinal>(exception_value) : 0;
  const tev_ProtocolException pe =
      exception_value < 0 ? static_cast<tev_cardinal>(-exception_value) : 0;
  if (!call->ca_connection->co_protocol->pr_begin_exception(call, index, pe, size, err))
    return false;
  call->ca_msgState = TEV_CALL_WRITING;
  return true;
}

TEV_EXPORT tev_boolean tev_FinishReply(tev_Call call, tev_Error* err) {
  if (!call->ca_connection) return raise(err, bad_param::no_connection_or_limit);
  // Cleared before the protocol finishes the message, so the call is not left as writing even if
  // that fails.
  call->ca_msgState = TEV_CALL_NO_MESSAGE;
  TEV_TRACE(CALL, "%-20.20s(%s #%lu)\n", "tev_FinishReply", peer_text(call),
            static_cast<unsigned long>(call->ca_SN));
  return call->ca_connection->co_protocol->pr_finish_reply(call, err);
}

TEV_EXPORT tev_boolean tev_FinishException(tev_Call call, tev_Error* err) {
  if (!call->ca_connection) return raise(err, bad_param::no_connection_or_limit);
  call->ca_msgState = TEV_CALL_NO_MESSAGE;
  TEV_TRACE(CALL, "%-20.20s(%s #%lu)\n", "tev_FinishException", peer_text(call),
            static_cast<unsigned long>(call->ca_SN));
  return call->ca_connection->co_protocol->pr_finish_exception(call, err);
}

TEV_EXPORT tev_boolean tev_NoReply(tev_Call call, tev_Error* err) {
  tev_Connection c = call->ca_connection;
  if (!c) return raise(err, bad_param::no_connection_or_limit);
  TEV_TRACE(CALL, "%-20.20s(%s #%lu)\n", "tev_NoReply", peer_text(call),
            static_cast<unsigned long>(call->ca_SN));
  // A request whose arguments could not be read still holds the I/O and carries the reading's
  // error: tev_FinishCall drops the rest of the message, or closes the connection after a
  // comm_failure. Releasing only the call lock here would leave the I/O taken for ever, and
  // every later request of the connection would fail at once.
  if (call->ca_connHold == TEV_CALL_HOLDS_CALL_LOCK_AND_IO) return !TEV_ERRNOK(*err);
  Locked calls(tev_cmu);
  Locked server(c->co_server->sr_lock);
  if (c->co_protocol->pr_concurrent_requests) {
    // The call lock is taken again just to lower co_nOuts, which tev_RequestRead raised, and is
    // then released at once.
    if (full_enter_call(c, call, false, false, err)) {
      --c->co_nOuts;
      release_call(c, call, true, err);
    }
  } else {
    release_call(c, call, false, err);
  }
  call->ca_connHold = TEV_CALL_HOLDS_NOTHING;
  return !TEV_ERRNOK(*err);
}

// On success the server is still entered, and the caller must leave it when done with the object.
// On failure it has been left, and ca_pe is set to NoSuchClassAtServer.
TEV_EXPORT tev_Object tev_GetCallSingleton(tev_Call call, tev_Error* err) {
  tev_Server server = call->ca_server;
  tev_EnterServer(server, call->ca_introType);
  if (server->sr_singles) {
    auto found = server->sr_singles->find(call->ca_introType);
    if (found != server->sr_singles->end()) {
      clear(err);
      return found->second;
    }
  }
  tev_ExitServer(server, call->ca_introType);
  call->ca_pe = tev_ProtocolException_NoSuchClassAtServer;
  return raise(err, bad_param::no_connection_or_limit);
}

// Takes over the bytes of the reply when it succeeds: they move into the ring, or are freed if the
// port keeps no cache, and *reply is emptied.
tev_boolean _tev_CacheCall(tev_Call call, tev_Message* reply, tev_Error* err) {
  tev_Connection c = call->ca_connection;
  const char* peer = static_cast<const char*>(c->co_peerinfo);
  tev_Port port = c->co_port;
  if (!port || !port->po_callCache) {
    tev_free(reply->bytes);
    *reply = {};
    clear(err);
    return true;
  }
  // The terminating zero needs a place too, so a text exactly as long as the field is refused. The
  // caller then still owns the reply.
  if (std::strlen(peer) >= sizeof(tev_CallCacheEntry::ce_peerinfo))
    return raise(err, internal::peer_info_too_long);
  // Each datagram is a connection of its own, served on a thread of its own when threads are in
  // use: the ring and its finger are shared by all of them, and looked up under the same mutex.
  Locked held(c->co_server->sr_lock);
  // The finger points at the next entry to overwrite, which is the oldest once the ring is full;
  // its old reply is freed first.
  tev_CallCacheEntry& entry = port->po_callCache[port->po_callCacheFinger];
  tev_free(entry.ce_reply.bytes);
  std::strcpy(entry.ce_peerinfo, peer);
  entry.ce_SN = call->ca_SN;
  entry.ce_introType = call->ca_introType;
  entry.ce_method = call->ca_method;
  entry.ce_reply = *reply;
  *reply = {};
  // Wraps at the end: in a ring of 4 the finger goes from 3 back to 0.
  port->po_callCacheFinger = (port->po_callCacheFinger + 1) % port->po_callCacheSize;
  clear(err);
  return true;
}

}  // extern "C"
