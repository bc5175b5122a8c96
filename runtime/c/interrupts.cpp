// Interrupt handles: the calls in progress on the objects that share a handle.

#include <mutex>

#include "tevchdrs.h"

namespace {

// Interrupting is for another thread than the call's, so every list change and every walk of a
// list is one at a time. A call also leaves its handle under this lock, so a walk never reaches
// a call record that its thread has let go. tev_InterruptCall takes kernel mutexes inside it;
// no code that holds a kernel mutex takes this one.
std::mutex& handles_lock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

struct _TEV_C_InterruptNode_s {
  tev_Call call;
  _TEV_C_InterruptList next;
};

extern "C" {

TEV_EXPORT TEV_C_InterruptHandle TEV_C_NewInterruptHandle(void) {
  auto* handle = static_cast<TEV_C_InterruptHandle>(tev_malloc(sizeof(TEV_C_InterruptHandle_s)));
  if (handle) handle->calls = nullptr;
  return handle;
}

TEV_EXPORT void TEV_C_SetObjectInterruptHandle(TEV_C_OBJECT object, TEV_C_InterruptHandle handle) {
  if (object) object->interruptHandle = handle;
}

TEV_EXPORT void TEV_C_InterruptHandleCalls(TEV_C_InterruptHandle handle) {
  const std::lock_guard<std::mutex> hold(handles_lock());
  for (_TEV_C_InterruptList node = handle->calls; node; node = node->next) {
    tev_Error err = TEV_INIT_NO_ERR;
    tev_InterruptCall(node->call, &err);
    tev_FreeErrp(&err);
  }
}

TEV_EXPORT tev_boolean _TEV_C_AddCallToInterruptHandle(tev_Call call,
                                                       TEV_C_InterruptHandle handle) {
  auto* node = static_cast<_TEV_C_InterruptList>(tev_malloc(sizeof(_TEV_C_InterruptNode_s)));
  if (!node) return tev_FALSE;
  const std::lock_guard<std::mutex> hold(handles_lock());
  *node = {call, handle->calls};
  handle->calls = node;
  return tev_TRUE;
}

TEV_EXPORT void _TEV_C_RemoveCallFromInterruptHandle(tev_Call call, TEV_C_InterruptHandle handle) {
  const std::lock_guard<std::mutex> hold(handles_lock());
  for (_TEV_C_InterruptList* link = &handle->calls; *link; link = &(*link)->next) {
    if ((*link)->call != call) continue;
    _TEV_C_InterruptList node = *link;
    *link = node->next;
    tev_free(node);
    return;
  }
}

}  // extern "C"
