// tevObject, the base of every C++ object, and the registry of surrogate creators.

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "call_errors.hh"
#include "runtime_state.hh"

namespace {

using SurrogateCreator = tevObject* (*)(tev_KernelObject);

struct CreatorEntry {
  tev_Class type;
  SurrogateCreator creator;
  CreatorEntry* next;
};

// Entries are only ever added at the front, so a reader walks a list that never changes under it.
std::atomic<CreatorEntry*> creators{nullptr};

CreatorEntry* find_creator(tev_Class type) {
  for (CreatorEntry* entry = creators.load(); entry; entry = entry->next) {
    if (entry->type == type) return entry;
  }
  return nullptr;
}

char* copy_text(const char* text) {
  size_t length = std::strlen(text) + 1;
  char* copy = static_cast<char*>(std::malloc(length));
  if (copy) std::memcpy(copy, text, length);
  return copy;
}

// The C++ object of a kernel object whose server is entered, made by the registry for the
// object's own class when it has none.
tevObject* language_object_of(tev_Object object) {
  tevObject* language_object = tev::GetLanguageSpecificObject(object);
  if (language_object) return language_object;
  tev_Class type = tev_ClassOfObject(object);
  return type ? tevObject::CreateFromRegistry(type, object) : nullptr;
}

}  // namespace

tevObject::tevObject()
    : TEVInstanceClassRecord(nullptr),
      TEVRPCObject(nullptr),
      TEVKernelServer(nullptr),
      TEVPublishProof(nullptr),
      TEVInstanceHandle(nullptr),
      TEVMostSpecificObj(nullptr) {}

tevObject::tevObject(char* ih) : tevObject() {
  TEVInstanceHandle = ih;
}

tevObject::tevObject(tev_Server server) : tevObject() {
  TEVKernelServer = server;
}

tevObject::tevObject(tev_Server server, char* ih) : tevObject() {
  TEVKernelServer = server;
  TEVInstanceHandle = ih;
}

tevObject::~tevObject() {
  if (TEVPublishProof) TEVWithdraw();
  if (TEVKernelServer) {
    tev_EnterServer(TEVKernelServer, TEVInstanceClassRecord);
    if (TEVRPCObject) tev::SetLanguageSpecificObject(TEVRPCObject, nullptr);
    TEVRPCObject = nullptr;
    tev_ExitServer(TEVKernelServer, TEVInstanceClassRecord);
  }
  std::free(TEVInstanceHandle);
}

const char* tevObject::TEVStringBindingHandle() {
  return tev::SBHOfObject(TEVGetRPCObject());
}

tev_Boolean tevObject::TEVPublish() {
  tev_Object object = TEVGetRPCObject();
  if (!object) return tev_FALSE;
  TEVPublishProof = tev_PublishObject(object);
  return TEVPublishProof != nullptr;
}

tev_Boolean tevObject::TEVWithdraw() {
  tev_Object object = TEVGetRPCObject();
  char* proof = TEVPublishProof;
  TEVPublishProof = nullptr;
  if (!object) {
    std::free(proof);
    return tev_FALSE;
  }
  return tev_WithdrawObject(object, proof);
}

tevServer* tevObject::TEVGetServer() {
  return tev::GetDefaultServer();
}

char* tevObject::TEVGetInstanceHandle() {
  return TEVInstanceHandle;
}

tev_KernelObject tevObject::TEVGetRPCObject() {
  tev_Server server = TEVEnsureKernelServer();
  if (!server) return nullptr;
  tev_EnterServer(server, TEVInstanceClassRecord);
  tev_Object object = TEVEnsureKernelObject();
  if (!object) tev_ExitServer(server, TEVInstanceClassRecord);
  return object;
}

void tevObject::TEVSetRPCObject(tev_KernelObject object) {
  TEVKernelServer = tev_ServerOfObject(object);
  TEVRPCObject = object;
}

tev_Server tevObject::TEVGetKernelServer() {
  return TEVKernelServer;
}

void* tevObject::TEVCastDown(tev_Class cast_to) {
  return cast_to ? nullptr : this;
}

void* tevObject::TEVMostSpecificObject() {
  return TEVMostSpecificObj;
}

void tevObject::TEVSetMostSpecificObject(void* object) {
  TEVMostSpecificObj = object;
}

// Threads that pass the same object at once may all find its kernel server missing; each
// stores the same one, atomically, since the field is plain in the public record.
tev_Server tevObject::TEVEnsureKernelServer() {
  tev_Server known = __atomic_load_n(&TEVKernelServer, __ATOMIC_ACQUIRE);
  if (known) return known;
  tevServer* server = TEVGetServer();
  if (!server) return nullptr;
  known = server->KernelServer();
  __atomic_store_n(&TEVKernelServer, known, __ATOMIC_RELEASE);
  return known;
}

