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

/* ---- Client calls ---- */

/* The parts of a call; NULL for a NULL call. */
TEV_EXPORT tev_Class tev_IntroTypeOfCall(tev_Call call);
TEV_EXPORT tev_Method tev_MethodOfCall(tev_Call call);
TEV_EXPORT tev_Connection tev_ConnectionOfCall(tev_Call call);
/* Whether sizes must be computed before a message is begun. */
TEV_EXPORT tev_boolean tev_CallNeedsSizing(tev_Call call);
/* The caller's identities: the client's own passport, or on the server the one the request
   brought (the call's, freed by tev_FinishCall). */
TEV_EXPORT tev_Passport tev_CallerPassportOfCall(tev_Call call);
TEV_EXPORT void tev_SetCallerPassportOfCall(tev_Call call, tev_Passport passport);

/* Starts a call on a server: reuses a free outgoing connection or opens one within the
   descriptor budget, and returns holding it. A connection opened while threads are in use is
   handed out in *new_connection for a watcher. Every call started ends with tev_FinishCall.
   bad_param minor 1 for a true server's own method or language, minor 2 for an asynchronous
   method over an unreliable transport; no_resources minor 3 over the budget; inv_objref minor 7
   when no connection can be opened. */
TEV_EXPORT tev_boolean tev_StartCall(tev_Call call, tev_Server server, tev_Class intro_type,
                                     tev_Method method, tev_cardinal caller_language,
                                     tev_Passport passport, tev_Connection* new_connection,
                                     tev_Error* err);
/* Begins the request (argument_size 0 unless the protocol needs sizing); the object and the
   arguments follow through the marshalling functions. */
TEV_EXPORT tev_boolean tev_StartRequest(tev_Call call, tev_cardinal argument_size, tev_Error* err);
/* Ends and sends the request. */
TEV_EXPORT tev_boolean tev_FinishRequest(tev_Call call, tev_Error* err);
/* Waits for the reply and reads its header: a protocol exception (Success with the user
   exception's index, 0 for a normal result) with the results open for reading, or
   tev_ProtocolException_KernelError with the error. Not for asynchronous methods. */
TEV_EXPORT tev_ProtocolException tev_GetReply(tev_Call call, tev_cardinal* exception_index,
                                              tev_Error* err);
/* After the results or the exception's value have been read. */
TEV_EXPORT tev_boolean tev_ReplyRead(tev_Call call, tev_Error* err);
/* Ends a call of either side, giving back its connection; a server call that failed is
   answered with a protocol exception here, and its error cleared. */
TEV_EXPORT void tev_FinishCall(tev_Call call, tev_Error* err);
/* Makes a waiting tev_GetReply give up with interrupted; safe from another thread. */
TEV_EXPORT tev_boolean tev_InterruptCall(tev_Call call, tev_Error* err);

/* ---- Server calls ---- */

typedef enum tev_RcvReqStat_e {
  tev_RcvReqStat_noop = 0,   /* nothing for the runtime to run */
  tev_RcvReqStat_quit = 1,   /* the connection ended or failed: stop serving it */
  tev_RcvReqStat_request = 2 /* run the method's stub procedure on the call */
} tev_RcvReqStat;

/* Reads the next request from an incoming connection into call. Kernel methods and resent
   replies are served here. When *initted is set, the caller ends the call with tev_FinishCall
   whatever the result. */
TEV_EXPORT tev_RcvReqStat tev_ReceiveRequest(tev_Call call, tev_boolean* initted, tev_Connection c,
                                             tev_Class* intro_type, tev_Method* method,
                                             tev_cardinal* sn, tev_Error* err);
/* After the arguments have been read; lets the connection go on to the next request. */
TEV_EXPORT tev_boolean tev_RequestRead(tev_Call call, tev_Error* err);
TEV_EXPORT tev_cardinal tev_BeginSizingReply(tev_Call call, tev_boolean exceptions_possible,
                                             tev_Error* err);
TEV_EXPORT tev_boolean tev_BeginReply(tev_Call call, tev_boolean exceptions_possible,
                                      tev_cardinal size, tev_Error* err);
TEV_EXPORT tev_boolean tev_FinishReply(tev_Call call, tev_Error* err);
/* An exception value above 0 is a user exception's index, one of 0 or below a protocol
   exception (-value); 0 fails an assertion. */
TEV_EXPORT tev_cardinal tev_BeginSizingException(tev_Call call, tev_integer exception_value,
                                                 tev_Error* err);
TEV_EXPORT tev_boolean tev_BeginException(tev_Call call, tev_integer exception_value,
                                          tev_cardinal size, tev_Error* err);
