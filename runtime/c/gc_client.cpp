// The address space's garbage-collection callback object: a true object on a server of its own,
// which owners of collectible objects ping to learn that this client is still alive.

#include <mutex>

#include "objects.hh"

namespace {

_TEV_C_TypeVector gc_callback_vector() {
  // The callback type has no methods of its own; the kernel serves its pings.
  auto* block = static_cast<_TEV_C_MethodBlock*>(tev_must_malloc(sizeof(_TEV_C_MethodBlock)));
  block->c = tev_GetGcCallbackClass();
  auto* vector = static_cast<_TEV_C_TypeVector>(tev_must_malloc(2 * sizeof(_TEV_C_MethodBlock*)));
  vector[0] = block;
  vector[1] = nullptr;
  return vector;
}

void make_gc_client() {
  // With both runtimes in one process the first one's callback object serves for both.
  if (tev_GetGcClient()) return;
  _TEV_C_TypeVector vector = gc_callback_vector();
  tev_Server server = TEV_C_InitializeServer(nullptr, nullptr, nullptr, nullptr, nullptr, tev_TRUE);
  if (!server) return;  // the reason is printed; collectible surrogates will not register
  TEV_C_OBJECT callback =
      _TEV_C_CreateTrueObject(vector, "the-gc-callback", server, nullptr, tev_FALSE);
  if (!callback) return;
  // The other runtime may be registering its own object at this moment: whichever comes second
  // under the collector's mutex keeps its spare object unused.
  tev_AcquireMutex(tev_gcmu);
  {
    tevc::EnteredServer entered(server, vector[0]->c);
    if (!tev_GetGcClient()) tev_SetGcClient(callback->kernelObject);
  }
  tev_ReleaseMutex(tev_gcmu);
}

}  // namespace

extern "C" {

TEV_EXPORT void _TEV_C_EnsureGcClient(void) {
  static std::once_flag made;
  std::call_once(made, make_gc_client);
}

}  // extern "C"
