/* The operating-system thread package. */
#ifndef TEVKERN_THREADS_H
#define TEVKERN_THREADS_H

#include "tevkern_base.h"
#include "tevkern_errors.h"

TEV_BEGIN_DECLS

/* Switches the kernel to operating-system threads: installs the thread package's wait
   technology, lock technology and alarm-only main loop, whose every alarm is served by a
   thread of its own. It must run before any lock, wait or main-loop use (the installers'
   assertions apply). False when the lock technology could not be installed. Later calls clear
   err and answer true. */
TEV_EXPORT tev_boolean tev_InitializeOSThreading(tev_Error* err);

typedef void (*tev_ThreadProc)(void* arg);

/* Starts a thread that runs proc(arg). False with no_memory, or internal minor 27 when the
   thread could not be started. */
TEV_EXPORT tev_boolean tev_OSForkNewThread(tev_ThreadProc proc, void* arg, tev_Error* err);

/* The host's code of the last failure on this thread, traced under THREAD with the site. */
TEV_EXPORT int _tev_ReportLastError(const char* file, int line);

TEV_END_DECLS

#endif
