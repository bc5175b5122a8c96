#pragma once

#include "tevkern_transports.h"

namespace tevk {

// The maker registered as "udp": tinfo[0] is "udp_<host>_<port>".
tev_TransportCreator make_udp_creator(tev_TransportInfo tinfo, tev_Error* err);

bool is_udp_transport(tev_Transport t);

// Drops the datagram being written, which has not left yet. False when none is open.
bool drop_udp_output(tev_Transport t);

}  // namespace tevk
