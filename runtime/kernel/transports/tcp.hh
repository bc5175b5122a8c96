#pragma once

#include "platform_socket.h"
#include "tevkern_transports.h"

namespace tevk {

// The maker registered as "tcp": tinfo[0] is "tcp_<host>_<port>".
tev_TransportCreator make_tcp_creator(tev_TransportInfo tinfo, tev_Error* err);

// A TCP transport's socket (-1 for another transport), and whether input waits in its buffer.
int tcp_descriptor(tev_Transport t);
bool tcp_input_waiting(tev_Transport t);
// Lets the next read of a TCP transport wait for its bytes; false for another transport, or a
// socket that cannot wait (one accepted, or one whose mode could not be changed).
bool tcp_let_next_read_wait(tev_Transport t);

// Writes the pieces in order on t: one gathered send when t is a TCP transport without an output
// buffer (as under record marking), a write of each through its class otherwise, the last with
// flush unless more is yes. With more set to yes the socket may hold their tail until the
// caller's next write on t (plat::MoreFollows).
bool write_gathered(tev_Transport t, std::span<const plat::SendPiece> pieces,
                    plat::MoreFollows more, tev_Error* err);

// Reads on t what waits, up to first_length bytes into first and then up to second_length more
// into second: one scattered receive when t is a TCP transport without an input buffer (as under
// record marking), a read of first alone through its class otherwise. Answers the count read
// into both; report and err as for a read through the class.
tev_cardinal read_pair(tev_Transport t, tev_byte* first, tev_cardinal first_length,
                       tev_byte* second, tev_cardinal second_length, tev_TransportReport* report,
                       tev_Error* err);

}  // namespace tevk
