#pragma once

#include "tevkern_transports.h"

namespace tevk {

// The maker registered as "tcp": tinfo[0] is "tcp_<host>_<port>".
tev_TransportCreator make_tcp_creator(tev_TransportInfo tinfo, tev_Error* err);

// A TCP transport's socket (-1 for another transport), and whether input waits in its buffer.
int tcp_descriptor(tev_Transport t);
bool tcp_input_waiting(tev_Transport t);

}  // namespace tevk
