/* Identifiers that are unique across hosts and time, and the one-time charge of broken pipes. */
#ifndef TEVKERN_HOST_H
#define TEVKERN_HOST_H

#include "tevkern_base.h"

TEV_BEGIN_DECLS

/* A new identifier "<address>.<pid>.<seconds>.<random>" (hexadecimal numbers), which the caller
   frees with tev_free; NULL when memory is short. Safe from any thread. */
TEV_EXPORT char* tev_InventID(void);

/* True for the first caller in the process, false for every later one. */
TEV_EXPORT tev_boolean tev_SIGPIPE_Handled(void);

TEV_END_DECLS

#endif
