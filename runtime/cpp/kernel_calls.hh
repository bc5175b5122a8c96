// The kernel's publishing and garbage-collection client, as the runtime calls them. They are
// declared weak: the runtime links against a kernel that may lack some of them, and an absent
// one fails an assertion when used (see require below) instead of breaking the whole library.
#pragma once

#include "tev.hh"

extern "C" {

#define TEV_WEAK_ __attribute__((weak))

TEV_WEAK_ tev_Object tev_SetGcClient(tev_Object object);
TEV_WEAK_ char* tev_PublishObject(tev_Object object);
TEV_WEAK_ tev_boolean tev_WithdrawObject(tev_Object object, char* proof);
TEV_WEAK_ tev_Object tev_LookupObject(const char* sid, const char* ih, tev_Class static_type);

#undef TEV_WEAK_

}  // extern "C"

namespace tevcxx {

// The kernel function itself, failing an assertion when the kernel does not have it.
template <typename F>
F* require(F* function, const char* name) {
  _tev_FullAssert(function != nullptr, name, __FILE__, __LINE__);
  return function;
}

}  // namespace tevcxx

#define TEV_KERNEL(name) (*tevcxx::require(&name, #name))
