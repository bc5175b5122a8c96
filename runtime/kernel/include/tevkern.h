/* The kernel's interface, for generated code, the language runtimes and applications. Plain C11;
   usable from C++. */
#ifndef TEVKERN_H
#define TEVKERN_H

#include "tevkern_base.h"

#include "tevkern_assert.h"
#include "tevkern_binding.h"
#include "tevkern_calls.h"
#include "tevkern_containers.h"
#include "tevkern_debug.h"
#include "tevkern_errors.h"
#include "tevkern_gc.h"
#include "tevkern_host.h"
#include "tevkern_iiop.h"
#include "tevkern_locks.h"
#include "tevkern_mainloop.h"
#include "tevkern_marshal.h"
#include "tevkern_memory.h"
#include "tevkern_objects.h"
#include "tevkern_protocols.h"
#include "tevkern_threads.h"
#include "tevkern_time.h"
#include "tevkern_transports.h"
#include "tevkern_waits.h"

#endif
