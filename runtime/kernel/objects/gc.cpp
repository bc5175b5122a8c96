// Distributed garbage collection, server side: which client address spaces are registered for
// each collectible true object here, and the timeout that keeps an object whose reference went
// out recently. All of it is guarded by tev_gcmu, first in the kernel's lock order.

#include "gc.hh"

#include "for_objects.hh"

#include <algorithm>
#include <atomic>
#include <new>
#include <unordered_map>
#include <utility>
#include <vector>

#include "assert_format.hh"
#include "locks.hh"
#include "object.hh"
#include "objects.hh"
#include "raise.hh"
#include "server.hh"
#include "trace.hh"
#include "vector.hh"
#include "watchers.hh"

namespace tevk::gc {
namespace {

constexpr tev_cardinal client_list_capacity = 5;

constexpr double sweep_period = 300;
constexpr tev_cardinal register_id = 0xff81, unregister_id = 0xff82;

// One client address space known here, listed in the client lists of gcc_count objects.
struct Client {
  tev_MXAEntry gcc_alarm;  // first, so that the sweep multiplexer's entry is the record
  tev_Object gcc_client;   // its callback object, a surrogate here
  tev_cardinal gcc_count;
  bool gcc_sweeping;  // a sweep is pinging it: the record stays, whatever its count
};

// A true collectible object's entry on the timeout multiplexer.
struct Timeout {
  tev_MXAEntry entry;  // first, so that the multiplexer's entry is the record
  tev_Object object;
};

// ---- the tables, under tev_gcmu

std::vector<tev_Object>* objects = nullptr;  // made by the first collectible object
std::unordered_map<tev_Object, Client*>& clients() {
  static auto* table = new std::unordered_map<tev_Object, Client*>;
  return *table;
}

// Set once, and read by registration calls that hold no lock.
std::atomic<tev_Object> callback_object{nullptr};

// ---- object timeouts

void timeout_due(tev_MXAEntry* entry);
void set_timeout_timer(tev_FineTime due);
void cancel_timeout_timer() {
  tev_UnsetAlarm(_tev_gcoAlarm);
}
tev_MXA timeouts = TEV_MXA_INIT(timeouts, timeout_due, set_timeout_timer, cancel_timeout_timer);

void timeouts_fired(void*) {
  Locked held(tev_gcmu);
  tev_MXAProc(tev_FineTime_Now(), &timeouts);
}
void set_timeout_timer(tev_FineTime due) {
  tev_SetAlarm(_tev_gcoAlarm, due, timeouts_fired, nullptr);
}

// The object's window has ended with no client: the update turns its very-interested bit off
// and may let it go.
void timeout_due(tev_MXAEntry* entry) {
  tev_Object object = reinterpret_cast<Timeout*>(entry)->object;
  tev_Server server = object->ob_server;
  Locked calls(tev_cmu);
  Locked entered(server->sr_lock);
  assert_formatted(object->ob_class->cl_collectible != 0, __FILE__, __LINE__,
                   "gc:gcoInvoke: !collectible(%s/%s)", server->sr_id, object->ob_ih);
  assert_formatted(server->sr_true != 0, __FILE__, __LINE__, "gc:gcoInvoke: surrogate(%s/%s)",
                   server->sr_id, object->ob_ih);
  const tev_Error err = very_interested_update(object);
  _tev_Assert(!TEV_ERRNOK(err), "gc:gcoInvoke: VIUpdate failed");
}

// ---- client sweeps

void sweep_due(tev_MXAEntry* entry);
void set_sweep_timer(tev_FineTime due);
void cancel_sweep_timer() {
  tev_UnsetAlarm(_tev_gccAlarm);
}
tev_MXA sweeps = TEV_MXA_INIT(sweeps, sweep_due, set_sweep_timer, cancel_sweep_timer);

void sweeps_fired(void*) {
  Locked held(tev_gcmu);
  tev_MXAProc(tev_FineTime_Now(), &sweeps);
}
void set_sweep_timer(tev_FineTime due) {
  tev_SetAlarm(_tev_gccAlarm, due, sweeps_fired, nullptr);
}

void sweep_later(Client* record) {
  tev_MXASet(&sweeps, &record->gcc_alarm,
             tev_FineTime_Add(tev_FineTime_Now(), tev_FineTime_FromDouble(sweep_period)));
}

tev_cardinal client_list_size(tev_Object object) {
  return object->ob_gclist ? _tev_VectorSize(object->ob_gclist) : 0;
}

bool listed(tev_Object object, Client* record) {
  if (!object->ob_gclist) return false;
  void** elements = _tev_VectorElements(object->ob_gclist);
  return std::find(elements, elements + _tev_VectorSize(object->ob_gclist), record) !=
         elements + _tev_VectorSize(object->ob_gclist);
}

Client* record_of(tev_Object client) {
  auto found = clients().find(client);
  return found == clients().end() ? nullptr : found->second;
}

tev_Error kernel_broken(const char* what) {
  tev_Error err = TEV_INIT_NO_ERR;
  tev_ErrorMembers members{};
  members.KernelBroken.what = what;
  raise(&err, tev_ErrorType_KernelBroken, members);
  return err;
}

// Adds or takes back the record's hold on the client's callback surrogate, under its server's
// mutex.
tev_Error hold_callback(Client* record, tev_integer delta) {
  Locked entered(record->gcc_client->ob_server->sr_lock);
  return tev_DeltaHolds(record->gcc_client, delta);
}

// Takes the record out of the table and frees it with its hold on the callback surrogate.
tev_Error forget(Client* record) {
  auto found = clients().find(record->gcc_client);
  if (found == clients().end() || found->second != record)
    return kernel_broken("DecrementObjCount: cc wasn't in table");
  clients().erase(found);
  tev_MXAClear(&sweeps, &record->gcc_alarm);
  const tev_Error err = hold_callback(record, -1);
  delete record;
  return err;
}

// One object fewer for the record; at none the record goes, unless a sweep is pinging it (the
// sweep lets it go afterwards).
tev_Error decrement_count(Client* record) {
  if (--record->gcc_count > 0 || record->gcc_sweeping) return tev_success_err;
  return forget(record);
}

tev_Error touched_unlocked(tev_Object object);

// Takes the record off the object's list; the last client leaving starts the object's window
// from now. tev_gcmu, tev_cmu and the object's server mutex are held.
tev_Error unlist(tev_Object object, Client* record) {
  _tev_VectorRemove(object->ob_gclist, record);
  if (client_list_size(object) > 0) return tev_success_err;
  object->ob_lastRemote = tev_CoarseTime_Now();
  return touched_unlocked(object);
}

// A client that does not answer its ping loses every interest at once.
void drop_client(Client* record) {
  Locked calls(tev_cmu);
  for (tev_Object object : objects ? *objects : std::vector<tev_Object>{}) {
    Locked entered(object->ob_server->sr_lock);
    if (!listed(object, record)) continue;
    const tev_Error err = unlist(object, record);
    _tev_Assert(!TEV_ERRNOK(err), "SweepGCCallbacks: DropGCInterest failed");
    --record->gcc_count;
  }
}

// Pings the client's callback object with tev_gcmu released; the sweeping mark keeps the
// record meanwhile. tev_gcmu is held.
void sweep_due(tev_MXAEntry* entry) {
  auto* record = reinterpret_cast<Client*>(entry);
  _tev_Assert(record->gcc_count > 0 && !record->gcc_sweeping && record->gcc_client,
              "SweepGCCallbacks: cc malformed");
  record->gcc_sweeping = true;
  bool alive = false;
  {
    Unlocked pinging(tev_gcmu);
    tev_Connection fresh = nullptr;
    alive = tev_PingObject(record->gcc_client, &fresh);
    tev_Error err = TEV_INIT_NO_ERR;
    if (fresh) _tev_Assert(hand_off_new_connection(fresh, &err), "SweepGCCallbacks: hand-off");
  }
  record->gcc_sweeping = false;
  TEV_TRACE(GC, "gc:  client %p answered its ping: %s.\n", static_cast<void*>(record->gcc_client),
            alive ? "yes" : "no");
  if (!alive) drop_client(record);
  // A client that withdrew its last interest during the ping, or that lost them all now, goes.
  if (record->gcc_count == 0) {
    const tev_Error err = forget(record);
    _tev_Assert(!TEV_ERRNOK(err), "SweepGCCallbacks: freeing the record failed");
    return;
  }
  sweep_later(record);
}

tev_Error touched_unlocked(tev_Object object) {
  assert_formatted(object->ob_class->cl_collectible != 0, __FILE__, __LINE__,
                   "gc:TouchedObj: !collectible(%s/%s)", object->ob_server->sr_id, object->ob_ih);
  assert_formatted(object->ob_server->sr_true != 0, __FILE__, __LINE__,
                   "gc:TouchedObj: surrogate(%s/%s)", object->ob_server->sr_id, object->ob_ih);
  auto* timeout = static_cast<Timeout*>(object->ob_gc.ob_gco);
  if (client_list_size(object) == 0) {
    if (timeout) {
      tev_FineTime due{static_cast<tev_integer>(object->ob_lastRemote + object->ob_timeout), 0};
      tev_MXASet(&timeouts, &timeout->entry, due);
    }
  } else if (timeout) {
    tev_MXAClear(&timeouts, &timeout->entry);
  }
  const tev_Error err = very_interested_update(object);
  _tev_Assert(err.type != tev_ErrorType_GcRegFailed, "VIUpdate(obj) => GcRegFailed in TouchedObj");
  return err;
}

}  // namespace

tev_Error touched(tev_Object object) {
  return touched_unlocked(object);
}

void reference_went_out(tev_Object object) {
  if (!object || !object->ob_server->sr_true || !object->ob_class->cl_collectible) return;
  object->ob_lastRemote = tev_CoarseTime_Now();
  tev_Error err = touched_unlocked(object);
  _tev_Assert(!TEV_ERRNOK(err) || err.type == tev_ErrorType_BadDataStructure ||
                  err.type == tev_ErrorType_KernelBroken,
              "TouchedObj failed for an outgoing reference");
  tev_FreeErrp(&err);
}

tev_Error add_interest(tev_Object object, tev_Object client) {
  if (!objects) return kernel_broken("Objects == NIL in AddGCInterest");
  Locked gc(tev_gcmu);
  Locked calls(tev_cmu);
  Locked entered(object->ob_server->sr_lock);
  if (!object->ob_class->cl_collectible) return tev_success_err;
  if (!object->ob_gclist) object->ob_gclist = _tev_VectorNew(client_list_capacity);
  Client* record = record_of(client);
  if (record && listed(object, record)) return tev_success_err;
  if (!record) {
    record = new Client{{}, client, 0, false};
    clients().emplace(client, record);
    sweep_later(record);
  }
  if (++record->gcc_count == 1) {
    const tev_Error held = hold_callback(record, 1);
    _tev_Assert(held.type != tev_ErrorType_GcRegFailed, "DeltaHolds(interest) => GcRegFailed");
    if (TEV_ERRNOK(held)) return held;
  }
  const bool appended = _tev_VectorAppend(object->ob_gclist, record);
  _tev_Assert(appended, "AddGCInterest: no memory for the client list");
  if (client_list_size(object) == 1) return touched_unlocked(object);
  return tev_success_err;
}

tev_Error drop_interest(tev_Object object, tev_Object client) {
  if (!object || !client) {
    tev_Error err = TEV_INIT_NO_ERR;
    raise(&err, internal::no_transport);  // internal minor 1
    return err;
  }
  Locked gc(tev_gcmu);
  Locked calls(tev_cmu);
  Client* record = nullptr;
  {
    Locked entered(object->ob_server->sr_lock);
    record = record_of(client);
    if (!record || !listed(object, record)) return tev_success_err;
    const tev_Error err = unlist(object, record);
    if (TEV_ERRNOK(err)) return err;
  }
  return decrement_count(record);
}

namespace {

tev_Error registration_failed(const char* what) {
  tev_Error err = TEV_INIT_NO_ERR;
  tev_ErrorMembers members{};
  members.GcRegFailed.what = what;
  raise(&err, tev_ErrorType_GcRegFailed, members);
  return err;
}

// One registration call on a surrogate, naming this address space's callback object.
tev_Error interest_call(tev_Object object, tev_cardinal method_id) {
  if (!object) return registration_failed("given NIL obj");
  tev_Object callback = callback_object.load();
  if (!callback) return registration_failed("no GC callback object is registered");
  tev_Error err = TEV_INIT_NO_ERR;
  bool started = false;
  const tev_ProtocolException pe =
      root_call(object, method_id,
                {[callback](tev_Call call, tev_Error* e) {
                   tev_EnterServer(callback->ob_server, callback->ob_class);
                   const tev_cardinal size =
                       tev_SizeOfObjectID(call, callback, false, tev_GetGcCallbackClass(), e);
                   tev_ExitServer(callback->ob_server, callback->ob_class);
                   return size;
                 },
                 [callback](tev_Call call, tev_Error* e) {
                   tev_EnterServer(callback->ob_server, callback->ob_class);
                   tev_OutputObjectID(call, callback, false, tev_GetGcCallbackClass(), e);
                 }},
                nullptr, &err, &started);
  if (pe == tev_ProtocolException_Success && !TEV_ERRNOK(err)) return tev_success_err;
  TEV_TRACE(GC, "gc:  registration call %#lx on %s/%s ends with %s.\n",
            static_cast<unsigned long>(method_id), object->ob_server->sr_id, object->ob_ih,
            pe < 10 ? tev_PENames[pe] : tev_GetErrorTypeDetails(err.type)->name);
  tev_FreeErrp(&err);
  return registration_failed(started ? "failure in client stub" : "BeginCall failed");
}

// The stub frame of both interest methods: the target, then the caller's callback object,
// held while the method runs. A collectible callback object is refused before any hold: it
// could not be held without registering interest in it in turn.
void interest_stub(tev_Call call, bool add) {
  tev_Object callback = nullptr;
  root_stub(
      call,
      [&](tev_Call c, tev_Error* err) {
        tev_InputObjectID(c, &callback, false, tev_GetGcCallbackClass(), err);
        if (!callback) return;
        tev_Server server = callback->ob_server;
        const bool refused =
            callback->ob_class->cl_collectible || TEV_ERRNOK(tev_DeltaHolds(callback, 1));
        tev_ExitServer(server, tev_GetGcCallbackClass());
        if (refused) callback = nullptr;
      },
      [&](tev_Call c, tev_Object target, tev_Error* err) {
        if (!callback) return false;
        if (target->ob_server->sr_true && target->ob_class->cl_collectible) {
          const tev_Error done =
              add ? add_interest(target, callback) : drop_interest(target, callback);
          if (TEV_ERRNOK(done)) {
            tev_Error failed = done;
            tev_FreeErrp(&failed);
            return false;
          }
        }
        return reply_with(c, {}, err);
      });
  if (!callback) return;
  tev_Server server = callback->ob_server;
  tev_Class type = callback->ob_class;
  tev_EnterServer(server, type);
  tev_Error released = tev_DeltaHolds(callback, -1);
  tev_FreeErrp(&released);
  tev_ExitServer(server, type);
}

}  // namespace

bool kept_by_collection(tev_Object object) {
  return client_list_size(object) > 0 ||
         tev_CoarseTime_Now() < object->ob_lastRemote + object->ob_timeout;
}

bool timeout_pending(tev_Object object) {
  const auto* timeout = static_cast<const Timeout*>(object->ob_gc.ob_gco);
  return timeout && timeout->entry.set;
}

tev_cardinal client_count(tev_Object client) {
  Locked gc(tev_gcmu);
  Client* record = record_of(client);
  return record ? record->gcc_count : 0;
}

}  // namespace tevk::gc

