#pragma once

#include "tevkern_objects.h"

namespace tevk {

// Closes the server's connections whose I/O is free: the local port's, the other ports', then
// the outgoing ones. tev_cmu and the server's mutex are held.
tev_Error close_server_connections(tev_Server server);

// Starts closing the server (tev_cmu and its mutex held); the inner form also takes it out of
// the table of servers (tev_smu held too).
void pre_bank_server(tev_Server server);
void inner_bank_server(tev_Server server);

}  // namespace tevk
