#pragma once

#include <cstdint>

namespace plat {

// The host's number for the calling thread, as traces print it.
std::uint32_t current_thread_id();

// The host's code of the last failed call on this thread, and its text.
int last_error();
const char* error_text(int code);

}  // namespace plat
