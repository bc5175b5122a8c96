/* Distributed garbage collection: an address space's callback object, and whether an object
   must be kept because of interest from elsewhere. */
#ifndef TEVKERN_GC_H
#define TEVKERN_GC_H

#include "tevkern_base.h"
#include "tevkern_objects.h"

TEV_BEGIN_DECLS

/* Sets this address space's GC callback object, a true object of the GC callback type on a
   server with a listening port; it may be set once (a second call fails an assertion).
   Answers the object. */
TEV_EXPORT tev_Object tev_SetGcClient(tev_Object object);

/* The address space's GC callback object, or NULL while none is set. A language runtime that
   finds one set by another runtime of the same process registers none of its own. */
TEV_EXPORT tev_Object tev_GetGcClient(void);

/* Whether the object must be kept for others: it has GC clients, or it is collectible and a
   reference to it went out less than its timeout ago, or it has holds, or it is a surrogate
   whose registration is running and not yet done. The object's server is entered. */
TEV_EXPORT tev_boolean tev_VeryInterested(tev_Object object);

TEV_END_DECLS

#endif
