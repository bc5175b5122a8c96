// The address space's garbage-collection callback object: a true object on a server of its
// own, made when the first server, surrogate or call needs it, so that a program can still
// choose threads or a main loop of its own first. A process has one such object, whichever
// runtime made it first.

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "runtime_state.hh"

tev_Class tevGCCallback::TEVClassRecord = nullptr;

namespace {

tevObject* create_gc_callback(tev_KernelObject object) {
  auto* callback = new tevGCCallback(nullptr);
  callback->TEVSetRPCObject(object);
  tev::SetLanguageSpecificObject(object, callback);
  return callback;
}

char gc_callback_handle[] = "1";

// Set on the thread that makes the object, whose own server must not wait for it.
thread_local bool making_gc_callback = false;

}  // namespace

tevGCCallback::tevGCCallback(tevServer* own_server) : server(own_server) {
  TEVInstanceClassRecord = TEVClassRecord;
  TEVSetMostSpecificObject(this);
}

tevServer* tevGCCallback::TEVGetServer() {
  return server;
}

void* tevGCCallback::TEVCastDown(tev_Class cast_to) {
  if (!cast_to) return static_cast<tevObject*>(this);
  return cast_to == TEVClassRecord ? this : nullptr;
}

tevGCCallback* tevGCCallback::TEVCreateFromSBH(tev_CString sbh) {
  return static_cast<tevGCCallback*>(tev::SBHToObject(sbh, TEVClassRecord));
}

tevGCCallback* tevGCCallback::TEVQuaT(tevObject* from) {
  return static_cast<tevGCCallback*>(from->TEVCastDown(TEVClassRecord));
}

namespace tevcxx {

void ensure_gc_callback() {
  // Every call passes here: once the object is made, one load answers.
  static std::atomic<bool> ready{false};
  if (ready.load(std::memory_order_acquire)) return;
  static std::once_flag made;
  if (making_gc_callback) return;
  std::call_once(made, [] {
    making_gc_callback = true;
    tevGCCallback::TEVClassRecord = tev_GetGcCallbackClass();
    tevObject::RegisterSurrogateCreator(tevGCCallback::TEVClassRecord, create_gc_callback);
    // Another runtime of this process answers the pings already: its object stays, and this
    // runtime makes no second one.
    if (tev_GetGcClient()) {
      making_gc_callback = false;
      return;
    }
    // The server runs for the whole process; nothing deletes it.
    auto* server = new tevServer(nullptr, nullptr);
    server->AddPort(nullptr, nullptr, tev_TRUE);
    auto* callback = new tevGCCallback(server);
    callback->TEVInstanceHandle = static_cast<char*>(std::malloc(sizeof gc_callback_handle));
    if (callback->TEVInstanceHandle) {
      std::memcpy(callback->TEVInstanceHandle, gc_callback_handle, sizeof gc_callback_handle);
    }
    tevObject::_TEV_RegisterAsGCCallback(callback);
    making_gc_callback = false;
  });
  ready.store(true, std::memory_order_release);
}

}  // namespace tevcxx
