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