tev_KernelObject tevObject::TEVEnsureKernelObject() {
  if (!TEVEnsureKernelServer()) return nullptr;
  if (TEVRPCObject) return TEVRPCObject;

  char* handle = nullptr;
  if (TEVInstanceHandle) {
    handle = copy_text(TEVInstanceHandle);
  } else {
    char* own = tevcxx::next_instance_handle();
    handle = own ? copy_text(own) : nullptr;
    if (handle) {
      TEVInstanceHandle = own;
    } else {
      std::free(own);
    }
  }
  if (!handle) return nullptr;
  TEVRPCObject = tev::CreateTrueKernelObject(handle, TEVKernelServer, TEVInstanceClassRecord, this);
  std::free(handle);
  return TEVRPCObject;
}

const char* tevObject::TEVClassName() {
  return TEVInstanceClassRecord ? TEVInstanceClassRecord->cl_name : nullptr;
}

const char* tevObject::TEVClassId() {
  return TEVInstanceClassRecord ? TEVInstanceClassRecord->cl_uniqueId : nullptr;
}

void tevObject::RegisterSurrogateCreator(tev_Class type, SurrogateCreator creator) {
  auto* entry = static_cast<CreatorEntry*>(std::malloc(sizeof(CreatorEntry)));
  _tev_Assert(entry != nullptr, "tevobj:RegisterSurrogateCreator");
  entry->type = type;
  entry->creator = creator;
  entry->next = creators.load();
  // Registrations run at load time, but a library loaded later may race a lookup.
  while (!find_creator(type)) {
    if (creators.compare_exchange_weak(entry->next, entry)) return;
  }
  std::free(entry);
}

tevObject* tevObject::CreateFromRegistry(tev_Class type, tev_KernelObject object) {
  CreatorEntry* entry = find_creator(type);
  return entry ? entry->creator(object) : nullptr;
}

void* tevObject::InputObject(tevCall call, tev_Boolean discriminant, tev_Class type) {
  tev_Object object = nullptr;
  if (discriminant && type && type->cl_singleton) {
    if (TEV_ERRNOK(call->err)) return nullptr;
    object = tev_GetCallSingleton(&call->call, &call->err);
    tev::FullPreferSuccess(&call->err, __FILE__, __LINE__);
  } else {
    object = tev::InputObjectID(call, discriminant, type);
  }
  if (!object) return nullptr;

  tevObject* language_object = language_object_of(object);
  tev_ExitServer(tev_ServerOfObject(object), type);
  return language_object ? language_object->TEVCastDown(type) : nullptr;
}

tev_Boolean tevObject::OutputObject(tevCall call, tevObject* object, tev_Class type) {
  tev_Object kernel_object = nullptr;
  if (object) {
    kernel_object = object->TEVGetRPCObject();
    // An object that cannot be named must not travel as NIL.
    if (!kernel_object) {
      if (!TEV_ERRNOK(call->err)) TEV_ERR_CONS1(inv_objref, &call->err, minor, 0, 0);
      return tev_FALSE;
    }
  }
  return tev::OutputObjectID(call, kernel_object, tev_FALSE, type);
}

tev_Cardinal tevObject::SizeOfObject(tevCall call, tevObject* object, tev_Class type) {
  tev_Object kernel_object = nullptr;
  if (object) {
    kernel_object = object->TEVGetRPCObject();
    if (!kernel_object) {
      if (!TEV_ERRNOK(call->err)) TEV_ERR_CONS1(inv_objref, &call->err, minor, 0, 0);
      return 0;
    }
  }
  return tev::SizeOfObjectID(call, kernel_object, tev_FALSE, type);
}

void* tevObject::Lookup(const char* sid, const char* ih, tev_Class type) {
  tevcxx::ensure_gc_callback();
  tev_Object object = tev_LookupObject(sid, ih, type);
  if (!object) return nullptr;
  tevObject* language_object = language_object_of(object);
  tev_ExitServer(tev_ServerOfObject(object), type);
  return language_object ? language_object->TEVCastDown(type) : nullptr;
}

void tevObject::_TEV_RegisterAsGCCallback(tevObject* object) {
  // The other runtime may be registering its own object at this moment: whichever comes second
  // under the collector's mutex leaves the first in place.
  tev_AcquireMutex(tev_gcmu);
  tev_Object kernel_object = object->TEVGetRPCObject();
  if (kernel_object) {
    if (!tev_GetGcClient()) tev_SetGcClient(kernel_object);
    tev_ExitServer(tev_ServerOfObject(kernel_object), object->TEVInstanceClassRecord);
  }
  tev_ReleaseMutex(tev_gcmu);
}

tevObjectTable::~tevObjectTable() {
  std::fputs("default destructor for tevObjectTable was called!\n", stderr);
}
