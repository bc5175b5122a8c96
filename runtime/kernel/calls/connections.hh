#pragma once

// Connections as the kernel's calls and ports use them. Unless noted, the caller holds tev_cmu
// and the connection's server mutex.

#include "connection.hh"

namespace tevk {

// An open, idle connection appended to its port's list (incoming, with port) or its server's
// outgoing list; NULL with the error. The server's mutex is held.
tev_Connection create_connection(tev_Transport transport, tev_TransportInfo tinfo,
                                 const char* peerinfo, tev_Protocol protocol, const char* pinfo,
                                 tev_Port port, tev_Server server, tev_Passport passport,
                                 tev_Error* err);

// Closes the transport, gives its descriptors back and drops protocol data and parked replies;
// the record stays until tev_DestroyConnection. The caller also holds the connection's I/O.
void close_ioing_connection(tev_Connection c, bool set_cfails);

// Frees the record of a closed outgoing connection that has no owner to destroy it (no watcher
// thread without threads). The caller no longer uses c.
void forget_closed_outgoing(tev_Connection c);

// The two locks of a connection. A lock found held is waited for on co_cc with threads, and is
// an error without them. "hard" chooses broken_locks over bad_locks for misuse.
bool take_io(tev_Connection c, bool hard, tev_Error* err);
bool enter_io(tev_Connection c, bool hard, tev_Error* err);
bool release_io(tev_Connection c, bool hard, tev_Error* err);
bool full_enter_call(tev_Connection c, tev_Call call, bool hard, bool alt, tev_Error* err);
bool release_call(tev_Connection c, tev_Call call, bool hard, tev_Error* err);

void link_connection(_tev_ConnectionList& list, tev_Connection c, int which);
void unlink_connection(_tev_ConnectionList& list, tev_Connection c, int which);

// The descriptor budget, guarded by tev_cmu.
void adjust_fds_taken(tev_integer n, const char* file = __builtin_FILE(),
                      int line = __builtin_LINE());
tev_integer descriptors_taken();
tev_cardinal descriptor_budget();
// Closes idle connections, least recently used first, until no more than goal are taken.
tev_Error reduce_fds_to(tev_integer goal);

// Waits for input on an open connection; FALSE at once for a closed one, or one closed during
// the wait. No lock is held.
bool wait_for_connection_input(tev_Connection c, tev_FineTime* limit, tev_Error* err);

// A thread that waits for input on an open connection without the locks (on its transport or its
// socket) is counted from before it lets go of them until it has them back: a close meanwhile
// ends the wait, and leaves the transport, and its descriptor, to the last one out to close.
// Entering needs only the server's mutex.
void enter_input_wait(tev_Connection c);
void leave_input_wait(tev_Connection c);

}  // namespace tevk
