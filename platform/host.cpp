/*
 * Wraps the host's name and address lookups, which first check one shared atomic flag that
 * fail_host_lookups sets; dotted_ipv4 only formats and ignores it.
 */
#include "platform_host.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>

namespace plat {
namespace {

std::atomic<bool> lookups_fail{false};

}  // namespace

bool host_name(std::string& name, int& error) {
  if (lookups_fail) {
    error = EHOSTUNREACH;
    return false;
  }
  char buffer[HOST_NAME_MAX + 1] = {};
  // The size passed is one less than the buffer, so the zeroed last byte ends even a truncated
  // name.
  if (::gethostname(buffer, sizeof buffer - 1) != 0) {
    error = errno;
    return false;
  }
  name = buffer;
  return true;
}

bool host_ipv4_address(const char* name, uint32_t& address) {
  if (lookups_fail) return false;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  addrinfo* found = nullptr;
  if (::getaddrinfo(name, nullptr, &hints, &found) != 0 || found == nullptr) return false;
  sockaddr_in inet{};
  // The AF_INET hint makes the result a sockaddr_in, whose s_addr is already in network byte
  // order.
  std::memcpy(&inet, found->ai_addr, sizeof inet);
  address = inet.sin_addr.s_addr;
  ::freeaddrinfo(found);
  return true;
}

std::string dotted_ipv4(uint32_t address) {
  in_addr in{};
  in.s_addr = address;
  char text[INET_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET, &in, text, sizeof text);
  return text;
}

void fail_host_lookups(bool fail) {
  lookups_fail = fail;
}

}  // namespace plat
