/*
 * Looks up the protocol that FUZZ_PROTOCOL names and builds the matching transport stack.
 */
#include "protocols.hh"

#include <cstdlib>

namespace fuzz {
namespace {

const Protocol protocols[] = {
#include "handles.inc"
};

}  // namespace

const Protocol& target_protocol() {
  for (const Protocol& protocol : protocols)
    if (std::strcmp(protocol.name, FUZZ_PROTOCOL) == 0) return protocol;
  // A name that the table lacks stops the target.
  std::abort();
}

tev_TransportInfo port_tinfo(const Protocol& protocol) {
  // Static, because the returned stack points to these strings; nullptr ends it.
  static char record_marking[] = "sunrpcrm";
  static char tcp[] = "tcp_127.0.0.1_9";
  static char* framed[] = {record_marking, tcp, nullptr};
  static char* stream[] = {tcp, nullptr};
  return protocol.record_marking ? framed : stream;
}

}  // namespace fuzz
