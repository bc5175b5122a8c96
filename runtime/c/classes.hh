#pragma once

#include "tevchdrs.h"

namespace tevc {

// The type vector most recently registered for surrogates of the class, or NULL.
_TEV_C_TypeVector surrogate_vector_of(tev_Class type);

}  // namespace tevc
