/* IIOP: the interoperable object references by which other ORBs name our objects. */
#ifndef TEVKERN_IIOP_H
#define TEVKERN_IIOP_H

#include "tevkern_base.h"
#include "tevkern_errors.h"
#include "tevkern_objects.h"

TEV_BEGIN_DECLS

/* The object's IOR as "IOR:" and upper-case hex, a new string that the caller frees; for NULL
   a new empty string. The object's server mutex is held (its binding handle is needed). NULL
   with err set when the object has no binding handle or memory is short. */
TEV_EXPORT char* tev_IOROfObject(tev_Object object, tev_Error* err);

TEV_END_DECLS

#endif
