#pragma once

#include "tevkern_transports.h"

namespace tevk {

// The maker registered as "udp": tinfo[0] is "udp_<host>_<port>".
tev_TransportCreator make_udp_creator(tev_TransportInfo tinfo, tev_Error* err);

bool is_udp_transport(tev_Transport t);

// Drops the datagram being written, which has not left yet. False when none is open.
bool drop_udp_output(tev_Transport t);

// Ends the waits for input on a UDP transport, those under way and those to come, until it is
// closed.
void shut_udp_input(tev_Transport t);

}  // namespace tevk
