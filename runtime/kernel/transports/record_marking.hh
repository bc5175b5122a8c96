#pragma once

#include "tevkern_transports.h"

namespace tevk {

// The maker registered as "sunrpcrm": record marking over the layer that the rest of the tinfo
// names, which must be a reliable byte stream.
tev_TransportCreator make_record_marking_creator(tev_TransportInfo tinfo, tev_Error* err);

// Drops the message being written on a record-marking transport while none of it has been sent.
bool drop_record_output(tev_Transport t);

}  // namespace tevk
