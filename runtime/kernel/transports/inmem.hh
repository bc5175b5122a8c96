#pragma once

#include "tevkern_transports.h"

namespace tevk {

// The maker registered as "inmem".
tev_TransportCreator make_inmem_creator(tev_TransportInfo tinfo, tev_Error* err);

bool is_inmem_transport(tev_Transport t);

// Drops the message being written on an in-memory transport, which has not left yet. False
// when no output message is open.
bool drop_inmem_output(tev_Transport t);

// Ends the waits for input on an in-memory transport, those under way and those to come, until
// it is closed.
void shut_inmem_input(tev_Transport t);

}  // namespace tevk
