// The protocols that the kernel registers from the start.

#include "builtin_protocols.hh"

namespace tevk {

std::span<const BuiltinProtocol> builtin_protocols() {
  return {};
}

}  // namespace tevk
