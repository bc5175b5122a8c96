/* Blocking waits on one socket, and the socket reads and writes of the transports. */
#ifndef TEVKERN_WAITS_H
#define TEVKERN_WAITS_H

#include "tevkern_base.h"
#include "tevkern_errors.h"
#include "tevkern_time.h"

TEV_BEGIN_DECLS

/* How a wait on a descriptor is done when threads are in use. On return *sure is 1 when fd is
   known ready, 0 when the wait ended otherwise. timeout is an absolute due time or NULL. */
typedef struct tev_WaitTech_s {
  void (*wt_read_wait)(int fd, int* sure, tev_FineTime* timeout, tev_Error* err);
  void (*wt_write_wait)(int fd, int* sure, tev_FineTime* timeout, tev_Error* err);
} * tev_WaitTech;

/* What a transport read found besides its bytes. */
typedef struct tev_TransportReport_s {
  tev_boolean eom; /* the current message has no more bytes */
  tev_boolean eof; /* the byte stream or the peer has ended */
} tev_TransportReport;

/* Installs the wait technology; a second installation, or one after any wait, fails an
   assertion. Returns wt. */
TEV_EXPORT tev_WaitTech tev_SetWaitTech(tev_WaitTech wt);

/* Waits until fd is readable (writable), timeout (an absolute time, or NULL for none) passes,
   or the wait is interrupted. Without a wait technology the wait runs the main loop nested,
   so that everything else is served meanwhile; waits on the same descriptor and direction
   nest, and one readiness ends them all, only the innermost learning *sure = 1. */
TEV_EXPORT void _tev_WaitForInputOnFD(int fd, int* sure, tev_FineTime* timeout, tev_Error* err);
TEV_EXPORT void _tev_WaitForOutputOnFD(int fd, int* sure, tev_FineTime* timeout, tev_Error* err);

/* Ends every single-threaded wait on fd, in both directions, with *sure = 0. False with
   bad_param minor 21 when a wait technology is installed. */
TEV_EXPORT tev_boolean _tev_InterruptWaitsOnFD(int fd, tev_Error* err);

/* One non-blocking receive of at most length bytes. 0 with report->eof set when the peer has
   ended the stream or the connection broke; 0 with eof clear when nothing is waiting. Other
   failures raise internal minor 3. Only report->eof is written. */
TEV_EXPORT tev_cardinal _tev_NbSockRead(int fd, void* buffer, tev_cardinal length,
                                        tev_TransportReport* report, tev_Error* err);

/* Sends all length bytes, waiting for writability between attempts. False with comm_failure
   minor 8 when the connection is broken (the peer closed it included: no signal is raised),
   internal minor 3 on any other failure. */
TEV_EXPORT tev_boolean _tev_SockWrite(int fd, const void* bytes, tev_cardinal length,
                                      tev_Error* err);

TEV_END_DECLS

#endif
