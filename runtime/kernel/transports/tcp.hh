#pragma once

#include "tevkern_transports.h"

namespace tevk {

// The maker registered as "tcp": tinfo[0] is "tcp_<host>_<port>".
tev_TransportCreator make_tcp_creator(tev_TransportInfo tinfo, tev_Error* err);

}  // namespace tevk
