// How a C++ server serves its connections: through main-loop handlers, or with a thread per
// port and a crew of threads per connection, which grows while its requests overlap.
#pragma once

#include "tev.hh"

namespace tevcxx {

// Thread bodies; each takes what its name says as the argument.
void port_listener_thread(void* port);
void pass_new_connections(void* unused);
void monitor_outgoing_connection(void* connection);

}  // namespace tevcxx
