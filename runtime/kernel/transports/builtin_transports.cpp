// The transports that the kernel registers from the start.

#include "builtin_transports.hh"

#include "inmem.hh"
#include "record_marking.hh"
#include "tcp.hh"
#include "udp.hh"

namespace tevk {

std::span<const BuiltinTransport> builtin_transports() {
  static const BuiltinTransport transports[] = {
      {"udp", make_udp_creator},
      {"tcp", make_tcp_creator},
      {"sunrpcrm", make_record_marking_creator},
      {"inmem", make_inmem_creator},
  };
  return transports;
}

}  // namespace tevk
