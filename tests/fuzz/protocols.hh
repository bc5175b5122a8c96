#pragma once

// The four protocols as the server and client targets speak them, over the feed transport in
// place of TCP. FUZZ_PROTOCOL, set by the build, names the one a target speaks.

#include <cstring>

#include "tevkern.h"

namespace fuzz {

struct Protocol {
  const char* name;
  const char* pinfo;
  bool record_marking;  // Sun RPC and brantle frame their messages on a stream
  // The binding handles of the server's three objects (diamond, canvas, extra), as the server
  // target writes them for its port.
  const char* handles[3];
};

const Protocol& target_protocol();

// The transport stack of the server's port; the feed stands in for its TCP.
tev_TransportInfo port_tinfo(const Protocol& protocol);

constexpr const char* server_id = "fzremote";

}  // namespace fuzz
