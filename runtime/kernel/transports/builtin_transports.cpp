// The transports that the kernel registers from the start.

#include "builtin_transports.hh"

#include "inmem.hh"

namespace tevk {

std::span<const BuiltinTransport> builtin_transports() {
  static const BuiltinTransport transports[] = {
      {"inmem", make_inmem_creator},
  };
  return transports;
}

}  // namespace tevk
