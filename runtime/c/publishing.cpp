// Simple binding for C objects: publishing a true object under its server id and instance
// handle, withdrawing it with the proof, and looking a published object up by that pair.

#include "objects.hh"

extern "C" {

TEV_EXPORT char* TEV_C_PublishObject(TEV_C_OBJECT object) {
  // The kernel exits the server that the lookup of the kernel object entered.
  tev_Object kernel_object = _TEV_C_KernelObjOfObj(object);
  return kernel_object ? tev_PublishObject(kernel_object) : nullptr;
}

TEV_EXPORT tev_boolean TEV_C_WithdrawObject(TEV_C_OBJECT object, char* proof) {
  tev_Object kernel_object = _TEV_C_KernelObjOfObj(object);
  return kernel_object ? tev_WithdrawObject(kernel_object, proof) : tev_FALSE;
}

TEV_EXPORT TEV_C_OBJECT TEV_C_ReLookupObject(const char* sid, const char* ih, tev_Class type,
                                             tev_boolean* changed) {
  tev_Object kernel_object = nullptr;
  const tev_boolean replaced = tev_ReLookupObject(sid, ih, type, &kernel_object);
  if (changed) *changed = replaced;
  if (!kernel_object) return nullptr;
  tev_Error err = TEV_INIT_NO_ERR;
  TEV_C_OBJECT object = tevc::c_object_of(kernel_object, type, &err);
  // Lookup answers no object when none can be had; the reason is in the message or the trace.
  tev_FreeErrp(&err);
  return object;
}

TEV_EXPORT TEV_C_OBJECT TEV_C_LookupObject(const char* sid, const char* ih, tev_Class type) {
  tev_boolean changed = tev_FALSE;
  return TEV_C_ReLookupObject(sid, ih, type, &changed);
}

}  // extern "C"
