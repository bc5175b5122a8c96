// The kernel's own remote operations on objects: asking for an object's type string, asking
// whether it is of a type, and pinging it. They share one client routine and one stub frame.

#include <cstring>
#include <functional>
#include <utility>

#include "calls.hh"
#include "for_objects.hh"
#include "object.hh"
#include "owned.hh"
#include "raise.hh"
#include "server.hh"
#include "trace.hh"
#include "type_strings.hh"
#include "watchers.hh"

namespace tevk {
namespace {

// Implements both ends of a few remote operations the kernel offers on objects, with the client
// routine and stub frame they share. On the client side tev_PingObject and get_types_call go
// through root_call, which runs a whole call from tev_StartCall to tev_FinishCall;
// find_class_via_rpc turns the type string so obtained into a class. On the server side each stub
// gives root_stub an optional reader and an answerer, and the answerer replies through reply_with.
// The object is held from the reading of its identifier to the end of the stub, and errors are
// freed there, since a stub returns nothing.
constexpr tev_cardinal text_limit = 0xFFFF;
constexpr tev_cardinal get_types_id = 0xff83, ping_id = 0xff84;

}  // namespace

// A root-method call on a surrogate: the object as its discriminator, then `write`; on a normal
// reply `read` takes the results. Answers the protocol exception (KernelError with err).
tev_ProtocolException root_call(tev_Object object, tev_cardinal method_id, const Values& arguments,
                                const Reader& read, tev_Error* err, bool* started) {
  tev_Method method = tev_FindMethodByID(tev_rootClass, method_id);
  tev_Server server = object->ob_server;
  tev_Call_s call;
  tev_Connection fresh = nullptr;
  const bool begun = tev_StartCall(&call, server, tev_rootClass, method, 0, nullptr, &fresh, err);
  if (started) *started = begun;
  if (!begun) return tev_ProtocolException_KernelError;
  // A connection that tev_StartCall had to open goes to the thread that starts watchers. If that
  // fails, the call has already begun and must still be finished.
  if (fresh && !hand_off_new_connection(fresh, err)) {
    tev_FinishCall(&call, err);
    return tev_ProtocolException_KernelError;
  }
  // Stays KernelError until tev_GetReply says otherwise, so a failure in sizing or sending needs
  // no assignment of its own.
  tev_ProtocolException pe = tev_ProtocolException_KernelError;
  tev_cardinal size = 0;
  // Some protocols must know the length of the arguments before the first byte is written; for the
  // others size stays 0.
  if (tev_CallNeedsSizing(&call)) {
    tev_EnterServer(server, object->ob_class);
    size = tev_SizeOfObjectID(&call, object, true, tev_rootClass, err);
    tev_ExitServer(server, object->ob_class);
    if (!TEV_ERRNOK(*err) && arguments.size) size += arguments.size(&call, err);
  }
  if (!TEV_ERRNOK(*err) && tev_StartRequest(&call, size, err)) {
    tev_EnterServer(server, object->ob_class);
    tev_OutputObjectID(&call, object, true, tev_rootClass, err);
    if (!TEV_ERRNOK(*err) && arguments.write) arguments.write(&call, err);
    if (!TEV_ERRNOK(*err) && tev_FinishRequest(&call, err)) {
      tev_cardinal index = 0;
      pe = tev_GetReply(&call, &index, err);
      // A non-zero index means an exception of the method itself. The callers here have no way to
      // take one, so it becomes Unknown.
      if (pe == tev_ProtocolException_Success && index != 0) pe = tev_ProtocolException_Unknown;
      if (pe == tev_ProtocolException_Success) {
        if (read) read(&call, err);
        if (!TEV_ERRNOK(*err)) tev_ReplyRead(&call, err);
        if (TEV_ERRNOK(*err)) pe = tev_ProtocolException_KernelError;
      }
    }
  }
  tev_FinishCall(&call, err);
  // tev_FinishCall may raise an error too, so err is tested once more, even after a good reply.
  return TEV_ERRNOK(*err) ? tev_ProtocolException_KernelError : pe;
}

namespace {

// Drops whatever error the stub left and sends protocol exception 4, GarbageArguments; the minus
// sign marks it as a protocol exception. This works only once the request has been read to its
// end.
void answer_garbage(tev_Call call, tev_Error* err) {
  tev_FreeErrp(err);
  clear(err);
  const tev_cardinal size = tev_BeginSizingException(call, -4, err);
  if (tev_BeginException(call, -4, size, err)) tev_FinishException(call, err);
}

}  // namespace

// The stub frame of every root method: the object (held while the method runs), the
// arguments, then `answer`, which writes a reply and answers true, or answers false for a
// GarbageArguments reply.
void root_stub(tev_Call call, const Reader& read, const Answer& answer) {
  tev_Error err = TEV_INIT_NO_ERR;
  tev_Object object = nullptr;
  tev_InputObjectID(call, &object, true, tev_rootClass, &err);
  if (object) {
    // The hold is taken before the server is left, so that the object cannot go away between the
    // two steps.
    tev_Error held = tev_DeltaHolds(object, 1);
    TEV_MUST_BE_SUCCESS(held);
    tev_ExitServer(object->ob_server, tev_rootClass);
  }
  if (!TEV_ERRNOK(err) && read) read(call, &err);
  if (TEV_ERRNOK(err) || !tev_RequestRead(call, &err)) {
    // The request is still being read: tev_FinishCall drops its rest and answers.
    call->ca_pe = tev_ProtocolException_GarbageArguments;
  } else if (!object || !answer(call, object, &err)) {
    answer_garbage(call, &err);
  }
  tev_FreeErrp(&err);
  if (object) {
    // Server and class are copied first: once the hold is dropped, leaving the server must not
    // depend on the object.
    tev_Server server = object->ob_server;
    tev_Class type = object->ob_class;
    tev_EnterServer(server, type);
    tev_Error released = tev_DeltaHolds(object, -1);
    TEV_MUST_BE_SUCCESS(released);
    tev_ExitServer(server, type);
  }
}

// Answers true even when sizing or writing fails. A false would make root_stub send a
// GarbageArguments exception on top of a reply that may already be begun.
bool reply_with(tev_Call call, const Values& results, tev_Error* err) {
  tev_cardinal size = tev_BeginSizingReply(call, false, err);
  if (results.size) size += results.size(call, err);
  if (TEV_ERRNOK(*err) || !tev_BeginReply(call, false, size, err)) return true;
  if (results.write) results.write(call, err);
  if (!TEV_ERRNOK(*err)) tev_FinishReply(call, err);
  return true;
}

void get_types_stub(tev_Call call) {
  root_stub(call, nullptr, [](tev_Call c, tev_Object object, tev_Error* err) {
    if (!object->ob_class) return false;
    OwnedString types(type_string_of(object->ob_class));
    if (!types) return false;
    const auto length = static_cast<tev_cardinal>(std::strlen(types.get()));
    return reply_with(c,
                      {[&](tev_Call rc, tev_Error* e) {
                         return tev_SizeOfString(rc, types.get(), length, text_limit, e);
                       },
                       [&](tev_Call rc, tev_Error* e) {
                         tev_OutputString(rc, types.get(), length, text_limit, e);
                       }},
                      err);
  });
}

void is_a_stub(tev_Call call) {
  // Lives outside both lambdas because the reader fills it and the answerer uses it later; it
  // frees the text on every path.
  OwnedString id;
  root_stub(
      call,
      [&](tev_Call c, tev_Error* err) {
        char* text = nullptr;
        tev_cardinal length = 0;
        tev_InputString(c, &text, &length, text_limit, err);
        id.reset(text);
      },
      [&](tev_Call c, tev_Object object, tev_Error* err) {
        if (!object->ob_class || !id) return false;
        // An identifier unknown in this address space is no error: the reply is a normal one that
        // says false. Only a missing identifier or an object without a class gives
        // GarbageArguments.
        tev_Class of = tev_FindClassFromID(id.get());
        const bool answer = of && tev_IsSubObjectType(object->ob_class, of);
        return reply_with(
            c,
            {[&](tev_Call rc, tev_Error* e) { return tev_SizeOfBoolean(rc, answer, e); },
             [&](tev_Call rc, tev_Error* e) { tev_OutputBoolean(rc, answer, e); }},
            err);
      });
}

void ping_stub(tev_Call call) {
  root_stub(call, nullptr, [](tev_Call c, tev_Object object, tev_Error* err) {
    // An object that is itself only a surrogate here cannot vouch for the real one, so the pinging
    // side gets GarbageArguments and reports false.
    if (!object->ob_server->sr_true) return false;
    return reply_with(c, {}, err);
  });
}

// On success the caller owns *types and frees it. On failure *types is null and err is set.
bool get_types_call(tev_Object object, char** types, tev_Error* err) {
  *types = nullptr;
  const tev_ProtocolException pe = root_call(
      object, get_types_id, {},
      [&](tev_Call c, tev_Error* e) {
        tev_cardinal length = 0;
        tev_InputString(c, types, &length, text_limit, e);
      },
      err);
  if (pe == tev_ProtocolException_Success) return true;
  // A refusal by the peer, such as RequestRejected, comes back without an error in err; one is
  // raised so that callers can rely on finding it.
  if (!TEV_ERRNOK(*err)) raise(err, internal::no_types);
  // The string may have been read before a later step failed, so it is freed here.
  tev_free(std::exchange(*types, nullptr));
  return false;
}

// Answers null when the class cannot be found, for whatever reason; errors are traced and freed.
// Must not be called on a true object, and makes a remote call, so it may block.
tev_Class find_class_via_rpc(tev_Object object) {
  _tev_Assert(!object->ob_server->sr_true, "_tev_FindClassViaRPC: called on true object");
  if (object->ob_class && object->ob_class->cl_singleton) {
    TEV_TRACE(OBJECT, "%s %s is singleton, not attempting GetTypes RPC call.\n",
              "_tev_FindClassViaRPC:  pclass", object->ob_class->cl_name);
    return nullptr;
  }
  tev_Error err = TEV_INIT_NO_ERR;
  char* types = nullptr;
  if (!get_types_call(object, &types, &err)) {
    TEV_TRACE(OBJECT, "_tev_FindClassViaRPC:  no types.\n");
    TEV_TRACE(OBJECT, "GetTypes call raised %s from %s:%d\n",
              tev_GetErrorTypeDetails(err.type)->name, tev_ErrorFile(&err), tev_ErrorLine(&err));
    tev_FreeErrp(&err);
    return nullptr;
  }
  OwnedString owned(types);
  TEV_TRACE(OBJECT, "_tev_FindClassViaRPC:  typestring is <%s>...\n", types);
  tev_Class type = class_of_type_string(types);
  if (!type) {
    tev_DebugPrintf("TEV Error:  Unable to determine the object type of object <%s/%s>.\n",
                    object->ob_server->sr_id, object->ob_ih);
    tev_DebugPrintf(
        "            The specified type codes <%s> are unknown in this address space.\n", types);
    tev_DebugPrintf(
        "            This may indicate either an TEV version mismatch, or an TDF interface "
        "version mismatch.\n");
  }
  TEV_TRACE(OBJECT, "_tev_FindClassViaRPC:  class is \"%s\".\n",
            type ? type->cl_name : "*unknown*");
  return type;
}

}  // namespace tevk