using namespace tevk;
using namespace tevk::gc;

extern "C" {

void _tev_AddCollectible(tev_Object object) {
  tev_HoldMutex(tev_gcmu);
  if (!gc::objects) gc::objects = new std::vector<tev_Object>;
  gc::objects->push_back(object);
  auto* timeout = new Timeout{{}, object};
  object->ob_gc.ob_gco = timeout;
}

void _tev_RemoveCollectible(tev_Object object) {
  tev_HoldMutex(tev_gcmu);
  if (gc::objects) std::erase(*gc::objects, object);
  if (auto* timeout = static_cast<Timeout*>(object->ob_gc.ob_gco)) {
    tev_MXAClear(&timeouts, &timeout->entry);
    delete timeout;
    object->ob_gc.ob_gco = nullptr;
  }
  _tev_VectorDestroy(std::exchange(object->ob_gclist, nullptr), nullptr);
}

tev_Error _tev_RegisterGCInterest(tev_Object object) {
  _tev_Assert(!object || !object->ob_server->sr_true,
              "_tev_RegisterGCInterest:  called on true object");
  return interest_call(object, register_id);
}

tev_Error _tev_UnregisterGCInterest(tev_Object object) {
  _tev_Assert(!object || !object->ob_server->sr_true,
              "_tev_UnregisterGCInterest:  called on true object");
  return interest_call(object, unregister_id);
}

void _tev_RegisterGCInterestStub(tev_Call call) {
  interest_stub(call, true);
}

void _tev_UnregisterGCInterestStub(tev_Call call) {
  interest_stub(call, false);
}

TEV_EXPORT tev_Object tev_SetGcClient(tev_Object object) {
  tev_Object none = nullptr;
  const bool first = callback_object.compare_exchange_strong(none, object);
  _tev_Assert(first, "SetGcClient: already set");
  return object;
}

TEV_EXPORT tev_Object tev_GetGcClient(void) {
  return callback_object.load();
}

TEV_EXPORT tev_boolean tev_VeryInterested(tev_Object object) {
  if (object->ob_gclist && _tev_VectorSize(object->ob_gclist) > 0) return true;
  if (object->ob_class->cl_collectible &&
      tev_CoarseTime_Now() < object->ob_lastRemote + object->ob_timeout)
    return true;
  if ((object->ob_holds >> 1) > 0) return true;
  return !object->ob_server->sr_true && object->ob_gc.surrogate.ob_notifying &&
         !object->ob_gc.surrogate.ob_registered;
}

}  // extern "C"
