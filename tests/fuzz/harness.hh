#pragma once

// What every target does first: failures end the run loudly, and nothing can reach the network.

#include <cstddef>
#include <cstdint>

namespace fuzz {

// Failed assertions, failed consistency checks and unrecoverable allocations abort the process,
// so that the fuzzer reports them instead of sleeping for ever; host lookups fail; TCP and UDP
// are replaced by the feed transport. Idempotent.
void prepare_kernel();

// How many bytes a read of the feed hands over for an input of `size` bytes: mostly whole
// buffers, and for some inputs a few bytes at a time, so that messages also arrive in pieces.
size_t chunk_for(const uint8_t* data, size_t size);

}  // namespace fuzz
