#pragma once

// Sun RPC credentials: what a request carries of its caller's identities.

#include "tevkern_calls.h"

namespace tevk::sunrpc {

// Writes the credentials and the verifier of a request: the identity named by
// TEV_SUNRPC_PREFERRED_IDENTITY when the caller's passport holds one that pickles, else
// AUTH_NULL twice.
bool output_credentials(tev_Call call, tev_Error* err);

// Reads a request's credentials and verifier, adding the identity they carry to the call's
// caller passport.
bool input_credentials(tev_Call call, tev_Error* err);

// Reads a counted opaque body and drops it.
bool drop_counted_body(tev_Call call, tev_Error* err);

}  // namespace tevk::sunrpc
