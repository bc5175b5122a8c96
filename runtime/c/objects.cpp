// C objects: made for kernel objects, true objects made for the application, destroyed by
// detaching them. Kernel objects are touched only with their server entered.

#include "objects.hh"

#include <atomic>
#include <cstdio>

#include "classes.hh"
#include "environment.hh"
#include "servers.hh"
#include "threads.hh"

namespace {

constexpr tev_cardinal wrong_type_minor = 17;

// True objects made without a handle are numbered from 1, on any thread.
std::atomic<unsigned long> last_instance_number{0};

// The increment is atomic and yields the new value, so threads that come here together get
// different numbers, and the first text is "1". A 64-bit number has at most 20 digits, so it fits
// in the 32 bytes. The caller frees the copy.
char* invented_instance_handle() {
  char text[32];
  std::snprintf(text, sizeof text, "%lu", ++last_instance_number);
  return TEV_C_Strdup(text);
}

// Only fills in the record. The link from the kernel object back to it is left to the callers:
// c_object_of registers it, and _TEV_C_CreateTrueObject passes it to tev_FindOrCreateTrueObject.
TEV_C_OBJECT new_c_object(_TEV_C_TypeVector vector, tev_Server server, tev_Object kernel_object,
                          void* data) {
  auto* object = static_cast<TEV_C_OBJECT>(tev_must_malloc(sizeof(TEV_C_Object)));
  *object = {vector, server, kernel_object, data, nullptr};
  return object;
}

// A failed change of the holds: garbage collection could not reach the object's server, or the
// kernel failed.
void set_holds_failure(TEV_C_ENVIRONMENT* env, tev_Error* err, tev_cardinal completion) {
  // The type is read before tev_FreeErrp gives the error up.
  const bool unreachable = err->type == tev_ErrorType_GcRegFailed;
  tev_FreeErrp(err);
  tevc::set_system_exception(env, unreachable ? ex_CORBA_COMM_FAILURE : ex_CORBA_INTERNAL, 0,
                             completion);
}

tev_boolean raise_inv_objref(tev_Error* err, tev_cardinal minor) {
  return TEV_ERR_CONS1(inv_objref, err, minor, minor, tev_FALSE);
}

// The two counts are independent, since an object can be of interest to the kernel and have no C
// object. With three objects, two of them with C objects and only the third very interested,
// detached is 2 and very_interested is 1.
struct CloseCounts {
  tev_cardinal detached = 0;
  tev_cardinal very_interested = 0;
};

// Every C object of a closing server is detached; the scan goes on to the end.
int detach_remaining(tev_Object object, void* rock) {
  auto* counts = static_cast<CloseCounts*>(rock);
  // Asked first: detaching can let the kernel destroy the object.
  if (tev_VeryInterested(object)) ++counts->very_interested;
  if (auto* c_object = static_cast<TEV_C_OBJECT>(
          tev_GetLanguageSpecificObject(object, tevc::language_index()))) {
    // Both directions of the link are cut, but the C object is not freed, since the application
    // may still hold it. From then on _TEV_C_KernelObjOfObj answers nullptr for it.
    c_object->kernelObject = nullptr;
    tev_RegisterLanguageSpecificObject(object, nullptr, tevc::language_index());
    ++counts->detached;
  }
  return 0;
}

}  // namespace

namespace tevc {

tev_cardinal language_index() {
  // The static is initialised once, even when several threads make the first call together, so one
  // index serves the whole runtime.
  static const tev_cardinal index = tev_RegisterLanguage("ANSI-C");
  return index;
}

TEV_C_OBJECT c_object_of(tev_Object object, tev_Class static_type, tev_Error* err) {
  tev_Server server = tev_ServerOfObject(object);
  // The destructor makes the exit on each return below, failures included, so a caller that exited
  // the server as well would exit it twice.
  EnteredServer entered(server, static_type, EnteredServer::Adopt{});

  tev_Class type = tev_ClassOfObject(object);
  // An object without a class is refused even when static_type is NULL.
  if (!type || (static_type && !tev_IsSubObjectType(type, static_type))) {
    raise_inv_objref(err, wrong_type_minor);
    return nullptr;
  }
  // A kernel object that comes in again gives the same C object. This is asked before the
  // surrogate registry, so an object that already has its C object needs no surrogate code.
  if (auto* existing =
          static_cast<TEV_C_OBJECT>(tev_GetLanguageSpecificObject(object, language_index())))
    return existing;

  _TEV_C_TypeVector vector = surrogate_vector_of(type);
  if (!vector) {
    tev_DebugPrintf(
        "TEV_C:  attempt to create surrogate instance of class \"%s\", but surrogate code is not "
        "loaded.\n",
        type->cl_name);
    raise_inv_objref(err, 0);
    return nullptr;
  }
  TEV_C_OBJECT c_object = new_c_object(vector, server, object, nullptr);
  // The lookup above and this registration fall within one entry of the server, so another thread
  // that enters it for the same object finds this C object rather than making a second.
  tev_RegisterLanguageSpecificObject(object, c_object, language_index());
  return c_object;
}

}  // namespace tevc

