// Ports: the listening endpoints of true servers, and the accepting of incoming connections
// within the descriptor budget.

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "connections.hh"
#include "locks.hh"
#include "memory.hh"
#include "owned.hh"
#include "platform_process.h"
#include "port.hh"
#include "raise.hh"
#include "registry.hh"
#include "server.hh"
#include "text.hh"
#include "trace.hh"
#include "transport_io.hh"

namespace tevk {
namespace {

constexpr tev_cardinal reply_cache_entries = 5;
constexpr unsigned retry_milliseconds = 250;

// A port that cannot accept for want of descriptors stops watching its listener and tries
// again a little later, so that a pending request does not keep the loop spinning. One alarm
// serves every such port; the list is guarded by tev_cmu.
void resume(tev_Port port);

std::vector<tev_Port>& suspended_ports() {
  static auto* ports = new std::vector<tev_Port>;
  return *ports;
}

tev_Alarm retry_alarm() {
  static tev_Alarm alarm = tev_CreateAlarm();
  return alarm;
}

void retry_listening(void*) {
  Locked calls(tev_cmu);
  const std::vector<tev_Port> waiting = suspended_ports();
  for (tev_Port port : waiting) {
    Locked server(port->po_server->sr_lock);
    resume(port);
  }
}

void suspend(tev_Port port) {
  if (port->po_suspended || port->po_closed) return;
  TEV_TRACE(CONNECTION, "tev_HandleNewConnection:  port %p stops listening for a while.\n",
            static_cast<void*>(port));
  port->po_suspended = true;
  tev_Error err = TEV_INIT_NO_ERR;
  if (port->po_reqHandler)
    port->po_mooring->mo_set_req_handler(port->po_mooring, port->po_server, nullptr, nullptr, &err);
  tev_FreeErrp(&err);
  suspended_ports().push_back(port);
  tev_SetAlarm(retry_alarm(),
               tev_FineTime_Add(tev_FineTime_Now(), tev_FineTime{0, retry_milliseconds}),
               retry_listening, nullptr);
}

void resume(tev_Port port) {
  if (!port->po_suspended) return;
  port->po_suspended = false;
  auto& waiting = suspended_ports();
  waiting.erase(std::remove(waiting.begin(), waiting.end(), port), waiting.end());
  if (port->po_closed || !port->po_reqHandler) return;
  tev_Error err = TEV_INIT_NO_ERR;
  port->po_mooring->mo_set_req_handler(port->po_mooring, port->po_server, port->po_reqHandler,
                                       port->po_reqRock, &err);
  tev_FreeErrp(&err);
}

bool is_local(tev_TransportInfo tinfo) {
  if (!tinfo[0] || tinfo[1]) return false;
  const char* e = tinfo[0];
  if (_tev_StrNCaseCmp(e, "inmem", 5) != 0) return false;
  return e[5] == '\0' || e[5] == '_';
}

void unlink_port(tev_Port port, tev_Server server) {
  if (server->sr_localPort == port) {
    server->sr_localPort = nullptr;
    return;
  }
  for (tev_Port* link = &server->sr_ports; *link; link = &(*link)->po_next) {
    if (*link != port) continue;
    *link = port->po_next;
    return;
  }
  _tev_Assert(0, "ClosePort: not found in server");
}

void trace_new_port(tev_Port port, bool local) {
  if (!tracing(debug_bit::EXPORT | debug_bit::SERVER)) return;
  trace("tev_CreatePort:  new port %p (pinfo=%s, tinfo=", static_cast<void*>(port), port->po_pinfo);
  for (size_t i = 0; port->po_tinfo[i]; ++i) trace("%s%s", i ? "," : "", port->po_tinfo[i]);
  trace(") %s%son server \"%s\".\n", local ? "(local) " : "",
        port->po_server->sr_defaultPort == port ? "(default) " : "", port->po_server->sr_id);
}

}  // namespace

void port_lost_connection(tev_Port port) {
  if (port->po_closed && !port->po_conns.first) unlink_port(port, port->po_server);
}

void close_port(tev_Port port) {
  if (port->po_closed) return;
  port->po_closed = true;
  port->po_tcr->tcr_close(port->po_tcr);
  port->po_tcr = nullptr;
  tev_Error err = TEV_INIT_NO_ERR;
  tev_integer freed = 0;
  if (!port->po_mooring->mo_close(port->po_mooring, &freed, &err)) TEV_MUST_BE_SUCCESS(err);
  port->po_mooring = nullptr;
  adjust_fds_taken(-freed);
  tev_Server server = port->po_server;
  if (server->sr_defaultPort == port) {
    server->sr_defaultPort = nullptr;
    for (tev_Port p = server->sr_ports; p; p = p->po_next)
      if (!p->po_closed) {
        server->sr_defaultPort = p;
        break;
      }
  }
  if (!port->po_conns.first) unlink_port(port, server);
}

}  // namespace tevk

