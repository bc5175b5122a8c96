// The protocols that the kernel registers from the start.

#include "builtin_protocols.hh"

#include "brantle.hh"
#include "giop.hh"
#include "http.hh"
#include "sunrpc.hh"

namespace tevk {

std::span<const BuiltinProtocol> builtin_protocols() {
  static const BuiltinProtocol protocols[] = {
      {"sunrpc", sunrpc::plain_protocol},
      {"bsunrpc", sunrpc::batching_protocol},
      {"csunrpc", sunrpc::concurrent_protocol},
      {"bcsunrpc", sunrpc::batching_concurrent_protocol},
      // The system's own protocol.
      {"brantle", brantle::protocol},
      {"iiop", iiop::protocol},
      {"http", http::protocol},
  };
  return protocols;
}

}  // namespace tevk
