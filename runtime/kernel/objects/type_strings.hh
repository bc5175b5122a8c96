#pragma once

// Type strings and the type-id graph; each takes tev_otmu.

#include "tevkern_objects.h"

namespace tevk {

// The type string of a class, which the caller frees (tev_free); NULL when memory is short.
char* type_string_of(tev_Class type);

// The single most specific local class that a received type string names, or NULL.
tev_Class class_of_type_string(const char* text);

// The class learned earlier for a type id unknown here, or NULL.
tev_Class learned_class_of_id(const char* id);

}  // namespace tevk
