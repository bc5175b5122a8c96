#pragma once

#include "tevkern_transports.h"

namespace tevk {

// The maker registered as "sunrpcrm": record marking over the layer that the rest of the tinfo
// names, which must be a reliable byte stream.
tev_TransportCreator make_record_marking_creator(tev_TransportInfo tinfo, tev_Error* err);

// Whether bytes of a message wait in a record-marking transport's input buffer.
bool record_input_waiting(tev_Transport t);

// The layer under a record-marking transport, or NULL for another transport.
tev_Transport record_lower(tev_Transport t);

// Sends at once the large value that a record-marking transport keeps by reference, with what is
// buffered before it; true, doing nothing, for another transport or when it keeps none.
bool send_held_record_output(tev_Transport t, tev_Error* err);

// Drops the message being written on a record-marking transport while none of it has been sent.
bool drop_record_output(tev_Transport t);

}  // namespace tevk
