#pragma once

#include "tevkern_calls.h"

namespace tevk {

// The input handler of an idle outgoing connection when threads are not in use (rock: the
// connection): drops a stray message, or closes the connection its peer closed.
void idle_connection_input(void* rock);

// Watches an outgoing connection that a call has just given back, when threads are not in use.
// A watcher registered before the call is kept unless input already waits in the buffers, for
// which the handler must run at once. c may be freed on return.
void watch_idle_connection(tev_Connection c, tev_Error* err);

// Hands a new connection of the kernel's own clients to the thread that starts watchers.
bool hand_off_new_connection(tev_Connection c, tev_Error* err);

}  // namespace tevk
