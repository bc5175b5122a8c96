// The runtime's mode, the switch to threads before anything started, the threads that watch
// outgoing connections, and running the runtime.

#include "threads.hh"

#include <chrono>
#include <thread>

#include "objects.hh"
#include "servers.hh"

namespace {

// Written once at start-up, read afterwards without a lock.
bool started = false;
bool is_threaded = false;
TEV_C_ForkProc fork_procedure = nullptr;
TEV_C_ForkProcWithError fork_with_error = nullptr;

// The watch ends when the connection closes, and the connection is then the watcher's to free.
// A peer that goes away is no fault of this process; anything else is.
void monitor_outgoing_connection(void* argument) {
  auto* connection = static_cast<tev_Connection>(argument);
  tev_Error err = TEV_INIT_NO_ERR;
  tev_OutgoingConnectionThreadProc(connection, &err);
  if (err.type == tev_ErrorType_comm_failure) tev_FreeErrp(&err);
  TEV_MUST_BE_SUCCESS(err);
  tev_DestroyConnection(connection);
}

[[noreturn]] void pass_new_connections(void* /*unused*/) {
  for (;;) {
    tev_Error err = TEV_INIT_NO_ERR;
    tev_Connection connection = tev_OtherNewConnection(&err);
    TEV_MUST_BE_SUCCESS(err);
    if (connection) tevc::fork_thread(monitor_outgoing_connection, connection);
  }
}

void errless_fork(tev_ThreadProc proc, void* arg) {
  tev_Error err = TEV_INIT_NO_ERR;
  fork_with_error(proc, arg, &err);
  TEV_MUST_BE_SUCCESS(err);
}

// The fork of a runtime that follows a kernel which another runtime switched to threads.
void kernel_fork(tev_ThreadProc proc, void* arg) {
  tev_Error err = TEV_INIT_NO_ERR;
  tev_OSForkNewThread(proc, arg, &err);
  TEV_MUST_BE_SUCCESS(err);
}

const char* error_name(const tev_Error& err) {
  return tev_GetErrorTypeDetails(err.type)->name;
}

}  // namespace

namespace tevc {

bool threaded() {
  return is_threaded;
}

void mark_started() {
  // The kernel already has threads when another runtime of this process switched it: serving
  // from its main loop would then be refused, so this runtime takes threads too.
  if (!started && tev_CanCondition()) TEV_C_SetFork(kernel_fork);
  started = true;
}

void fork_thread(tev_ThreadProc proc, void* arg) {
  fork_procedure(proc, arg);
}

bool try_fork_thread(tev_ThreadProc proc, void* arg) {
  TEV_C_ForkProcWithError fork = fork_procedure == errless_fork  ? fork_with_error
                                 : fork_procedure == kernel_fork ? tev_OSForkNewThread
                                                                 : nullptr;
  if (!fork) {
    fork_procedure(proc, arg);  // an application's plain fork cannot tell
    return true;
  }
  tev_Error err = TEV_INIT_NO_ERR;
  if (fork(proc, arg, &err) && !TEV_ERRNOK(err)) return true;
  tev_DebugPrintf("tev:  can't start a thread: %s.\n",
                  TEV_ERRNOK(err) ? error_name(err) : "refused by the fork procedure");
  tev_FreeErrp(&err);
  return false;
}

void watch_outgoing_connection(tev_Connection connection) {
  // Without threads the kernel's main loop watches it.
  if (is_threaded) fork_thread(monitor_outgoing_connection, connection);
}

}  // namespace tevc

extern "C" {

TEV_EXPORT tev_boolean TEV_C_SetFork(TEV_C_ForkProc fork) {
  if (started || !fork) return tev_FALSE;
  started = true;
  fork_procedure = fork;
  is_threaded = true;
  tevc::language_index();
  tevc::default_server();  // its port gets a listener thread
  // The getter is declared before its thread starts, so that no hand-off finds it missing.
  tev_Error err = TEV_INIT_NO_ERR;
  tev_NewConnectionGetterForked(&err);
  TEV_MUST_BE_SUCCESS(err);
  tevc::fork_thread(pass_new_connections, nullptr);
  return tev_TRUE;
}

TEV_EXPORT tev_boolean TEV_C_EnableThreads(tev_boolean (*init)(tev_Error* err),
                                           TEV_C_ForkProcWithError fork) {
  if (!init || !fork) {
    tev_DebugPrintf("tev:TEV_C_EnableThreads given silly arguments!\n");
    return tev_FALSE;
  }
  // Too late for the runtime: the kernel is left as it is.
  if (started) return tev_FALSE;
  tev_Error err = TEV_INIT_NO_ERR;
  if (!init(&err)) {
    tev_DebugPrintf(
        "TEV_C_EnableThreads:  error %s (raised at line %d of %s) attempting to set TEV kernel "
        "multi-threaded!\n",
        error_name(err), err.line, err.file ? err.file : "");
    tev_FreeErrp(&err);
    return tev_FALSE;
  }
  fork_with_error = fork;
  return TEV_C_SetFork(errless_fork);
}

TEV_EXPORT void TEV_C_Run(void) {
  tevc::mark_started();
  if (is_threaded) {
    // The listener and connection threads serve; this one only stays.
    for (;;) std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  int stop = 0;
  tev_RunMainLoop(&stop);
}

TEV_EXPORT void TEV_C_Stoppable_Run(int* stop) {
  started = true;
  tev_RunMainLoop(stop);
}

}  // extern "C"
