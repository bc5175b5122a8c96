#pragma once

// A call whose connection writes into, or reads from, a byte buffer: the marshalling of one
// protocol without a socket. For tests linked with the kernel's internal modules.

#include <utility>
#include <vector>

#include "connection.hh"
#include "registry.hh"
#include "tevkern.h"
#include "transport_io.hh"

namespace tevt {

using Bytes = std::vector<tev_byte>;

struct BufferCall {
  _tev_Connection_s connection{};
  tev_Call_s call{};
  Bytes input;

  // Reads input when it is given, else writes into a buffer that grows; over Sun RPC.
  explicit BufferCall(Bytes in = {}) : input(std::move(in)) {
    tev_Error err = TEV_INIT_NO_ERR;
    connection.co_protocol = tevk::protocol_of_pinfo("sunrpc");
    connection.co_transport =
        _tev_BufferTransport(input.empty() ? 64 : static_cast<tev_cardinal>(input.size()),
                             input.empty() ? nullptr : input.data(), &err);
    call.ca_connection = &connection;
    call.ca_transport = connection.co_transport;
  }
  BufferCall(const BufferCall&) = delete;
  BufferCall& operator=(const BufferCall&) = delete;

  // What was written; the buffer is closed, so this is the call's last use.
  Bytes written() {
    tev_Error err = TEV_INIT_NO_ERR;
    tev_cardinal length = 0;
    tev_byte* bytes = nullptr;
    _tev_CloseBufferTransport(connection.co_transport, &length, &bytes, &err);
    connection.co_transport = nullptr;
    Bytes out(bytes, bytes + length);
    tev_free(bytes);
    return out;
  }

  ~BufferCall() {
    tev_Error err = TEV_INIT_NO_ERR;
    if (connection.co_transport)
      _tev_CloseBufferTransport(connection.co_transport, nullptr, nullptr, &err);
  }
};

}  // namespace tevt
