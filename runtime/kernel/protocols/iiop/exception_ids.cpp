// The repository ids of the standard system exceptions: the one sent for each protocol
// exception, and the protocol exception that each received id stands for.

#include <cstring>

#include "giop.hh"
#include "trace.hh"

namespace tevk::iiop {
namespace {

#define TEVK_CORBA_ID_(name) "IDL:omg.org/CORBA/" #name ":1.0"

struct Received {
  const char* id;
  tev_ProtocolException pe;
};

constexpr Received received_ids[] = {
    {TEVK_CORBA_ID_(UNKNOWN), 5},         {TEVK_CORBA_ID_(BAD_PARAM), 4},
    {TEVK_CORBA_ID_(NO_MEMORY), 5},       {TEVK_CORBA_ID_(IMP_LIMIT), 5},
    {TEVK_CORBA_ID_(COMM_FAILURE), 6},    {TEVK_CORBA_ID_(INV_OBJREF), 4},
    {TEVK_CORBA_ID_(NO_PERMISSION), 7},   {TEVK_CORBA_ID_(INTERNAL), 5},
    {TEVK_CORBA_ID_(MARSHAL), 4},         {TEVK_CORBA_ID_(INITIALIZE), 5},
    {TEVK_CORBA_ID_(NO_IMPLEMENT), 3},    {TEVK_CORBA_ID_(BAD_TYPECODE), 1},
    {TEVK_CORBA_ID_(BAD_OPERATION), 3},   {TEVK_CORBA_ID_(NO_RESOURCES), 5},
    {TEVK_CORBA_ID_(NO_RESPONSE), 8},     {TEVK_CORBA_ID_(PERSIST_STORE), 5},
    {TEVK_CORBA_ID_(BAD_INV_ORDER), 5},   {TEVK_CORBA_ID_(TRANSIENT), 5},
    {TEVK_CORBA_ID_(FREE_MEM), 5},        {TEVK_CORBA_ID_(INV_IDENT), 4},
    {TEVK_CORBA_ID_(INV_FLAG), 4},        {TEVK_CORBA_ID_(INTF_REPOS), 5},
    {TEVK_CORBA_ID_(BAD_CONTEXT), 4},     {TEVK_CORBA_ID_(OBJ_ADAPTER), 5},
    {TEVK_CORBA_ID_(DATA_CONVERSION), 4},
};

constexpr const char* sent_ids[] = {
    nullptr,
    TEVK_CORBA_ID_(BAD_TYPECODE),   // NoSuchClassAtServer
    TEVK_CORBA_ID_(UNKNOWN),        // ClassVersionMismatch
    TEVK_CORBA_ID_(BAD_OPERATION),  // NoSuchMethodOnClass
    TEVK_CORBA_ID_(BAD_PARAM),      // GarbageArguments
    TEVK_CORBA_ID_(UNKNOWN),        // Unknown
    TEVK_CORBA_ID_(COMM_FAILURE),   // LostConnection
    TEVK_CORBA_ID_(UNKNOWN),        // RequestRejected
    TEVK_CORBA_ID_(NO_RESPONSE),    // RequestTimeout
};

#undef TEVK_CORBA_ID_

}  // namespace

const char* system_exception_id(tev_ProtocolException pe) {
  return pe >= 1 && pe <= 8 ? sent_ids[pe] : nullptr;
}

tev_ProtocolException protocol_exception_of_id(const char* id) {
  for (const Received& r : received_ids)
    if (std::strcmp(r.id, id) == 0) return r.pe;
  TEV_TRACE(IIOP, "(FigureExceptionIndexFromIDLName):  no standard exception '%s' known.\n", id);
  return tev_ProtocolException_Unknown;
}

}  // namespace tevk::iiop
