// The type of another ORB's object, learned by asking it whether it is of each type we know,
// from the static type down.

#include <cstring>
#include <vector>

#include "for_objects.hh"
#include "iiop_minors.hh"
#include "object.hh"
#include "raise.hh"
#include "server.hh"
#include "trace.hh"
#include "types.hh"

namespace tevk::iiop {
namespace {

constexpr tev_cardinal is_a_id = 0xff85;
constexpr tev_cardinal id_limit = 0xffff;

// One "-is-a" call; any failure is the answer false.
bool is_of_type_via_rpc(tev_Object object, tev_Class type, bool* failed) {
  TEV_TRACE(OBJECT, "(iiop:IsOfTypeViaRPC):  object %p, type \"%s\"...\n",
            static_cast<void*>(object), type->cl_name);
  const char* id = type->cl_uniqueId;
  const auto length = static_cast<tev_cardinal>(std::strlen(id));
  tev_boolean answer = false;
  tev_Error err = TEV_INIT_NO_ERR;
  const tev_ProtocolException pe = root_call(
      object, is_a_id,
      {[&](tev_Call c, tev_Error* e) { return tev_SizeOfString(c, id, length, id_limit, e); },
       [&](tev_Call c, tev_Error* e) { tev_OutputString(c, id, length, id_limit, e); }},
      [&](tev_Call c, tev_Error* e) { tev_InputBoolean(c, &answer, e); }, &err);
  if (pe != tev_ProtocolException_Success && !TEV_ERRNOK(err)) raise(&err, internal_is_a_refused);
  *failed = TEV_ERRNOK(err);
  tev_FreeErrp(&err);
  return !*failed && answer;
}

void collect(tev_Class type, void* rock) {
  static_cast<std::vector<tev_Class>*>(rock)->push_back(type);
}

}  // namespace
}  // namespace tevk::iiop

namespace tevk {

tev_Class iiop_find_class_via_rpc(tev_Object object) {
  tev_Class static_type = object->ob_class;
  if (static_type->cl_singleton) {
    TEV_TRACE(OBJECT,
              "%s %s is singleton, not attempting to figure the real types via an RPC call.\n",
              "_tev_IIOP_FindClassViaRPC:  pclass", static_type->cl_name);
    return nullptr;
  }
  if (tracing(debug_bit::OBJECT | debug_bit::IIOP))
    trace("_tev_IIOP_FindClassViaRPC(%p \"%s\" \"%s\")\n", static_cast<void*>(object),
          object->ob_server->sr_id, object->ob_ih);
  _tev_Assert(!object->ob_server->sr_true, "_tev_IIOP_FindClassViaRPC: called on true object");
  bool failed = false;
  if (!iiop::is_of_type_via_rpc(object, static_type, &failed)) return nullptr;
  // The classes are listed under tev_otmu and asked about without it: the calls wait on a peer,
  // and tev_otmu comes last in the lock order.
  std::vector<tev_Class> classes;
  enumerate_classes(iiop::collect, &classes);
  tev_Class best = static_type;
  for (tev_Class type : classes) {
    if (type == best || !tev_IsSubObjectType(type, best)) continue;
    if (iiop::is_of_type_via_rpc(object, type, &failed)) best = type;
    if (failed) return nullptr;
  }
  return best;
}

}  // namespace tevk
