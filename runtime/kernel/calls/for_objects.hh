#pragma once

// What objects need of calls and ports: the one way from objects/ into calls/.

#include "tevkern_objects.h"
#include "tevkern_transports.h"

namespace tevk {

// The protocol info and transport info under which the port reaches the object: a new pinfo
// string (the caller frees it) and the port's tinfo (the port's). False when the port's protocol
// has no identifiers for the object's class.
bool contact_of_port(tev_Port port, tev_Object object, char** pinfo, tev_TransportInfo* tinfo);

}  // namespace tevk

namespace tevk {

// The kernel's own remote operations, served by tev_ReceiveRequest.
void get_types_stub(tev_Call call);
void is_a_stub(tev_Call call);
void ping_stub(tev_Call call);

// Asks a surrogate's server for the object's type string and picks the most specific local
// class it names; NULL when there is none. No server is entered.
tev_Class find_class_via_rpc(tev_Object object);

}  // namespace tevk
