/* Simple binding: publishing an object under its server id and instance handle in a directory
   that processes share (TEV_BINDING_DIRECTORY), so that others can look it up by that pair. */
#ifndef TEVKERN_BINDING_H
#define TEVKERN_BINDING_H

#include "tevkern_base.h"
#include "tevkern_objects.h"

TEV_BEGIN_DECLS

/* Publishes the object, whose server the caller has entered for the object's class; exits it on
   every path. Answers the ownership proof, which the caller owns and passes back to withdraw,
   or NULL when the object has no handle, the file is another's or cannot be written. */
TEV_EXPORT char* tev_PublishObject(tev_Object object);

/* Withdraws a publication when proof is the one stored. Entered as for publish and exits the
   server; frees proof in every case. */
TEV_EXPORT tev_boolean tev_WithdrawObject(tev_Object object, char* proof);

/* Looks the pair up and answers whether the server's contact info was new or replaced. On
   success *object is the object with its server entered for static_type (the caller exits it);
   otherwise *object is NULL and nothing is entered. */
TEV_EXPORT tev_boolean tev_ReLookupObject(const char* sid, const char* ih, tev_Class static_type,
                                          tev_Object* object);

/* tev_ReLookupObject without the changed flag. */
TEV_EXPORT tev_Object tev_LookupObject(const char* sid, const char* ih, tev_Class static_type);

TEV_END_DECLS

#endif
