#pragma once

// The gathered write and scattered read of the stream transports, beside the exported socket
// reads and writes.

#include "platform_socket.h"
#include "tevkern_base.h"
#include "tevkern_errors.h"
#include "tevkern_waits.h"

namespace tevk {

// Writes all the bytes to the socket, waiting for room, as _tev_SockWrite does. With more set to
// yes the host may hold their tail for the next write on the socket, which the caller must make
// (plat::MoreFollows).
bool sock_write(int fd, const void* bytes, tev_cardinal length, plat::MoreFollows more,
                tev_Error* err);
// Writes the pieces in order as sock_write does, with one gathered send when the socket takes
// them all.
bool sock_write_gathered(int fd, std::span<const plat::SendPiece> pieces, plat::MoreFollows more,
                         tev_Error* err);

// Reads what arrives as _tev_NbSockRead does, waiting for its first bytes when none wait yet
// (on a socket made blocking).
tev_cardinal sock_read_waiting(int fd, void* buffer, tev_cardinal length,
                               tev_TransportReport* report, tev_Error* err);

// Reads what waits, up to first_length bytes into first and then up to second_length more into
// second, in one receive, as _tev_NbSockRead does: the count read into both, or 0 with
// report->eof at the end of the stream.
tev_cardinal sock_read_pair(int fd, tev_byte* first, tev_cardinal first_length, tev_byte* second,
                            tev_cardinal second_length, tev_TransportReport* report,
                            tev_Error* err);

}  // namespace tevk
