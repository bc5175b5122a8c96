// Object types, methods and exceptions, and the registries that find them.

#include "types.hh"

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "for_objects.hh"
#include "gc.hh"
#include "locks.hh"
#include "owned.hh"
#include "platform_process.h"
#include "raise.hh"
#include "tevkern_assert.h"
#include "tevkern_locks.h"
#include "trace.hh"

namespace tevk {
namespace {

// Guarded by tev_otmu. The records are never freed, so the tables hold plain pointers.
struct Registry {
  std::unordered_map<std::string, tev_Class> by_name;
  std::unordered_map<std::string, tev_Class> by_id;
  // Supertype id -> registered classes that wait for it.
  std::unordered_map<std::string, std::vector<tev_Class>> unlinked;
  std::unordered_set<std::string> unknown_ids;
  // Interface name ("" for none) -> exception name -> the exception's text.
  std::map<std::string, std::map<std::string, std::string>> exceptions;
  // What tev_FindClassFromID found last. A server's requests name the same few classes over
  // and over, and an id once registered keeps its class (the first registration holds it), so
  // a repeat costs one comparison of the id instead of a hashed lookup of a copy of it.
  tev_Class last_found = nullptr;
};

Registry& registry() {
  static Registry* instance = new Registry;  // lives as long as the classes it names
  return *instance;
}

bool same_text(const char* a, const char* b) {
  if (!a || !b) return a == b;
  return std::strcmp(a, b) == 0;
}

_tev_Method_s root_methods[] = {
    {const_cast<char*>("TEVGetTypes"), 0xff83, 1, 0, nullptr, 0, get_types_stub, nullptr},
    {const_cast<char*>("TEVRegisterGCInterest"), 0xff81, 0, 0, nullptr, 0,
     _tev_RegisterGCInterestStub, nullptr},
    {const_cast<char*>("TEVUnregisterGCInterest"), 0xff82, 0, 0, nullptr, 0,
     _tev_UnregisterGCInterestStub, nullptr},
    {const_cast<char*>("TEVPing"), 0xff84, 0, 0, nullptr, 0, ping_stub, nullptr},
    {const_cast<char*>("-is-a"), 0xff85, 0, 0, nullptr, 0, is_a_stub, nullptr},
};

_tev_Class_s root_class = {
    const_cast<char*>("tev.Object"),
    const_cast<char*>("version 2"),
    const_cast<char*>("tev:root-object-type"),
    nullptr,
    1,
    nullptr,
    root_methods,
    sizeof root_methods / sizeof root_methods[0],
    0,
    nullptr,
    nullptr,
    0,
};

_tev_Class_s gc_callback_class = {
    const_cast<char*>("tev.GCCallback"),
    const_cast<char*>(""),
    const_cast<char*>("tev:gc-callback-class"),
    nullptr,
    0,
    nullptr,
    nullptr,
    0,
    0,
    nullptr,
    nullptr,
    0,
};

bool matches_definition(tev_Class type, const char* name, const char* brand, const char* singleton,
                        bool collectible, const char* authentication, tev_cardinal method_count,
                        tev_cardinal supertype_count, tev_string* supertype_ids) {
  if (!same_text(type->cl_name, name) || !same_text(type->cl_brand, brand) ||
      !same_text(type->cl_singleton, singleton) ||
      !same_text(type->cl_authentication, authentication) ||
      (type->cl_collectible != 0) != collectible || type->cl_methodCount != method_count ||
      type->cl_sclsCount != supertype_count)
    return false;
  for (tev_cardinal i = 0; i < supertype_count; ++i)
    if (!same_text(type->cl_sclsIds[i], supertype_ids[i])) return false;
  return true;
}

void dump_table(const std::unordered_map<std::string, tev_Class>& table) {
  for (const auto& [key, type] : table)
    TEV_TRACE(OBJECT, "    %s (%s)   %p\n", type->cl_name, type->cl_uniqueId,
              static_cast<void*>(type));
}

// Stores `type` in each waiting class at the first position that names its id.
void link_waiting_classes(tev_Class type) {
  auto& unlinked = registry().unlinked;
  auto waiting = unlinked.find(type->cl_uniqueId);
  if (waiting == unlinked.end()) return;
  for (tev_Class subtype : waiting->second) {
    for (tev_cardinal i = 0; i < subtype->cl_sclsCount; ++i) {
      if (same_text(subtype->cl_sclsIds[i], type->cl_uniqueId) && !subtype->cl_sclses[i]) {
        subtype->cl_sclses[i] = type;
        break;
      }
    }
  }
  unlinked.erase(waiting);
}

void register_class(tev_Class type) {
  refuse_outdated_stubs(type);
  TEV_TRACE(OBJECT, "_tev_RegisterClass:  Registering object type %s, id=%s, tev_Class=%p.\n",
            type->cl_name, type->cl_uniqueId, static_cast<void*>(type));
  Registry& reg = registry();
  reg.by_name.emplace(type->cl_name, type);
  bool new_id = reg.by_id.emplace(type->cl_uniqueId, type).second;
  if (new_id && reg.unknown_ids.count(type->cl_uniqueId)) {
    char clue[1024];
    std::snprintf(clue, sizeof clue, "%s %s %s previously considered unknown.\n",
                  "tev_RegisterClass:  Config bug!  Registering object type", type->cl_name,
                  type->cl_uniqueId);
    _tev_FullAssert(0, clue, __FILE__, __LINE__);
  }
  for (tev_cardinal i = 0; i < type->cl_sclsCount; ++i) {
    const char* id = type->cl_sclsIds[i];
    if (!id) continue;
    auto known = reg.by_id.find(id);
    if (known != reg.by_id.end()) {
      type->cl_sclses[i] = known->second;
    } else {
      auto& waiting = reg.unlinked[id];
      // A class that names one missing id twice waits for it once.
      if (waiting.empty() || waiting.back() != type) waiting.push_back(type);
    }
  }
  link_waiting_classes(type);
}

// One block holds the record, its method slots and its supertype arrays.
tev_Class make_class(const char* name, const char* brand, const char* unique_id,
                     const char* singleton, bool optional, bool collectible,
                     const char* authentication, tev_cardinal method_count,
                     tev_cardinal supertype_count, tev_string* supertype_ids, tev_Error* err) {
  const size_t size = sizeof(_tev_Class_s) + method_count * sizeof(_tev_Method_s) +
                      supertype_count * (sizeof(char*) + sizeof(tev_Class));
  Owned<char> block(static_cast<char*>(tev_MallocE(size, err)));
  if (!block) return nullptr;
  std::memset(block.get(), 0, size);
  auto* type = reinterpret_cast<tev_Class>(block.get());
  type->cl_methods = reinterpret_cast<_tev_Method_s*>(type + 1);
  type->cl_sclsIds = reinterpret_cast<char**>(type->cl_methods + method_count);
  type->cl_sclses = reinterpret_cast<tev_Class*>(type->cl_sclsIds + supertype_count);

  std::vector<OwnedString> copies;
  auto copy = [&](const char* text, char** field) {
    if (!text) return true;
    copies.push_back(dup_string(text, err));
    *field = copies.back().get();
    return *field != nullptr;
  };
  if (!copy(name, &type->cl_name) || !copy(brand, &type->cl_brand) ||
      !copy(unique_id, &type->cl_uniqueId) || !copy(singleton, &type->cl_singleton) ||
      !copy(authentication, &type->cl_authentication))
    return nullptr;
  for (tev_cardinal i = 0; i < supertype_count; ++i)
    if (!copy(supertype_ids[i], &type->cl_sclsIds[i])) return nullptr;

  type->cl_collectible = collectible;
  type->cl_flags = optional ? TEV_CLASS_OPTIONAL : 0;
  type->cl_methodCount = method_count;
  type->cl_sclsCount = supertype_count;
  for (tev_cardinal i = 0; i < method_count; ++i)
    type->cl_methods[i] = {nullptr, 0xffffffff, 0, 0, nullptr, 0xffffffff, nullptr, nullptr};
  // The record now owns the copies and itself.
  for (auto& text : copies) (void)text.release();
  (void)block.release();
  return type;
}

bool method_matches(tev_Method method, const char* name, tev_cardinal id, bool cacheable,
                    bool asynchronous, tev_cardinal exception_count, tev_Exception* exceptions) {
  if (!same_text(method->me_name, name) || method->me_id != id ||
      (method->me_cacheable != 0) != cacheable || (method->me_asynchronous != 0) != asynchronous ||
      method->me_exceptionCount != exception_count)
    return false;
  for (tev_cardinal i = 0; i < exception_count; ++i)
    if (method->me_exceptionVector[i] != exceptions[i]) return false;
  return true;
}

}  // namespace

tev_Class find_class_by_id_unlocked(const char* unique_id) {
  if (!unique_id) return nullptr;
  if (std::strcmp(unique_id, root_class.cl_uniqueId) == 0) return &root_class;
  auto& by_id = registry().by_id;
  auto found = by_id.find(unique_id);
  return found == by_id.end() ? nullptr : found->second;
}

bool is_sub_object_type_unlocked(tev_Class type, tev_Class supertype) {
  if (!type || !supertype) return false;
  if (supertype == &root_class || type == supertype) return true;
  for (tev_cardinal i = 0; i < type->cl_sclsCount; ++i)
    if (is_sub_object_type_unlocked(type->cl_sclses[i], supertype)) return true;
  return false;
}

void enumerate_classes(void (*visit)(tev_Class type, void* rock), void* rock) {
  Locked held(tev_otmu);
  for (const auto& [name, type] : registry().by_name) visit(type, rock);
}

void note_unknown_type_id(const char* unique_id) {
  registry().unknown_ids.insert(unique_id);
}

void refuse_outdated_stubs(tev_Class type) {
  if (type->cl_singleton != reinterpret_cast<char*>(1)) return;
  tev_DebugPrintf(
      "Fatal TEV error:  Stubs for type \"%s\" were generated\nby a pre-1.6.4-p8 stubber.  "
      "Please re-stub, re-compile, and re-link.\n",
      type->cl_name);
  plat::exit_process(1);
}

}  // namespace tevk

