// Classes as the C side sees them: the registry of surrogate types that generated code loads,
// and the method blocks of an object's type vector.

#include <cstring>

#include "tevchdrs.h"

namespace {

// A node of a singly linked list with the newest entry at its head. The vector is kept by pointer,
// so it must outlive the registration.
struct SurrogateType {
  tev_Class type;
  _TEV_C_TypeVector vector;
  SurrogateType* next;
};

// Filled by generated initialisation before threads start, and never shrunk.
SurrogateType* surrogate_types = nullptr;

}  // namespace

namespace tevc {

// Classes are matched by pointer. The search starts at the newest entry, which is why a later
// registration for the same class hides an earlier one.
_TEV_C_TypeVector surrogate_vector_of(tev_Class type) {
  for (const SurrogateType* entry = surrogate_types; entry; entry = entry->next)
    if (entry->type == type) return entry->vector;
  return nullptr;
}

}  // namespace tevc

extern "C" {

TEV_EXPORT void _TEV_C_RegisterSurrogateCType(tev_Class type, _TEV_C_TypeVector vector) {
  auto* entry = static_cast<SurrogateType*>(tev_must_malloc(sizeof(SurrogateType)));
  *entry = {type, vector, surrogate_types};
  surrogate_types = entry;
}

// The first block of the type vector names the object's own class. A null object, or one without a
// vector or a first block, has no class.
TEV_EXPORT tev_Class TEV_C_ClassRecordOfInstance(TEV_C_OBJECT object) {
  if (!object || !object->typeVector || !object->typeVector[0]) return nullptr;
  return object->typeVector[0]->c;
}

TEV_EXPORT const char* TEV_C_ClassName(TEV_C_OBJECT object) {
  tev_Class type = TEV_C_ClassRecordOfInstance(object);
  return type ? type->cl_name : nullptr;
}

TEV_EXPORT const char* TEV_C_ClassID(TEV_C_OBJECT object) {
  tev_Class type = TEV_C_ClassRecordOfInstance(object);
  return type ? type->cl_uniqueId : nullptr;
}

TEV_EXPORT tev_Class TEV_C_FindTEVClassByTypeName(const char* name) {
  return tev_FindClassFromName(name);
}

TEV_EXPORT tev_Class TEV_C_FindTEVClassByTypeID(const char* id) {
  return tev_FindClassFromID(id);
}

// Walks the blocks, which end with a null pointer, until one belongs to the class. Null means that
// the object does not have that type. The index is applied as it stands, so the caller must keep
// it within that class's methods.
TEV_EXPORT _TEV_C_MethodFunction _TEV_C_FindMethod(TEV_C_OBJECT object, tev_Class type,
                                                   tev_cardinal index) {
  if (!object || !object->typeVector) return nullptr;
  for (_TEV_C_MethodBlock** block = object->typeVector; *block; ++block)
    if ((*block)->c == type) return (*block)->methods[index];
  return nullptr;
}

// The copy includes the terminating NUL and belongs to the caller; NULL gives NULL.
TEV_EXPORT char* TEV_C_Strdup(const char* text) {
  if (!text) return nullptr;
  const size_t bytes = std::strlen(text) + 1;
  return static_cast<char*>(std::memcpy(tev_must_malloc(bytes), text, bytes));
}

// The passport and identity functions forward their arguments unchanged, so results and errors are
// those of the tev_ calls.
TEV_EXPORT tev_Passport TEV_C_CreatePassport(tev_IdentityInfo identity, tev_Error* err) {
  return tev_CreatePassport(identity, err);
}

TEV_EXPORT tev_IdentityInfo TEV_C_CopyIdentity(tev_IdentityInfo identity, tev_Error* err) {
  return tev_CopyIdentity(identity, err);
}

TEV_EXPORT tev_boolean TEV_C_AddIdentity(tev_Passport passport, tev_IdentityInfo identity,
                                         tev_Error* err) {
  return tev_AddIdentity(passport, identity, err);
}

TEV_EXPORT tev_IdentityInfo TEV_C_FindIdentity(tev_Passport passport, tev_IdentityType type) {
  return tev_FindIdentity(passport, type);
}

TEV_EXPORT tev_boolean TEV_C_DestroyPassport(tev_Passport passport, tev_Error* err) {
  return tev_DestroyPassport(passport, err);
}

}  // extern "C"
