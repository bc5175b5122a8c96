#pragma once

// The connection record: one transport speaking one protocol with one peer.

#include "tevkern_calls.h"
#include "tevkern_locks.h"
#include "tevkern_protocols.h"

struct _tev_ParkedReply {
  tev_cardinal sn;
  void* saved_input;  // the protocol's handle from pr_delay_interp
  _tev_ParkedReply* next;
};

// A call that gave up the call lock to wait for its reply (on its own stack while it waits).
struct _tev_WaitingCall {
  tev_cardinal sn;
  _tev_WaitingCall* next;
};

struct _tev_ConnectionList {
  tev_Connection first;
  tev_Connection last;
};

struct _tev_ConnectionLinks {
  tev_Connection next;
  tev_Connection prev;
};

struct _tev_Connection_s {
  tev_Call co_callHolder;
  tev_boolean co_ioing;
  tev_Protocol co_protocol;
  void* co_peerinfo;  // incoming: the peer's address text; outgoing: the tinfo it was opened with
  char* co_pinfo;
  tev_Transport co_transport;
  tev_Port co_port;  // the accepting port; NULL for an outgoing connection
  tev_Passport co_passport;
  tev_IdentityInfo_s co_connId;
  tev_Server co_server;
  void* co_protocolData;
  _tev_ParkedReply* co_replies;  // newest first
  // The calls waiting for replies that another call may read; guarded by the server's mutex. A
  // reply is parked only for one of them, so that nothing else can pile up on the connection.
  _tev_WaitingCall* co_waiting;
  tev_Call co_reader;
  tev_Condition co_cc;
  tev_boolean co_closed;
  tev_cardinal co_nextSN;
  tev_integer co_nOuts;
  _tev_ConnectionLinks co_links[2];  // [0] the port's or server's list, [1] the idle list
  tev_cardinal co_inputDepth;        // constructed values being read, against the nesting bound
  // Outgoing calls that took the connection and have not yet finished: with threads its record
  // is not freed until they are done with it.
  tev_cardinal co_users;
  // Threads that wait for input on the transport without the locks (wait_for_connection_input).
  // Closed while they wait, the connection keeps its transport in co_shutTransport, shut so that
  // they wake, and the last of them to leave closes it.
  tev_cardinal co_inputWaiters;
  tev_Transport co_shutTransport;
  // Without threads: the idle watcher (idle_connection_input) is registered. Where the main loop
  // allows, it stays so while a call uses the connection, and withdraws if it runs meanwhile.
  tev_boolean co_watched;
  // The socket of a stream transport, found when the connection is made, since each call waits
  // on it; -1 for another transport and once the connection is closed.
  int co_fd;
};
