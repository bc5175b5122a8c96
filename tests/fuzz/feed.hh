#pragma once

// The "feed" transport: a byte stream that stands in for TCP, so that a fuzz target hands the
// kernel a peer's bytes without a socket. Each transport made (accepted by a mooring, or created
// for a client) reads the input set last, in reads of a given size, and then the end of the
// stream; what any transport writes is kept until it is taken.

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

// Registers the transport under "feed", and in place of TCP and UDP, so that no handle, however
// mutated, can reach a socket. Call once, before anything else of the kernel.
void register_feed_transport();

// The bytes that the next transport made reads (copied), `chunk` bytes a read at most.
void set_next_input(const uint8_t* data, size_t size, size_t chunk);

// Everything written since the last call.
std::string take_output();

// Lets the listening port accept one connection, then has the connection's input handler called
// until its transport is closed, at most `rounds` times, and lets the alarms then due fire.
// False when the transport is still open.
bool serve_one_connection(int rounds);

// Feed transports that are open now.
int open_transports();

// Closes the idle outgoing connections, so that the next call opens a fresh one.
void drop_idle_connections();

}  // namespace fuzz
