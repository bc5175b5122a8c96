#pragma once

#include <cstdint>

namespace plat {

// The host's number for the calling thread, as traces print it.
std::uint32_t current_thread_id();

}  // namespace plat
