// Closing a server ("banking"): it refuses new objects, leaves the table of servers, closes its
// connections and ports, and frees its tables once its last object has gone.

#include "banking.hh"

#include <utility>

#include "connections.hh"
#include "locks.hh"
#include "port.hh"
#include "raise.hh"
#include "server.hh"
#include "servers.hh"
#include "trace.hh"

namespace tevk {
namespace {

// Closes the connections of one list whose I/O is free; those in use are left to their users.
tev_Error close_free_connections(_tev_ConnectionList& list) {
  tev_Error err = TEV_INIT_NO_ERR;
  tev_Connection next = nullptr;
  for (tev_Connection c = list.first; c; c = next) {
    // Fetched before the connection is touched, because closing and forgetting it can take it off
    // the list.
    next = c->co_links[0].next;
    if (c->co_ioing) continue;
    // Claims the connection's I/O, which close_ioing_connection expects its caller to hold;
    // release_io gives it back.
    c->co_ioing = true;
    close_ioing_connection(c, false);
    // An error ends the walk, and the connections further down the list stay open.
    if (!release_io(c, true, &err)) return err;
    forget_closed_outgoing(c);
  }
  return err;
}

void visit_ports(tev_Server server, void (*visit)(tev_Port)) {
  if (server->sr_localPort) visit(server->sr_localPort);
  tev_Port next = nullptr;
  for (tev_Port p = server->sr_ports; p; p = next) {
    // Read ahead of the visit, since close_port may unlink the port.
    next = p->po_next;
    visit(p);
  }
}

}  // namespace

tev_Error close_server_connections(tev_Server server) {
  tev_Error err = TEV_INIT_NO_ERR;
  auto close_port_connections = [&](tev_Port port) {
    // Once one list has failed, the remaining ones are skipped and the first error is returned.
    if (!TEV_ERRNOK(err)) err = close_free_connections(port->po_conns);
  };
  if (server->sr_localPort) close_port_connections(server->sr_localPort);
  for (tev_Port p = server->sr_ports; p; p = p->po_next) close_port_connections(p);
  if (!TEV_ERRNOK(err)) err = close_free_connections(server->sr_conns);
  return err;
}

void pre_bank_server(tev_Server server) {
  // Makes a second closing harmless. The flag is set before any other work, so a repeated call
  // returns at once.
  if (server->sr_closing) return;
  server->sr_closing = true;
  if (auto* table = static_cast<tev_ObjectTable>(server->sr_objtab)) {
    // Detached before it is freed, so that nobody can reach a dying table through the server.
    server->sr_objtab = nullptr;
    if (table->ot_free_self) table->ot_free_self(table);
  }
  tev_Error err = close_server_connections(server);
  if (TEV_ERRNOK(err)) TEV_MUST_BE_SUCCESS(err);
  if (server->sr_true) visit_ports(server, close_port);
  if (server->sr_objs && server->sr_objs->empty()) {
    _tev_Assert(server->sr_singles->empty(), "BankServer: singles not empty too");
    // The exchange leaves null behind, so the test above fails for tables already gone. A server
    // that still has objects keeps both tables for now.
    delete std::exchange(server->sr_objs, nullptr);
    delete std::exchange(server->sr_singles, nullptr);
  }
}

void inner_bank_server(tev_Server server) {
  pre_bank_server(server);
  forget_server(server);
}

}  // namespace tevk

using namespace tevk;

extern "C" {

TEV_EXPORT void tev_PreBankServer(tev_Server server) {
  // Takes no locks itself; the caller must already hold those that tev_BankServer takes.
  pre_bank_server(server);
}

TEV_EXPORT void tev_InnerBankServer(tev_Server server) {
  inner_bank_server(server);
}

TEV_EXPORT void tev_BankServer(tev_Server server) {
  // The order is fixed: tev_cmu, then tev_smu, then the server's own lock. The guards release them
  // in reverse.
  Locked calls(tev_cmu);
  Locked servers(tev_smu);
  Locked held(server->sr_lock);
  inner_bank_server(server);
}

TEV_EXPORT int tev_BankAndScanServer(tev_Server server, int (*proc)(tev_Object, void*), void* rock,
                                     int* ioing) {
  // For a true server tev_gcmu comes before all the other locks, and it is released last.
  if (server->sr_true) tev_AcquireMutex(tev_gcmu);
  int result = 0;
  {
    Locked calls(tev_cmu);
    {
      Locked servers(tev_smu);
      // Taken by hand, without a guard, because it must outlive the inner block: tev_smu is
      // released there, while the scan and the count below still need the server held.
      tev_AcquireMutex(server->sr_lock);
      inner_bank_server(server);
    }
    result = tev_ScanServerObjs(server, proc, rock);
    // Counts the connections that closing skipped because their I/O was in use; a caller without
    // interest passes null.
    if (ioing) *ioing = static_cast<int>(tev_NumIoingConnsOfServer(server));
    tev_ReleaseMutex(server->sr_lock);
  }
  if (server->sr_true) tev_ReleaseMutex(tev_gcmu);
  return result;
}

TEV_EXPORT tev_cardinal tev_NumIoingConnsOfServer(tev_Server server) {
  tev_cardinal n = 0;
  auto count = [&n](const _tev_ConnectionList& list) {
    for (tev_Connection c = list.first; c; c = c->co_links[0].next) n += c->co_ioing ? 1 : 0;
  };
  if (server->sr_localPort) count(server->sr_localPort->po_conns);
  for (tev_Port p = server->sr_ports; p; p = p->po_next) count(p->po_conns);
  count(server->sr_conns);
  return n;
}

TEV_EXPORT void tev_SetServerDefaultPort(tev_Server server, tev_Port port) {
  Locked held(server->sr_lock);
  // A null port, a closed one or one of another server is ignored silently, and the earlier
  // default stays.
  if (port && port->po_server == server && !port->po_closed) server->sr_defaultPort = port;
}

}  // extern "C"
