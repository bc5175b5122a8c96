/* The record of one call in progress, and the protocol exceptions that end calls. */
#ifndef TEVKERN_CALLS_H
#define TEVKERN_CALLS_H

#include "tevkern_base.h"
#include "tevkern_errors.h"
#include "tevkern_objects.h"
#include "tevkern_transports.h"

TEV_BEGIN_DECLS

typedef tev_cardinal tev_ProtocolException;
#define tev_ProtocolException_Success 0u
#define tev_ProtocolException_NoSuchClassAtServer 1u
#define tev_ProtocolException_ClassVersionMismatch 2u
#define tev_ProtocolException_NoSuchMethodOnClass 3u
#define tev_ProtocolException_GarbageArguments 4u
#define tev_ProtocolException_Unknown 5u
#define tev_ProtocolException_LostConnection 6u
#define tev_ProtocolException_RequestRejected 7u
#define tev_ProtocolException_RequestTimeout 8u
#define tev_ProtocolException_Not 9u
/* What tev_GetReply answers when a kernel error stopped it. */
#define tev_ProtocolException_KernelError 1000u

/* "Success" ... "Not", in value order. */
extern TEV_EXPORT const char* const tev_PENames[10];

/* What a call holds of its connection (ca_connHold). */
#define TEV_CALL_HOLDS_NOTHING 0u
#define TEV_CALL_HOLDS_CALL_LOCK 1u
#define TEV_CALL_HOLDS_CALL_LOCK_AND_IO 2u

/* ca_msgState */
#define TEV_CALL_NO_MESSAGE 0u
#define TEV_CALL_READING 1u
#define TEV_CALL_WRITING 2u

/* One call in progress. The caller supplies it (on the stack or the heap) for the length of
   the call; the kernel never frees it. */
typedef struct _tev_Call_s {
  tev_cardinal ca_SN;
  tev_Server ca_server;
  tev_Class ca_introType;
  tev_Method ca_method;
  tev_Connection ca_connection;
  tev_Passport ca_caller; /* client side: not owned; server side: owned by the call */
  tev_boolean ca_interrupted;
  tev_cardinal ca_prType;
  void* ca_prdata;
  tev_Message ca_msg; /* the request kept for retransmission */
  tev_Transport ca_transport;
  tev_boolean ca_incoming;
  tev_cardinal ca_msgState;
  tev_cardinal ca_connHold;
  tev_ProtocolException ca_pe;
  tev_cardinal ca_requestsEnabled; /* the language runtime's; zeroed, never read */
} tev_Call_s;

TEV_END_DECLS

#endif
