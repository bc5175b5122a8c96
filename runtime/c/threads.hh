#pragma once

// The runtime's mode: single-threaded on the kernel's main loop until the application gives a
// fork procedure before anything started.

#include "tevchdrs.h"

namespace tevc {

// Set once at start-up, read afterwards without a lock.
bool threaded();
// Marks the runtime started; a kernel that another runtime switched to threads makes this one
// threaded too.
void mark_started();

// Starts proc(arg) through the application's fork procedure; only in threaded mode.
void fork_thread(tev_ThreadProc proc, void* arg);
// The same for a thread that the runtime can do without: a fork procedure that reports errors
// makes a failure false (and traced), where fork_thread fails an assertion.
bool try_fork_thread(tev_ThreadProc proc, void* arg);

// A new outgoing connection of a call made here.
void watch_outgoing_connection(tev_Connection connection);

// The debug flag of the serving traces.
inline bool tracing_service() {
  return (_tev_DebugLevel & 0x1000000u) != 0;
}

}  // namespace tevc
