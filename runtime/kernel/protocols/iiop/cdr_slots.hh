#pragma once

#include "tevkern_protocols.h"

namespace tevk::iiop {

// Fills the value slots of the IIOP record with CDR: every value aligned to its size from the
// position of the call's packet (ca_prdata), written little-endian and read in the order of the
// message. Object references are left to the object-key code.
void fill_cdr_value_slots(tev_Protocol protocol);

}  // namespace tevk::iiop
