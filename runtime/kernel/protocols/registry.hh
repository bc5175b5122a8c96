#pragma once

#include "tevkern_protocols.h"

namespace tevk {

// The record of the protocol that a pinfo names (its text before the first '_', without case),
// or NULL.
tev_Protocol protocol_of_pinfo(const char* pinfo);

}  // namespace tevk
