// How a C++ server serves its connections: through main-loop handlers, or with a thread per
// port, per connection and, on protocols with concurrent requests, per request.
#pragma once

#include "tev.hh"

namespace tevcxx {

// Thread bodies; each takes what its name says as the argument.
void port_listener_thread(void* port);
void pass_new_connections(void* unused);
void monitor_outgoing_connection(void* connection);

}  // namespace tevcxx
