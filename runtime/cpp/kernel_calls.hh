// The kernel's call lifecycle, object-reference marshalling, publishing and connection
// watching, as the runtime calls them. They are declared weak: the runtime links against a
// kernel that may lack some of them, and an absent one fails an assertion when used (see
// require below) instead of breaking the whole library.
#pragma once

#include "tev.hh"

extern "C" {

typedef int tev_RcvReqStatCode;
#define TEV_RCVREQ_NOOP 0
#define TEV_RCVREQ_QUIT 1
#define TEV_RCVREQ_REQUEST 2

#define TEV_WEAK_ __attribute__((weak))

TEV_WEAK_ tev_boolean tev_StartCall(tev_Call call, tev_Server server, tev_Class type,
                                    tev_Method method, tev_cardinal language,
                                    tev_Passport passport, tev_Connection* new_connection,
                                    tev_Error* err);
TEV_WEAK_ tev_boolean tev_StartRequest(tev_Call call, tev_cardinal size, tev_Error* err);
TEV_WEAK_ tev_boolean tev_FinishRequest(tev_Call call, tev_Error* err);
TEV_WEAK_ tev_ProtocolException tev_GetReply(tev_Call call, tev_cardinal* exception_index,
                                             tev_Error* err);
TEV_WEAK_ tev_boolean tev_ReplyRead(tev_Call call, tev_Error* err);
TEV_WEAK_ void tev_FinishCall(tev_Call call, tev_Error* err);
TEV_WEAK_ tev_Method tev_MethodOfCall(tev_Call call);

TEV_WEAK_ tev_RcvReqStatCode tev_ReceiveRequest(tev_Call call, tev_boolean* initted,
                                                tev_Connection connection, tev_Class* type,
                                                tev_Method* method, tev_cardinal* serial_number,
                                                tev_Error* err);
TEV_WEAK_ tev_boolean tev_RequestRead(tev_Call call, tev_Error* err);
TEV_WEAK_ tev_cardinal tev_BeginSizingReply(tev_Call call, tev_boolean exceptions_possible,
                                            tev_Error* err);
TEV_WEAK_ tev_boolean tev_BeginReply(tev_Call call, tev_boolean exceptions_possible,
                                     tev_cardinal size, tev_Error* err);
TEV_WEAK_ tev_boolean tev_FinishReply(tev_Call call, tev_Error* err);
TEV_WEAK_ tev_cardinal tev_BeginSizingException(tev_Call call, tev_integer exception_value,
                                                tev_Error* err);
TEV_WEAK_ tev_boolean tev_BeginException(tev_Call call, tev_integer exception_value,
                                         tev_cardinal size, tev_Error* err);
TEV_WEAK_ tev_boolean tev_FinishException(tev_Call call, tev_Error* err);
TEV_WEAK_ tev_boolean tev_NoReply(tev_Call call, tev_Error* err);
TEV_WEAK_ tev_Object tev_GetCallSingleton(tev_Call call, tev_Error* err);

TEV_WEAK_ void tev_OutputObjectID(tev_Call call, tev_Object object, tev_boolean discriminator,
                                  tev_Class static_type, tev_Error* err);
TEV_WEAK_ void tev_InputObjectID(tev_Call call, tev_Object* object, tev_boolean discriminator,
                                 tev_Class static_type, tev_Error* err);
TEV_WEAK_ tev_cardinal tev_SizeOfObjectID(tev_Call call, tev_Object object,
                                          tev_boolean discriminator, tev_Class static_type,
                                          tev_Error* err);

TEV_WEAK_ void tev_SetServerDefaultPort(tev_Server server, tev_Port port);
TEV_WEAK_ tev_Object tev_SetGcClient(tev_Object object);
TEV_WEAK_ char* tev_PublishObject(tev_Object object);
TEV_WEAK_ tev_boolean tev_WithdrawObject(tev_Object object, char* proof);
TEV_WEAK_ tev_Object tev_LookupObject(const char* sid, const char* ih, tev_Class static_type);

TEV_WEAK_ tev_boolean tev_NewConnectionGetterForked(tev_Error* err);
TEV_WEAK_ tev_Connection tev_OtherNewConnection(tev_Error* err);
TEV_WEAK_ tev_boolean tev_OutgoingConnectionThreadProc(tev_Connection connection, tev_Error* err);

#undef TEV_WEAK_

}  // extern "C"

namespace tevcxx {

// The kernel function itself, failing an assertion when the kernel does not have it.
template <typename F>
F* require(F* function, const char* name) {
  _tev_FullAssert(function != nullptr, name, __FILE__, __LINE__);
  return function;
}

}  // namespace tevcxx

#define TEV_KERNEL(name) (*tevcxx::require(&name, #name))