TEV_EXPORT tev_boolean tev_FinishException(tev_Call call, tev_Error* err);
/* Ends an asynchronous method's call without an answer. */
TEV_EXPORT tev_boolean tev_NoReply(tev_Call call, tev_Error* err);
/* The singleton object of the call's type, its server left entered; NoSuchClassAtServer and
   bad_param minor 0 when there is none. */
TEV_EXPORT tev_Object tev_GetCallSingleton(tev_Call call, tev_Error* err);

/* ---- Connections ---- */

TEV_EXPORT tev_Server tev_ServerOfConnection(tev_Connection c);

/* Whether each request on the connection may run in a thread of its own. */
TEV_EXPORT tev_boolean tev_ThreadPerRequest(tev_Connection c);

/* Has handler(rock) called whenever input arrives. While input already waits in the buffers the
   handler runs at once instead, and registers itself again when it wants more (the connection
   may be gone when it returns). TRUE for a closed connection. */
TEV_EXPORT tev_boolean tev_SetConnectionInputHandler(tev_Connection c, tev_InputHandler handler,
                                                     void* rock, tev_Error* err);
TEV_EXPORT tev_boolean tev_ClearConnectionInputHandler(tev_Connection c, tev_Error* err);

/* Blocks until input may be read or the limit passes; FALSE for a closed connection. */
TEV_EXPORT tev_boolean tev_BlockingWaitForInputOnConnection(tev_Connection c, tev_FineTime* limit);

/* Closes an incoming connection (an outgoing one is left alone). The record stays valid until
   tev_DestroyConnection, which closes and frees a connection of either kind; its owner (the
   runtime that serves it, or a watcher) calls it once, also for one the kernel closed. */
TEV_EXPORT void tev_CloseConnection(tev_Connection c);
TEV_EXPORT void tev_DestroyConnection(tev_Connection c);
/* True once the connection is closed, by its owner or by the kernel (a lost peer, a protocol
   that ends the connection after a message); takes the server's mutex. */
TEV_EXPORT tev_boolean tev_ConnectionClosed(tev_Connection c);

/* The descriptor budget: 16 at start. Setting it closes idle connections down to n, then
   answers the new budget, which is never below the descriptors held. */
TEV_EXPORT tev_cardinal tev_GetFDBudget(void);
TEV_EXPORT tev_cardinal tev_SetFDBudget(tev_cardinal n);

/* ---- Watchers of outgoing connections (threads only) ---- */

/* The body of a connection's watcher thread: drops stray messages and notices a closed
   connection while no call waits on it; returns when the connection is closed. */
TEV_EXPORT tev_boolean tev_OutgoingConnectionThreadProc(tev_Connection c, tev_Error* err);

/* Declares that a thread loops on tev_OtherNewConnection; before it, hand-offs fail. */
TEV_EXPORT tev_boolean tev_NewConnectionGetterForked(tev_Error* err);

/* Blocks until the kernel hands off a new outgoing connection of its own, and takes it; the
   caller starts its watcher. */
TEV_EXPORT tev_Connection tev_OtherNewConnection(tev_Error* err);

/* ---- Ports ---- */

/* A port of a true server: the protocol of pinfo over the transport stack of tinfo (both
   copied), listening. A one-element tinfo "inmem" or "inmem_..." makes the server's local port;
   the first other port becomes its default port. NULL (err untouched) for a NULL pinfo or
   tinfo; bad_param minor 6 for an unknown protocol; no_resources minor 3 over the budget. */
TEV_EXPORT tev_Port tev_CreatePort(tev_Server server, const char* pinfo, tev_TransportInfo tinfo,
                                   tev_Passport passport, tev_Error* err);

/* Has handler(rock) called when a connection request arrives; bad_param minor 18 when closed. */
TEV_EXPORT tev_boolean tev_SetConnectionRequestHandler(tev_Port port, tev_InputHandler handler,
                                                       void* rock, tev_Error* err);

/* Blocks, holding no lock, until a connection request arrives; FALSE for a closed port. */
TEV_EXPORT tev_boolean tev_WaitForPortConnectionRequest(tev_Port port);

/* Accepts one request as a new incoming connection, which the caller serves and destroys.
   NULL with *closed FALSE when nothing was accepted this time. */
TEV_EXPORT tev_Connection tev_HandleNewConnection(tev_Port port, tev_boolean* closed);

/* Stops listening; the port stays with its server until its connections are gone. Destroying
   also frees it, and must come after its connections were closed. */
TEV_EXPORT void tev_ClosePort(tev_Port port);
TEV_EXPORT void tev_DestroyPort(tev_Port port);

TEV_END_DECLS

#endif
