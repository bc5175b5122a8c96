// tevServer: true servers with their ports and object tables, and the switch to threads.

#include <cstdio>

#include "call_errors.hh"
#include "request_cycle.hh"
#include "runtime_state.hh"

tevServer::tevServer(char* id, tevObjectTable* table) : kernelServer(nullptr) {
  tevcxx::mark_started();
  tev_ObjectTable record = nullptr;
  if (table) {
    record = static_cast<tev_ObjectTable>(tev_full_must_malloc(sizeof *record, __FILE__, __LINE__));
    record->ot_object_of_ih = ObjectTableObjectOfIH;
    record->ot_free_self = ObjectTableFreeSelf;
    record->ot_rock = table;
  }
  if (!id || !*id) id = tev_InventID();
  _tev_Assert(id != nullptr, "tevServer: no memory for an invented id");
  kernelServer = tev_CreateTrueServer(id, record, tev::CppLangIdx());
  AddPort("sunrpc", tevcxx::local_transport_info(), tev_FALSE);
  tevcxx::ensure_gc_callback();
}

tev_Object tevServer::ObjectTableObjectOfIH(tev_ObjectTable table, const char* ih) {
  auto* objects = static_cast<tevObjectTable*>(table->ot_rock);
  tevObject* object = objects->ObjectOfInstanceHandle(const_cast<char*>(ih));
  return object ? object->TEVEnsureKernelObject() : nullptr;
}

void tevServer::ObjectTableFreeSelf(tev_ObjectTable table) {
  delete static_cast<tevObjectTable*>(table->ot_rock);
  tev_free(table);
}

tev_Boolean tevServer::AddPort(const char* pinfo, tev_TransportInfo tinfo,
                               tev_Boolean set_default) {
  tev_Port port = tev::CreatePort(kernelServer, pinfo, tinfo);
  if (!port) {
    std::fputs("tevServer::Start:  Error:  Couldn't open port.\n", stderr);
    return tev_FALSE;
  }
  if (set_default) tev::SetServerDefaultPort(kernelServer, port);
  if (tevcxx::threaded() && !tevcxx::is_local_transport_info(tinfo)) {
    tevcxx::fork_thread(tevcxx::port_listener_thread, port);
    return tev_TRUE;
  }
  tev_Error err = TEV_INIT_NO_ERR;
  tev_SetConnectionRequestHandler(port, ReadConnectionRequest, port, &err);
  TEV_MUST_BE_SUCCESS(err);
  return tev_TRUE;
}

tev_Server tevServer::KernelServer() {
  return kernelServer;
}

tev_Boolean tevServer::SetFork(tevForkProc fork) {
  if (!fork || !tevcxx::start_threaded(fork)) return tev_FALSE;
  tev::CppLangIdx();
  // Declared before the thread starts: its first wait for a connection must find it declared.
  tev_Error err = TEV_INIT_NO_ERR;
  tev_NewConnectionGetterForked(&err);
  TEV_MUST_BE_SUCCESS(err);
  tevcxx::fork_thread(tevcxx::pass_new_connections, nullptr);
  return tev_TRUE;
}

namespace {

void errless_fork(void (*proc)(void*), void* argument) {
  tevForkProcWithError fork3 = tevcxx::fork_with_error();
  if (!fork3) {
    std::fputs("tevsrvr::ErrlessFork invoked with theForkProc=NIL!\n", stderr);
    return;
  }
  tev_Error err = TEV_INIT_NO_ERR;
  fork3(proc, argument, &err);
  TEV_MUST_BE_SUCCESS(err);
}

}  // namespace

tev_Boolean tevServer::StartThreading(tev_Boolean (*init)(tev_Error* err),
                                      tevForkProcWithError fork3) {
  tev_Error err = TEV_INIT_NO_ERR;
  if (!init || !init(&err)) {
    tev_DebugPrintf(
        "tevServer::StartThreading(%p, %p) got kernel error %s (raised at line %d of %s) during "
        "setup!\n",
        reinterpret_cast<void*>(init), reinterpret_cast<void*>(fork3),
        tev_GetErrorTypeDetails(err.type)->name, err.line, err.file ? err.file : "?");
    if (TEV_ERRNOK(err)) tev_FreeErrp(&err);
    return tev_FALSE;
  }
  tevcxx::keep_fork_with_error(fork3);
  return SetFork(errless_fork);
}

void tevServer::MonitorConn(tev_Connection connection) {
  tevcxx::fork_thread(tevcxx::monitor_outgoing_connection, connection);
}

void tevServer::Run() {
  int stop = 0;
  Stoppable_Run(&stop);
}

void tevServer::Stoppable_Run(int* stop) {
  tevcxx::mark_started();
  tev_RunMainLoop(stop);
}