using namespace tevk;

extern "C" {

// Every failure of the remote call counts as false, and its error is freed. *new_connection is set
// to null, since root_call hands new connections over itself.
TEV_EXPORT tev_boolean tev_PingObject(tev_Object object, tev_Connection* new_connection) {
  if (new_connection) *new_connection = nullptr;
  if (object->ob_class && object->ob_class->cl_singleton) return false;
  tev_Server server = object->ob_server;
  if (server->sr_true) {
    tev_AcquireMutex(server->sr_lock);
    // A true object is alive while the language that serves it has an object in its slot. The
    // range test comes first because sr_trueLang is used as an index.
    const bool alive =
        server->sr_trueLang < TEV_LANGUAGE_SLOTS && object->ob_lsos[server->sr_trueLang] != nullptr;
    tev_ReleaseMutex(server->sr_lock);
    return alive;
  }
  TEV_TRACE(OBJECT, "tev_PingObject:  object <%s>/<%s>...\n", server->sr_id, object->ob_ih);
  tev_Error err = TEV_INIT_NO_ERR;
  bool started = false;
  const tev_ProtocolException pe = root_call(object, ping_id, {}, nullptr, &err, &started);
  if (!started) TEV_TRACE(OBJECT, "tev_PingObject:  tev_StartCall failed.\n");
  const bool alive = pe == tev_ProtocolException_Success;
  TEV_TRACE(OBJECT, "tev_PingObject:  returns %u and %lu => %s.\n", pe, 0ul,
            alive ? "Good object" : "Bad object");
  tev_FreeErrp(&err);
  return alive;
}

}  // extern "C"
