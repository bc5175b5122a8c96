#pragma once

// This host's name and address, for the transports and for invented identifiers.

#include "tevkern_errors.h"

// This host's name, looked up once and kept (the kernel's). A host without a name fails an
// assertion.
const char* _tev_CurrentHostName();

// This host's first IPv4 address as dotted text (the kernel's; do not free), with its name and
// its address in network byte order through the optional out-arguments. NULL with internal minor
// 21 (no name), 22 (no address) or no_memory; nothing is kept after a failure, so a later call
// asks again.
const char* _tev_CurrentHostIPAddrString(const char** name, tev_cardinal* address, tev_Error* err);

// Broken pipes raise no signal here: sockets are written so that a closed peer is an error.
inline void _tev_HandleSIGPIPE() {}
