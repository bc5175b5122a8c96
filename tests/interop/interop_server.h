/* Our true methods of interop.tdf, which the other ORB's peer program mirrors. */
#ifndef INTEROP_SERVER_H
#define INTEROP_SERVER_H

#include "tevchdrs.h"
#include "tevkern.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A server with the objects "main" and "other" on an IIOP port of 127.0.0.1, made by the
   process that then serves it; answers "main", or NULL. */
TEV_C_OBJECT interop_start_server(void);

/* The object's IOR text, a new string that the caller frees with tev_free; NULL on failure. */
char* interop_ior_of(TEV_C_OBJECT object);

/* In a child process: starts the server, writes the IOR of "main" and a newline to fd, and
   serves until killed. */
void interop_serve(int fd);

#ifdef __cplusplus
}
#endif

#endif
