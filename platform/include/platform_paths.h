#pragma once

#include <string>

namespace plat {

// The directory that holds the running program or shared object that contains `address`,
// without a trailing "/". Empty when the host cannot tell.
std::string directory_of_code(const void* address);

}  // namespace plat
