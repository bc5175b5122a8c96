// Distributed garbage collection, server side: which client address spaces are registered for
// each collectible true object here, and the timeout that keeps an object whose reference went
// out recently. All of it is guarded by tev_gcmu, first in the kernel's lock order.

#include "gc.hh"

#include <algorithm>
#include <new>
#include <unordered_map>
#include <utility>
#include <vector>

#include "locks.hh"
#include "object.hh"
#include "objects.hh"
#include "raise.hh"
#include "server.hh"
#include "trace.hh"
#include "vector.hh"

namespace tevk::gc {
namespace {

constexpr tev_cardinal client_list_capacity = 5;

// One client address space known here, listed in the client lists of gcc_count objects.
struct Client {
  tev_Object gcc_client;  // its callback object, a surrogate here
  tev_cardinal gcc_count = 0;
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

tev_Object callback_object = nullptr;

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
  _tev_Assert(object->ob_class->cl_collectible != 0, "gc:gcoInvoke: !collectible");
  _tev_Assert(server->sr_true != 0, "gc:gcoInvoke: surrogate");
  const tev_Error err = very_interested_update(object);
  _tev_Assert(!TEV_ERRNOK(err), "gc:gcoInvoke: VIUpdate failed");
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

// One object fewer for the record; at none the record goes, with its hold.
tev_Error decrement_count(Client* record) {
  if (--record->gcc_count > 0) return tev_success_err;
  auto found = clients().find(record->gcc_client);
  if (found == clients().end() || found->second != record)
    return kernel_broken("DecrementObjCount: cc wasn't in table");
  clients().erase(found);
  const tev_Error err = hold_callback(record, -1);
  delete record;
  return err;
}

}  // namespace

tev_Error touched(tev_Object object) {
  _tev_Assert(object->ob_class->cl_collectible != 0, "gc:TouchedObj: !collectible");
  _tev_Assert(object->ob_server->sr_true != 0, "gc:TouchedObj: surrogate");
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
    record = new Client{client};
    clients().emplace(client, record);
  }
  if (++record->gcc_count == 1) {
    const tev_Error held = hold_callback(record, 1);
    _tev_Assert(held.type != tev_ErrorType_GcRegFailed, "DeltaHolds(interest) => GcRegFailed");
    if (TEV_ERRNOK(held)) return held;
  }
  const bool appended = _tev_VectorAppend(object->ob_gclist, record);
  _tev_Assert(appended, "AddGCInterest: no memory for the client list");
  if (client_list_size(object) == 1) return touched(object);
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
    _tev_VectorRemove(object->ob_gclist, record);
    if (client_list_size(object) == 0) {
      // The last client leaving starts the object's window from now.
      object->ob_lastRemote = tev_CoarseTime_Now();
      const tev_Error err = touched(object);
      if (TEV_ERRNOK(err)) return err;
    }
  }
  return decrement_count(record);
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

TEV_EXPORT tev_Object tev_SetGcClient(tev_Object object) {
  Locked gc(tev_gcmu);
  _tev_Assert(callback_object == nullptr, "SetGcClient: already set");
  callback_object = object;
  return object;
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
