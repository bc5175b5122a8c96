#pragma once

#include "tevkern_calls.h"
#include "tevkern_objects.h"

namespace tevk {

// Gives a received call its caller passport: the one the protocol made, or a new one, with the
// connection's identity appended (borrowed, not owned).
void add_connection_identity(tev_Call call, tev_Passport connection_passport, tev_Error* err);

// Ends the caller passport of a served call: its owned identities are freed, and the record
// may serve the thread's next request. The passport is not to be used afterwards.
void retire_caller_passport(tev_Passport passport, tev_Error* err);

}  // namespace tevk
