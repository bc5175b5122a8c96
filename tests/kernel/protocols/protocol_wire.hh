#pragma once

#include <utility>
#include <vector>

#include "connection.hh"
#include "registry.hh"
#include "tevkern.h"
#include "transport_io.hh"

namespace tevt {

using Bytes = std::vector<tev_byte>;

// A call on an in-memory connection: the protocol speaks on one end, and the test writes or
// reads the raw messages at the other. It points at itself, so it stays where it is made.
struct ProtocolWire {
  tev_TransportCreator creator = nullptr;
  tev_Mooring mooring = nullptr;
  tev_Transport client = nullptr;
  tev_Transport server = nullptr;
  _tev_Connection_s connection{};
  tev_Call_s call{};
  tev_Protocol protocol;

  static void accept(void* rock) {
    auto* self = static_cast<ProtocolWire*>(rock);
    tev_Error err = TEV_INIT_NO_ERR;
    self->server = self->mooring->mo_accept_client(self->mooring, nullptr, nullptr, nullptr, &err);
  }

  // The protocol speaks on the server end unless `client_side`; `input` is sent to it first.
  explicit ProtocolWire(const char* pinfo, Bytes input = {}, bool client_side = false) {
    tev_Error err = TEV_INIT_NO_ERR;
    char* local[] = {const_cast<char*>("inmem_"), nullptr};
    creator = _tev_GetTransportCreator(local, &err);
    mooring = creator->tcr_create_mooring(creator, nullptr, true, nullptr, nullptr, &err);
    mooring->mo_set_req_handler(mooring, nullptr, accept, this, &err);
    client = creator->tcr_create_transport(creator, true, nullptr, nullptr, &err);
    protocol = tevk::protocol_of_pinfo(pinfo);
    connection.co_protocol = protocol;
    connection.co_protocolData = protocol->pr_create_data_block(&err);
    connection.co_transport = client_side ? client : server;
    call.ca_connection = &connection;
    protocol->pr_init_call(&call, &err);
    if (!input.empty()) send(client_side ? server : client, input);
  }

  static void send(tev_Transport t, const Bytes& bytes) {
    tev_Error err = TEV_INIT_NO_ERR;
    t->tr_class->tc_begin_message(t, false, &err);
    _tev_transportWriteBytes(t, bytes.data(), static_cast<tev_cardinal>(bytes.size()), &err);
    t->tr_class->tc_end_message(t, true, nullptr, &err);
  }

  // Ends the message that the protocol's end is writing and answers its bytes.
  Bytes written() {
    tev_Error err = TEV_INIT_NO_ERR;
    tev_Transport t = connection.co_transport;
    t->tr_class->tc_end_message(t, true, nullptr, &err);
    tev_Transport peer = t == client ? server : client;
    if (peer->tr_class->tc_begin_message(peer, true, &err) != tev_ReadHeaderResult_Success)
      return {};
    Bytes out(peer->tr_inBuff, peer->tr_inBuff + peer->tr_inLimit);
    peer->tr_class->tc_end_message(peer, false, nullptr, &err);
    return out;
  }

  tev_ReadHeaderResultCode read_header(tev_cardinal* reply, tev_cardinal* sn) {
    tev_Error err = TEV_INIT_NO_ERR;
    return protocol->pr_read_header(&call, reply, sn, &err);
  }

  ProtocolWire(const ProtocolWire&) = delete;
  ProtocolWire& operator=(const ProtocolWire&) = delete;

  ~ProtocolWire() {
    tev_Error err = TEV_INIT_NO_ERR;
    protocol->pr_free_data_block(connection.co_protocolData);
    tev_DestroyPassport(call.ca_caller, &err);
    client->tr_class->tc_close(client, nullptr, &err);
    server->tr_class->tc_close(server, nullptr, &err);
    mooring->mo_close(mooring, nullptr, &err);
    creator->tcr_close(creator);
  }
};

}  // namespace tevt
