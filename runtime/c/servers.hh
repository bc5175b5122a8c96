#pragma once

#include "tevchdrs.h"

namespace tevc {

// The runtime's own true server, made on first need with a listening port and a local port;
// ends the process when it cannot be made.
tev_Server default_server();

// After the server's banking: frees its ports once nothing serves them any more, and without
// threads the connections that banking closed.
void release_served_ports(tev_Server server);

}  // namespace tevc