using namespace tevk;

extern "C" {

TEV_EXPORT tev_Class tev_rootClass = &root_class;

TEV_EXPORT tev_Class tev_DefineObjectType(const char* name, const char* brand,
                                          const char* unique_id, const char* singleton,
                                          tev_boolean optional, tev_boolean collectible,
                                          const char* authentication, tev_cardinal method_count,
                                          tev_cardinal supertype_count, tev_string* supertype_ids,
                                          tev_Error* err) {
  _tev_Assert(name && unique_id && (supertype_count == 0 || supertype_ids),
              "tev_DefineObjectType: name, id and supertype ids are required");
  if (tev_Class existing = find_class_by_id_unlocked(unique_id)) {
    if (!matches_definition(existing, name, brand, singleton, collectible, authentication,
                            method_count, supertype_count, supertype_ids))
      return raise(err, internal::type_redefined);
    clear(err);
    return existing;
  }
  tev_Class type = make_class(name, brand, unique_id, singleton, optional, collectible,
                              authentication, method_count, supertype_count, supertype_ids, err);
  if (!type) return nullptr;
  register_class(type);
  clear(err);
  return type;
}

TEV_EXPORT tev_Method tev_DefineMethod(tev_Class type, tev_cardinal index, const char* name,
                                       tev_cardinal id, tev_boolean cacheable,
                                       tev_boolean asynchronous, tev_cardinal exception_count,
                                       tev_Exception* exceptions, tev_Error* err) {
  _tev_Assert(type && index < type->cl_methodCount, "tev_DefineMethod: no such method slot");
  tev_Method method = &type->cl_methods[index];
  if (method->me_name) {
    if (!method_matches(method, name, id, cacheable, asynchronous, exception_count, exceptions))
      return raise(err, internal::type_redefined);
    clear(err);
    return method;
  }
  for (tev_cardinal i = 0; i < exception_count; ++i)
    if (!exceptions[i]) return raise(err, internal::undefined_method);
  Owned<tev_Exception> vector;
  if (exception_count) {
    vector.reset(
        static_cast<tev_Exception*>(tev_MallocE(exception_count * sizeof(tev_Exception), err)));
    if (!vector) return nullptr;
    std::memcpy(vector.get(), exceptions, exception_count * sizeof(tev_Exception));
  }
  OwnedString copy = dup_string(name, err);
  if (!copy) return nullptr;
  method->me_id = id;
  method->me_cacheable = cacheable != 0;
  method->me_asynchronous = asynchronous != 0;
  method->me_exceptionCount = exception_count;
  method->me_exceptionVector = vector.release();
  method->me_name = copy.release();
  clear(err);
  return method;
}

TEV_EXPORT tev_boolean tev_ObjectTypeDefined(tev_Class type, tev_Error* err) {
  for (tev_cardinal i = 0; i < type->cl_methodCount; ++i)
    if (!type->cl_methods[i].me_name) return raise(err, internal::undefined_method);
  clear(err);
  return true;
}

TEV_EXPORT tev_Exception tev_DefineException(const char* interface_name, const char* name,
                                             tev_Error* err) {
  // Generated code defines its exceptions while it holds tev_otmu.
  auto& table = registry().exceptions[interface_name ? interface_name : ""];
  auto [entry, fresh] = table.try_emplace(name);
  if (fresh)
    entry->second = interface_name ? std::string("tev:") + interface_name + "." + name : name;
  clear(err);
  return entry->second.c_str();
}

TEV_EXPORT void tev_SetMethodStubProc(tev_Method method, tev_StubProc stub) {
  if (!method) return;
  method->me_stubproc = stub;
  method->me_installedStub = stub;
}

TEV_EXPORT tev_cardinal tev_IDOfMethod(tev_Method method) {
  return method ? method->me_id : 0;
}

TEV_EXPORT const char* tev_NameOfMethod(tev_Method method) {
  return method ? method->me_name : nullptr;
}

TEV_EXPORT tev_StubProc tev_GetMethodStubProc(tev_Method method) {
  return method ? method->me_stubproc : nullptr;
}

TEV_EXPORT tev_cardinal tev_ExceptionCountOfMethod(tev_Method method) {
  return method ? method->me_exceptionCount : 0;
}

TEV_EXPORT tev_Exception tev_ExceptionOfMethod(tev_Method method, tev_cardinal index) {
  if (!method || index < 1 || index > method->me_exceptionCount) return nullptr;
  return method->me_exceptionVector[index - 1];
}

TEV_EXPORT tev_boolean tev_DataOfMethod(tev_Method method, const char** name, tev_cardinal* id,
                                        tev_boolean* cacheable, tev_boolean* asynchronous,
                                        tev_cardinal* exception_count, tev_Exception** exceptions,
                                        tev_StubProc* stub) {
  if (name) *name = method->me_name;
  if (id) *id = method->me_id;
  if (cacheable) *cacheable = method->me_cacheable != 0;
  if (asynchronous) *asynchronous = method->me_asynchronous != 0;
  if (exception_count) *exception_count = method->me_exceptionCount;
  if (exceptions) *exceptions = method->me_exceptionVector;
  if (stub) *stub = method->me_stubproc;
  return true;
}

TEV_EXPORT tev_boolean tev_DataOfClass(tev_Class type, const char** name, const char** brand,
                                       const char** unique_id, const char** singleton,
                                       tev_boolean* collectible, tev_cardinal* method_count,
                                       tev_cardinal* supertype_count, tev_Class** supertypes,
                                       tev_boolean* optional, tev_Method* methods) {
  if (name) *name = type->cl_name;
  if (brand) *brand = type->cl_brand;
  if (unique_id) *unique_id = type->cl_uniqueId;
  if (singleton) *singleton = type->cl_singleton;
  if (collectible) *collectible = type->cl_collectible != 0;
  if (method_count) *method_count = type->cl_methodCount;
  if (supertype_count) *supertype_count = type->cl_sclsCount;
  if (supertypes) *supertypes = type->cl_sclses;
  if (optional) *optional = (type->cl_flags & TEV_CLASS_OPTIONAL) != 0;
  if (methods) *methods = type->cl_methods;
  return true;
}

TEV_EXPORT tev_boolean tev_CollectibleP(tev_Class type) {
  return type->cl_collectible != 0;
}

TEV_EXPORT tev_Method tev_MethodNOfClass(tev_Class type, tev_cardinal n) {
  if (!type || n >= type->cl_methodCount) return nullptr;
  return &type->cl_methods[n];
}

TEV_EXPORT tev_Method tev_FindMethodByID(tev_Class type, tev_cardinal id) {
  if (!type) return nullptr;
  auto search = [id](tev_Class in) -> tev_Method {
    for (tev_cardinal i = 0; i < in->cl_methodCount; ++i)
      if (in->cl_methods[i].me_name && in->cl_methods[i].me_id == id) return &in->cl_methods[i];
    return nullptr;
  };
  if (type != &root_class)
    if (tev_Method root = search(&root_class)) return root;
  return search(type);
}

TEV_EXPORT tev_Class tev_FindClassFromName(const char* name) {
  if (!name) return nullptr;
  if (std::strcmp(name, root_class.cl_name) == 0) return &root_class;
  Locked held(tev_otmu);
  auto& by_name = registry().by_name;
  TEV_TRACE(OBJECT, "tev_FindClassFromName:  classname is %s, class table is %p:\n", name,
            static_cast<void*>(&by_name));
  if (tracing(debug_bit::OBJECT)) dump_table(by_name);
  auto found = by_name.find(name);
  return found == by_name.end() ? nullptr : found->second;
}

TEV_EXPORT tev_Class tev_FindClassFromID(const char* unique_id) {
  if (!unique_id) return nullptr;
  Locked held(tev_otmu);
  Registry& reg = registry();
  TEV_TRACE(OBJECT, "tev_FindClassFromID:  id is %s, class table is %p:\n", unique_id,
            static_cast<void*>(&reg.by_id));
  if (tracing(debug_bit::OBJECT)) dump_table(reg.by_id);
  if (reg.last_found && std::strcmp(unique_id, reg.last_found->cl_uniqueId) == 0)
    return reg.last_found;
  tev_Class found = find_class_by_id_unlocked(unique_id);
  if (found) reg.last_found = found;
  return found;
}

TEV_EXPORT tev_boolean tev_IsSubObjectType(tev_Class type, tev_Class supertype) {
  Locked held(tev_otmu);
  return is_sub_object_type_unlocked(type, supertype);
}

TEV_EXPORT tev_Class tev_GetGcCallbackClass(void) {
  Locked held(tev_otmu);
  if (!find_class_by_id_unlocked(gc_callback_class.cl_uniqueId)) register_class(&gc_callback_class);
  return &gc_callback_class;
}

}  // extern "C"
