// Objects as values of calls: a C object goes out as its kernel object, and a kernel object
// received becomes its C object. A destroyed object is refused rather than sent as NIL.

#include "objects.hh"

extern "C" {

TEV_EXPORT TEV_C_OBJECT _TEV_C_InputObject(tev_Call call, tev_Class type, tev_boolean discriminant,
                                           tev_Error* err) {
  tev_Object object = nullptr;
  tev_InputObjectID(call, &object, discriminant, type, err);
  if (TEV_ERRNOK(*err) || !object) return nullptr;
  return tevc::c_object_of(object, type, err);
}

TEV_EXPORT tev_boolean _TEV_C_OutputObject(tev_Call call, TEV_C_OBJECT object, tev_Class type,
                                           tev_boolean discriminant, tev_Error* err) {
  *err = tev_success_err;
  tev_Object kernel_object = nullptr;
  if (object) {
    kernel_object = _TEV_C_KernelObjOfObj(object);
    // A destroyed object cannot be sent, and must not go out as NIL.
    if (!kernel_object) return TEV_ERR_CONS1(inv_objref, err, minor, 0, tev_FALSE);
  }
  tev_OutputObjectID(call, kernel_object, discriminant, type, err);
  return !TEV_ERRNOK(*err);
}

TEV_EXPORT tev_cardinal _TEV_C_SizeOfObject(tev_Call call, TEV_C_OBJECT object, tev_Class type,
                                            tev_boolean discriminant, tev_Error* err) {
  tev_Object kernel_object = nullptr;
  if (object) {
    kernel_object = _TEV_C_KernelObjOfObj(object);
    if (!kernel_object) return TEV_ERR_CONS1(inv_objref, err, minor, 0, 0u);
  }
  const tev_cardinal size = tev_SizeOfObjectID(call, kernel_object, discriminant, type, err);
  if (object) tev_ExitServer(object->server, TEV_C_ClassRecordOfInstance(object));
  return size;
}

}  // extern "C"
