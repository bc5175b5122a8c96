#pragma once

#include <cstdint>
#include <string>

namespace plat {

// This host's name; false (with the host's error code in `error`) when it cannot be had.
bool host_name(std::string& name, int& error);

// The first IPv4 address of `name`, in network byte order; false when it has none.
bool host_ipv4_address(const char* name, uint32_t& address);

// An IPv4 address in network byte order as dotted text ("127.0.0.1").
std::string dotted_ipv4(uint32_t address);

// While set, host_name and host_ipv4_address fail (a test's way to stand for a host without
// a name or an address).
void fail_host_lookups(bool fail);

}  // namespace plat
