#pragma once

// The gathered write of the stream transports, beside the exported socket reads and writes.

#include "tevkern_base.h"
#include "tevkern_errors.h"

namespace tevk {

// Writes first and then second to the socket, waiting for room as _tev_SockWrite does, with one
// gathered send when the socket takes it all; fails as _tev_SockWrite does.
bool sock_write_pair(int fd, const tev_byte* first, tev_cardinal first_length,
                     const tev_byte* second, tev_cardinal second_length, tev_Error* err);

}  // namespace tevk
