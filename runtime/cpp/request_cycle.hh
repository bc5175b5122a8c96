// How a C++ server serves its connections: through main-loop handlers, or with crews of threads
// that take turns at each port and at each connection, and grow while their work overlaps.
#pragma once

#include "tev.hh"

namespace tevcxx {

// Thread bodies; each takes what its name says as the argument.
void port_listener_thread(void* port);
void pass_new_connections(void* unused);
void monitor_outgoing_connection(void* connection);

}  // namespace tevcxx
