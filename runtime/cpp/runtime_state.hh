// Process-wide state of the C++ runtime: whether it started and runs threads, the procedures
// that start threads, the application's main loop, the true-object handle counter and the
// garbage-collection callback object.
#pragma once

#include "tev.hh"

namespace tevcxx {

// Marks the runtime started (a server exists or a loop ran); threads can no longer be chosen.
// A kernel that another runtime switched to threads makes this one threaded too.
void mark_started();
// Marks it started and threaded when it was neither; false otherwise.
bool start_threaded(tevForkProc fork);
bool threaded();

// Runs proc (argument) on a thread of its own through the application's fork procedure.
void fork_thread(void (*proc)(void*), void* argument);

void keep_fork_with_error(tevForkProcWithError fork3);
tevForkProcWithError fork_with_error();

// The instance handle of the next true object that has none: "2", "3", ... ("1" is the
// garbage-collection callback object's). A new string (malloc), NULL when memory is short.
char* next_instance_handle();

// The transport info of every server's local port.
tev_TransportInfo local_transport_info();
bool is_local_transport_info(tev_TransportInfo tinfo);

// Makes the server and the object that answer the garbage-collection pings of other address
// spaces, once, and registers the object with the kernel. Call with nothing entered.
void ensure_gc_callback();

}  // namespace tevcxx
