#pragma once

// What objects need of calls and ports: the one way from objects/ into calls/.

#include <functional>

#include "tevkern_calls.h"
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

// The one client routine and stub frame of the kernel's own remote operations.
using Writer = std::function<void(tev_Call, tev_Error*)>;
using Reader = std::function<void(tev_Call, tev_Error*)>;
using Answer = std::function<bool(tev_Call, tev_Object, tev_Error*)>;
using Sizer = std::function<tev_cardinal(tev_Call, tev_Error*)>;

// Values of a request or a reply: how many octets they take (asked only of protocols that need
// sizes before writing) and how they are written. Either may be empty.
struct Values {
  Sizer size;
  Writer write;
};

// A root-method call on a surrogate: the object as its discriminator, then the arguments; on a
// normal reply `read` takes the results. Answers the protocol exception (KernelError with err);
// *started (when given) tells whether the call got as far as being begun.
tev_ProtocolException root_call(tev_Object object, tev_cardinal method_id, const Values& arguments,
                                const Reader& read, tev_Error* err, bool* started = nullptr);

// Reads the discriminator object (held while the method runs) and the arguments, then runs
// `answer`, which writes a reply and answers true, or answers false for a GarbageArguments reply.
void root_stub(tev_Call call, const Reader& read, const Answer& answer);

// Writes a normal reply of these results; true.
bool reply_with(tev_Call call, const Values& results, tev_Error* err);

// Closes the connections of a server whose last object went (tev_cmu and its mutex held).
tev_Error close_server_connections(tev_Server server);

// Asks a surrogate's server for the object's type string and picks the most specific local
// class it names; NULL when there is none. No server is entered.
tev_Class find_class_via_rpc(tev_Object object);
// The same for another ORB's object (sid "CORBA:", ih "$"), by asking it whether it is of each
// known subtype of its static type, in turn; NULL when a call fails. No server is entered.
tev_Class iiop_find_class_via_rpc(tev_Object object);

}  // namespace tevk
