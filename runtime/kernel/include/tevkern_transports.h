/* Transports: the records through which the kernel drives any transport, the registry of
   transport makers, transport-info vectors, and the buffered I/O that protocols use. */
#ifndef TEVKERN_TRANSPORTS_H
#define TEVKERN_TRANSPORTS_H

#include "tevkern_base.h"
#include "tevkern_errors.h"
#include "tevkern_objects.h"
#include "tevkern_time.h"
#include "tevkern_waits.h"

TEV_BEGIN_DECLS

/* A NULL-terminated vector of "<transport>_<parameters>" strings, outermost layer first, made
   as one block: one tev_free releases it. */
typedef char** tev_TransportInfo;

/* tev_TransportReport, filled by reads, is declared with the socket reads. */

/* A whole message kept aside; the holder frees bytes. */
typedef struct tev_Message_s {
  tev_byte* bytes;
  tev_cardinal length;
} tev_Message;

/* Results of beginning to read a message, and of a protocol's header read. */
typedef enum tev_ReadHeaderResultCode_e {
  tev_ReadHeaderResult_Success = 0,
  tev_ReadHeaderResult_EOF = 1,
  tev_ReadHeaderResult_NoData = 2,
  tev_ReadHeaderResult_Error = 3,
  tev_ReadHeaderResult_Handled = 4
} tev_ReadHeaderResultCode;

typedef void (*tev_InputHandler)(void* rock);

typedef struct _tev_TransportClass_s* tev_TransportClass;
typedef struct _tev_Transport_s* tev_Transport;
typedef struct _tev_Mooring_s* tev_Mooring;
typedef struct _tev_TransportCreator_s* tev_TransportCreator;

/* One transport (per connection or buffer). Protocols read and write in place while
   tr_inNext < tr_inLimit (tr_outNext < tr_outLimit) leaves room, else they call the I/O
   functions below. */
typedef struct _tev_Transport_s {
  tev_byte* tr_inBuff;
  tev_byte* tr_outBuff;
  tev_cardinal tr_inNext;
  tev_cardinal tr_outNext;
  tev_cardinal tr_inLimit;
  tev_cardinal tr_outLimit;
  tev_TransportClass tr_class;
  void* tr_data;
  tev_FineTime tr_firstRetry;
  tev_FineTime tr_maxRetry;
  tev_FineTime tr_totalTimeout;
  tev_byte tr_scratch[16];
} tev_Transport_s;

typedef struct _tev_TransportClass_s {
  tev_boolean tc_boundaried;
  tev_boolean tc_reliable;
  tev_integer (*tc_fd_cost)(tev_Transport t);
  tev_boolean (*tc_set_input_handler)(tev_Transport t, tev_InputHandler handler, void* rock,
                                      tev_Error* err);
  tev_boolean (*tc_wait_for_input)(tev_Transport t, tev_FineTime* limit, tev_Error* err);
  tev_boolean (*tc_interrupt)(tev_Transport t, tev_Error* err);
  tev_ReadHeaderResultCode (*tc_begin_message)(tev_Transport t, tev_boolean input_p,
                                               tev_Error* err);
  tev_boolean (*tc_end_message)(tev_Transport t, tev_boolean flush, tev_Message* out,
                                tev_Error* err);
  tev_boolean (*tc_send_whole_message)(tev_Transport t, tev_Message* msg, tev_Error* err);
  // Bytes of 1024 or more may be kept by reference until the message ends; the caller leaves
  // them unchanged until then.
  tev_boolean (*tc_write_bytes)(tev_Transport t, const tev_byte* bytes, tev_cardinal length,
                                tev_boolean flush, tev_Error* err);
  tev_cardinal (*tc_read_bytes)(tev_Transport t, tev_byte* buffer, tev_cardinal length,
                                tev_TransportReport* report, tev_Error* err);
  tev_boolean (*tc_close)(tev_Transport t, tev_integer* fds_freed, tev_Error* err);
} tev_TransportClass_s;

typedef struct _tev_Mooring_s {
  tev_integer (*mo_fd_cost)(tev_Mooring m, tev_boolean add);
  tev_boolean (*mo_set_req_handler)(tev_Mooring m, tev_Server server, tev_InputHandler handler,
                                    void* rock, tev_Error* err);
  tev_boolean (*mo_wait_for_req)(tev_Mooring m, tev_Server server, tev_Error* err);
  tev_Transport (*mo_accept_client)(tev_Mooring m, char** peerinfo, tev_integer* fds_taken,
                                    tev_Passport passport, tev_Error* err);
  tev_boolean (*mo_close)(tev_Mooring m, tev_integer* fds_freed, tev_Error* err);
  void* mo_data;
} tev_Mooring_s;

typedef struct _tev_TransportCreator_s {
  tev_boolean tcr_boundaried;
  tev_boolean tcr_reliable;
  tev_integer (*tcr_fd_cost)(tev_TransportCreator c, tev_boolean mooring);
  tev_Transport (*tcr_create_transport)(tev_TransportCreator c, tev_boolean buffered,
                                        tev_integer* fds_taken, tev_Passport passport,
                                        tev_Error* err);
  tev_Mooring (*tcr_create_mooring)(tev_TransportCreator c, tev_TransportInfo* tinfo_out,
                                    tev_boolean buffered, tev_integer* fds_taken,
                                    tev_Passport passport, tev_Error* err);
  void (*tcr_close)(tev_TransportCreator c);
  void* tcr_data;
} tev_TransportCreator_s;

/* Parses a tinfo and makes a creator for it; a malformed tinfo is inv_objref minor 7. */
typedef tev_TransportCreator (*tev_TransportCreatorMaker)(tev_TransportInfo tinfo, tev_Error* err);

/* Adds a maker under name (kept, not copied). A name already there fails with
   TransportAlreadyRegistered unless override; a full table of 10 with MaxCountExceeded.
   Register before transports are used. */
TEV_EXPORT tev_Error tev_RegisterTransport(const char* name, tev_TransportCreatorMaker maker,
                                           tev_boolean override_p);

TEV_END_DECLS

#endif
