// How a C++ server serves its connections: through main-loop handlers, or with a thread per
// port, per connection and, on protocols with concurrent requests, per request.
#pragma once

#include "tev.hh"

namespace tevcxx {

// Thread bodies; each takes what its name says as the argument.
// Registers the handler that serves the connection's requests; the handler may run at once.
// A connection that its peer has closed is freed here, or once the outermost registration of
// this thread returns.
tev_boolean register_request_handler(tev_Connection connection, tev_Error* err);
void port_listener_thread(void* port);
void pass_new_connections(void* unused);
void monitor_outgoing_connection(void* connection);

}  // namespace tevcxx