using tevc::EnteredServer;

extern "C" {

// A non-null answer leaves the server entered: the caller must exit it with the same class,
// TEV_C_ClassRecordOfInstance(object), or pass the object to a kernel call that makes the exit.
// After nullptr there is nothing to exit.
TEV_EXPORT tev_Object _TEV_C_KernelObjOfObj(TEV_C_OBJECT object) {
  if (!object) return nullptr;
  tev_Class type = TEV_C_ClassRecordOfInstance(object);
  EnteredServer entered(object->server, type);
  // Read only once the server is entered, because TEV_C_DestroyObject clears the field within such
  // an entry.
  if (!object->kernelObject) return nullptr;
  entered.pass_to_caller();
  return object->kernelObject;
}

TEV_EXPORT const char* TEV_C_SBHOfObject(TEV_C_OBJECT object) {
  tev_Object kernel_object = _TEV_C_KernelObjOfObj(object);
  if (!kernel_object) return nullptr;
  const char* sbh = tev_SBHOfObject(kernel_object);
  tev_ExitServer(object->server, TEV_C_ClassRecordOfInstance(object));
  return sbh;
}

TEV_EXPORT char* TEV_C_IOROfObject(TEV_C_OBJECT object) {
  // A destroyed object stands for no object, whose IOR the kernel gives as an empty text.
  tev_Object kernel_object = _TEV_C_KernelObjOfObj(object);
  tev_Error err = TEV_INIT_NO_ERR;
  char* ior = tev_IOROfObject(kernel_object, &err);
  if (kernel_object) tev_ExitServer(object->server, TEV_C_ClassRecordOfInstance(object));
  if (TEV_ERRNOK(err)) {
    tev_DebugPrintf("TEV_C_IOROfObject:  Error <%s> in creating IOR.\n",
                    tev_GetErrorTypeDetails(err.type)->name);
    tev_FreeErrp(&err);
    tev_free(ior);
    return nullptr;
  }
  return ior;
}

// NULL can come without an exception: when the kernel reports neither an error nor an object, env
// stays clear. Callers have to test the result as well as env.
TEV_EXPORT TEV_C_OBJECT TEV_C_SBHToObject(const char* sbh, tev_Class type, TEV_C_ENVIRONMENT* env) {
  tevc::clear(env);
  tev_Error err = TEV_INIT_NO_ERR;
  tev_Object kernel_object = tev_ObjectOfSBH(sbh, type, &err);
  if (TEV_ERRNOK(err)) {
    _TEV_C_ConvertError(env, &err, TEV_C_COMPLETED_NO);
    return nullptr;
  }
  if (!kernel_object) return nullptr;
  TEV_C_OBJECT object = tevc::c_object_of(kernel_object, type, &err);
  if (TEV_ERRNOK(err)) _TEV_C_ConvertError(env, &err, TEV_C_COMPLETED_NO);
  return object;
}

TEV_EXPORT TEV_C_OBJECT _TEV_C_CreateTrueObject(_TEV_C_TypeVector vector, const char* ih,
                                                tev_Server server, void* data,
                                                tev_boolean inServer) {
  tev_Class type = vector[0]->c;
  if (!server) server = tevc::default_server();
  // The C object is made first because the kernel call takes it as an argument; its kernelObject
  // stays null until that call answers.
  TEV_C_OBJECT object = new_c_object(vector, server, nullptr, data);
  char* handle = ih ? TEV_C_Strdup(ih) : invented_instance_handle();
  // With inServer the caller has already entered the server for this type, so it is neither
  // entered nor exited here.
  if (inServer) {
    object->kernelObject = tev_FindOrCreateTrueObject(handle, server, type, object);
  } else {
    EnteredServer entered(server, type);
    object->kernelObject = tev_FindOrCreateTrueObject(handle, server, type, object);
  }
  tev_free(handle);  // the kernel keeps a copy
  if (object->kernelObject) return object;
  tev_free(object);
  tev_DebugPrintf("TEV_C:  Can't create kernel object for true object of type \"%s\".\n",
                  type->cl_name);
  return nullptr;
}

// The C object itself is not freed and keeps its server, which TEV_C_DestroyObjectAndServer reads
// afterwards. A second call, or one with NULL, ends at the null kernel object.
TEV_EXPORT void TEV_C_DestroyObject(TEV_C_OBJECT object) {
  tev_Object kernel_object = _TEV_C_KernelObjOfObj(object);
  if (!kernel_object) return;
  tev_Class type = TEV_C_ClassRecordOfInstance(object);
  object->kernelObject = nullptr;
  tev_RegisterLanguageSpecificObject(kernel_object, nullptr, tevc::language_index());
  tev_ExitServer(object->server, type);
}

TEV_EXPORT TEV_C_OBJECT _TEV_C_GetServerSingleton(tev_Call call, tev_Error* err) {
  tev_Object singleton = tev_GetCallSingleton(call, err);
  if (!singleton) return nullptr;
  auto* object =
      static_cast<TEV_C_OBJECT>(tev_GetLanguageSpecificObject(singleton, tevc::language_index()));
  tev_ExitServer(tev_ServerOfObject(singleton), call->ca_introType);
  return object;
}

TEV_EXPORT void TEV_C_PingObject(TEV_C_OBJECT object, TEV_C_ENVIRONMENT* env) {
  tev_Object kernel_object = _TEV_C_KernelObjOfObj(object);
  if (!kernel_object) {
    tevc::set_system_exception(env, ex_CORBA_BAD_PARAM, 0, TEV_C_COMPLETED_NO);
    return;
  }
  tev_Class type = TEV_C_ClassRecordOfInstance(object);
  // The extra hold keeps the kernel object in being while the server is exited for the ping.
  // Nothing has been sent yet, so a failure here is COMPLETED_NO; after the ping it is
  // COMPLETED_MAYBE.
  tev_Error err = tev_DeltaHolds(kernel_object, +1);
  tev_ExitServer(object->server, type);
  if (TEV_ERRNOK(err)) return set_holds_failure(env, &err, TEV_C_COMPLETED_NO);

  tev_Connection connection = nullptr;
  const bool alive = tev_PingObject(kernel_object, &connection);
  if (connection) tevc::watch_outgoing_connection(connection);

  tev_EnterServer(object->server, type);
  err = tev_DeltaHolds(kernel_object, -1);
  tev_ExitServer(object->server, type);
  // A failure to give the hold back is reported in place of the ping's result, even when the
  // object answered.
  if (TEV_ERRNOK(err)) return set_holds_failure(env, &err, TEV_C_COMPLETED_MAYBE);
  if (alive)
    tevc::clear(env);
  else
    tevc::set_system_exception(env, ex_CORBA_COMM_FAILURE, 0, TEV_C_COMPLETED_MAYBE);
}

TEV_EXPORT TEV_C_OBJECT TEV_C_CreateSurrogateObject(tev_Class type, const char* ih,
                                                    tev_Server server, TEV_C_ENVIRONMENT* env) {
  tevc::clear(env);
  if (!server) server = tevc::default_server();
  tev_Error err = TEV_INIT_NO_ERR;
  tev_Object object = tev_FindOrCreateSurrogate(server, ih, type, &err);
  if (TEV_ERRNOK(err)) {
    _TEV_C_ConvertError(env, &err, TEV_C_COMPLETED_NO);
    return nullptr;
  }
  if (!object) return nullptr;
  TEV_C_OBJECT c_object = tevc::c_object_of(object, type, &err);
  if (TEV_ERRNOK(err)) _TEV_C_ConvertError(env, &err, TEV_C_COMPLETED_NO);
  return c_object;
}

TEV_EXPORT void TEV_C_CloseServer(tev_Server server, tev_cardinal* detached,
                                  tev_cardinal* veryInterested, tev_cardinal* ioingConnections,
                                  TEV_C_ENVIRONMENT* env) {
  CloseCounts counts;
  int ioing = 0;
  tev_BankAndScanServer(server, detach_remaining, &counts, &ioing);
  // Follows the banking, and marks the server's port records closed. A port that still has a
  // listener or connections is destroyed later, when the last of them ends: one with two
  // connections stays until both are freed.
  tevc::release_served_ports(server);
  if (detached) *detached = counts.detached;
  if (veryInterested) *veryInterested = counts.very_interested;
  if (ioingConnections) *ioingConnections = static_cast<tev_cardinal>(ioing);
  tevc::clear(env);
}

TEV_EXPORT void TEV_C_DestroyObjectAndServer(TEV_C_OBJECT object, TEV_C_ENVIRONMENT* env) {
  TEV_C_DestroyObject(object);
  TEV_C_CloseServer(object->server, nullptr, nullptr, nullptr, env);
}

// Only COMM_FAILURE leads to destruction. tev_FALSE with a clear env then means that the object
// was detached and its server closed; tev_FALSE with an exception means that both were left alone,
// as for an object already destroyed, whose ping gives BAD_PARAM.
TEV_EXPORT tev_boolean TEV_C_ValidateOrDestroyObjSvr(TEV_C_OBJECT object, TEV_C_ENVIRONMENT* env) {
  TEV_C_PingObject(object, env);
  if (TEV_C_SUCCESSFUL(env)) return tev_TRUE;
  if (env->_major == TEV_C_SYSTEM_EXCEPTION) {
    if (env->returnCode != ex_CORBA_COMM_FAILURE) return tev_FALSE;
    CORBA_exception_free(env);
    TEV_C_DestroyObjectAndServer(object, env);
    return tev_FALSE;
  }
  CORBA_exception_free(env);
  tevc::set_system_exception(env, ex_CORBA_INTERNAL, 0, TEV_C_COMPLETED_MAYBE);
  return tev_FALSE;
}

// The two records point at each other: ot_rock leads the kernel's callbacks back to the C table,
// and kernelTable is what TEV_C_InitializeServer hands to the kernel.
TEV_EXPORT TEV_C_ObjectTable* TEV_C_CreateObjectTable(TEV_C_OBJECT (*objectOfIh)(tev_string ih,
                                                                                 void* userData),
                                                      void (*freeSelf)(void* userData),
                                                      void* userData) {
  auto* table = static_cast<TEV_C_ObjectTable*>(tev_must_malloc(sizeof(TEV_C_ObjectTable)));
  auto* kernel_table = static_cast<tev_ObjectTable>(tev_must_malloc(sizeof(tev_ObjectTable_s)));
  *kernel_table = {_TEV_C_ObjectTableObjectOfIH, _TEV_C_ObjectTableFreeSelf, table};
  *table = {objectOfIh, freeSelf, userData, kernel_table};
  return table;
}

TEV_EXPORT tev_Object _TEV_C_ObjectTableObjectOfIH(tev_ObjectTable kernel_table, const char* ih) {
  auto* table = static_cast<TEV_C_ObjectTable*>(kernel_table->ot_rock);
  TEV_C_OBJECT object = table->objectOfIh(const_cast<char*>(ih), table->userData);
  return object ? object->kernelObject : nullptr;
}

TEV_EXPORT void _TEV_C_ObjectTableFreeSelf(tev_ObjectTable kernel_table) {
  auto* table = static_cast<TEV_C_ObjectTable*>(kernel_table->ot_rock);
  // The application's function is optional. It runs before the table is freed, since userData is
  // read from there.
  if (table->freeSelf) table->freeSelf(table->userData);
  tev_free(table);
}

TEV_EXPORT CORBA_char* CORBA_ORB_object_to_string(CORBA_ORB orb, CORBA_Object object,
                                                  TEV_C_ENVIRONMENT* env) {
  char* ior = orb == TEV_C_ORB ? TEV_C_IOROfObject(object) : nullptr;
  // The empty IOR of an object that is gone names nothing that string_to_object could find.
  if (ior && *ior) {
    char* copy = TEV_C_Strdup(ior);
    tev_free(ior);
    tevc::clear(env);
    return copy;
  }
  tev_free(ior);
  tevc::set_system_exception(env, ex_CORBA_INV_OBJREF, 0, TEV_C_COMPLETED_NO);
  return nullptr;
}

TEV_EXPORT CORBA_Object CORBA_ORB_string_to_object(CORBA_ORB orb, const CORBA_char* text,
                                                   TEV_C_ENVIRONMENT* env) {
  if (orb == TEV_C_ORB) {
    // The root type accepts an object of any type.
    if (TEV_C_OBJECT object = TEV_C_SBHToObject(text, tev_rootClass, env)) {
      tevc::clear(env);
      return object;
    }
    // What TEV_C_SBHToObject raised is freed because INV_OBJREF takes its place below, so each
    // failure looks the same to the caller.
    CORBA_exception_free(env);
  }
  tevc::set_system_exception(env, ex_CORBA_INV_OBJREF, 0, TEV_C_COMPLETED_NO);
  return nullptr;
}

}  // extern "C"