using namespace tevk;

extern "C" {

TEV_EXPORT tev_Port tev_CreatePort(tev_Server server, const char* pinfo, tev_TransportInfo tinfo,
                                   tev_Passport passport, tev_Error* err) {
  if (!pinfo || !tinfo) return nullptr;
  const bool local = is_local(tinfo);
  tev_TransportCreator creator = _tev_GetTransportCreator(tinfo, err);
  if (!creator) return nullptr;
  tev_Protocol protocol = protocol_of_pinfo(pinfo);
  if (!protocol) {
    creator->tcr_close(creator);
    return raise(err, bad_param::no_such_protocol);
  }
  const tev_integer cost = creator->tcr_fd_cost(creator, true);
  {
    Locked held(tev_cmu);
    reduce_fds_to(static_cast<tev_integer>(descriptor_budget()) - cost);
    if (cost > 0 && descriptors_taken() + cost > static_cast<tev_integer>(descriptor_budget())) {
      tev_DebugPrintf("%s %s %s because over FD budget\n", "tev_CreatePort:  can't create port",
                      pinfo, tinfo[0]);
      creator->tcr_close(creator);
      return raise(err, no_resources::over_budget);
    }
    adjust_fds_taken(cost);
  }
  auto port = allocate_zeroed<_tev_Port_s>(err);
  OwnedString pinfo_copy(port ? _tev_Strdup(pinfo) : nullptr);
  tev_integer fds = 0;
  if (pinfo_copy)
    port->po_mooring =
        creator->tcr_create_mooring(creator, &port->po_tinfo, true, &fds, passport, err);
  if (!port || !pinfo_copy || !port->po_mooring) {
    if (port && !pinfo_copy) raise_no_memory(err, std::strlen(pinfo) + 1);
    Locked held(tev_cmu);
    adjust_fds_taken(-cost);
    creator->tcr_close(creator);
    return nullptr;
  }
  port->po_server = server;
  port->po_tcr = creator;
  port->po_pinfo = pinfo_copy.release();
  port->po_protocol = protocol;
  {
    Locked held(tev_cmu);
    adjust_fds_taken(fds - cost);
  }
  {
    Locked held(server->sr_lock);
    if (local) {
      server->sr_localPort = port.get();
    } else {
      port->po_next = server->sr_ports;
      server->sr_ports = port.get();
      if (!server->sr_defaultPort) server->sr_defaultPort = port.get();
    }
  }
  if (!creator->tcr_reliable) {
    port->po_callCache = static_cast<tev_CallCacheEntry*>(
        tev_must_malloc(reply_cache_entries * sizeof(tev_CallCacheEntry)));
    std::memset(port->po_callCache, 0, reply_cache_entries * sizeof(tev_CallCacheEntry));
    port->po_callCacheSize = reply_cache_entries;
  }
  trace_new_port(port.get(), local);
  clear(err);
  return port.release();
}

TEV_EXPORT tev_boolean tev_SetConnectionRequestHandler(tev_Port port, tev_InputHandler handler,
                                                       void* rock, tev_Error* err) {
  bool closed;
  {
    Locked held(port->po_server->sr_lock);
    closed = port->po_closed;
  }
  if (closed) return raise(err, bad_param::closed_port);
  port->po_reqHandler = handler;
  port->po_reqRock = rock;
  return port->po_mooring->mo_set_req_handler(port->po_mooring, port->po_server, handler, rock,
                                              err);
}

TEV_EXPORT tev_boolean tev_WaitForPortConnectionRequest(tev_Port port) {
  tev_AcquireMutex(port->po_server->sr_lock);
  while (port->po_suspended && !port->po_closed) {
    tev_ReleaseMutex(port->po_server->sr_lock);
    plat::sleep_milliseconds(retry_milliseconds);
    tev_AcquireMutex(tev_cmu);
    tev_AcquireMutex(port->po_server->sr_lock);
    resume(port);
    tev_ReleaseMutex(tev_cmu);
  }
  if (port->po_closed) {
    tev_ReleaseMutex(port->po_server->sr_lock);
    return false;
  }
  // The mooring lets go of the server's mutex before it blocks.
  tev_Error err = TEV_INIT_NO_ERR;
  const bool ok = port->po_mooring->mo_wait_for_req(port->po_mooring, port->po_server, &err);
  TEV_MUST_BE_SUCCESS(err);
  return ok;
}

TEV_EXPORT tev_Connection tev_HandleNewConnection(tev_Port port, tev_boolean* closed) {
  tev_Error err = TEV_INIT_NO_ERR;
  tev_Passport passport = tev_CreatePassport(nullptr, &err);
  TEV_MUST_BE_SUCCESS(err);
  tev_Server server = port->po_server;
  tev_integer cost = 0;
  {
    Locked held(server->sr_lock);
    *closed = port->po_closed;
    if (!*closed) cost = port->po_mooring->mo_fd_cost(port->po_mooring, true);
  }
  if (*closed) {
    tev_DestroyPassport(passport, &err);
    return nullptr;
  }
  Locked calls(tev_cmu);
  const auto budget = static_cast<tev_integer>(descriptor_budget());
  if (descriptors_taken() + cost > budget) reduce_fds_to(budget - cost);
  if (cost > 0 && descriptors_taken() + cost > budget) {
    TEV_TRACE(CONNECTION, "HandleNewConnection: FD budget exhausted.\n");
    tev_DestroyPassport(passport, &err);
    Locked held(server->sr_lock);
    suspend(port);
    return nullptr;
  }
  char* peer = nullptr;
  tev_integer fds = 0;
  tev_Transport transport =
      port->po_mooring->mo_accept_client(port->po_mooring, &peer, &fds, passport, &err);
  OwnedString owned_peer(peer);
  adjust_fds_taken(fds);
  if (!transport) {
    // Nothing was accepted this time: a request withdrawn by its peer, or (with an error) no
    // descriptor left, when the listener pauses.
    const bool failed = TEV_ERRNOK(err);
    tev_FreeErrp(&err);
    tev_DestroyPassport(passport, &err);
    if (failed) {
      Locked held(server->sr_lock);
      suspend(port);
    }
    return nullptr;
  }
  Locked held(server->sr_lock);
  // Without a record for it (the port closed meanwhile, or memory short) the client is let go:
  // it finds its connection closed, and the server goes on serving the others.
  auto let_go = [&] {
    tev_FreeErrp(&err);
    tev_integer freed = 0;
    transport->tr_class->tc_close(transport, &freed, &err);
    adjust_fds_taken(-freed);
    tev_DestroyPassport(passport, &err);
    return nullptr;
  };
  if (port->po_closed) {
    *closed = true;
    return let_go();
  }
  tev_Connection c = create_connection(transport, nullptr, peer, port->po_protocol, port->po_pinfo,
                                       port, server, passport, &err);
  if (!c) return let_go();
  TEV_TRACE(CONNECTION, "tev_HandleNewConnection:  new connection <%s> to server \"%s\"\n",
            peer ? peer : "??", server->sr_id);
  return c;
}

TEV_EXPORT void tev_ClosePort(tev_Port port) {
  Locked calls(tev_cmu);
  Locked server(port->po_server->sr_lock);
  close_port(port);
}

TEV_EXPORT void tev_DestroyPort(tev_Port port) {
  Locked calls(tev_cmu);
  Locked server(port->po_server->sr_lock);
  TEV_TRACE(EXPORT, "tev_DestroyPort:  port %p on server %s being destroyed\n",
            static_cast<void*>(port), port->po_server->sr_id);
  close_port(port);
  _tev_Assert(!port->po_conns.first, "DestroyPort: some connections still exist");
  resume(port);  // leaves the list of ports waiting to listen again
  for (tev_cardinal i = 0; i < port->po_callCacheSize; ++i)
    tev_free(port->po_callCache[i].ce_reply.bytes);
  tev_free(port->po_callCache);
  tev_free(port->po_tinfo);
  tev_free(port->po_pinfo);
  tev_free(port);
}

}  // extern "C"

namespace tevk {

bool contact_of_port(tev_Port port, tev_Object object, char** pinfo, tev_TransportInfo* tinfo) {
  *pinfo = port->po_protocol->pr_form_protocol_handle(object);
  *tinfo = port->po_tinfo;
  return *pinfo != nullptr;
}

}  // namespace tevk
