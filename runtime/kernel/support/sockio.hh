#pragma once

// The gathered write of the stream transports, beside the exported socket reads and writes.

#include "platform_socket.h"
#include "tevkern_base.h"
#include "tevkern_errors.h"

namespace tevk {

// Writes all the bytes to the socket, waiting for room, as _tev_SockWrite does. With more set to
// yes the host may hold their tail for the next write on the socket, which the caller must make
// (plat::MoreFollows).
bool sock_write(int fd, const void* bytes, tev_cardinal length, plat::MoreFollows more,
                tev_Error* err);
// Writes first and then second as sock_write does, with one gathered send when the socket takes
// it all.
bool sock_write_pair(int fd, const tev_byte* first, tev_cardinal first_length,
                     const tev_byte* second, tev_cardinal second_length, plat::MoreFollows more,
                     tev_Error* err);

}  // namespace tevk
