#pragma once

// Filling environments: every failure that the runtime reports to the application goes through
// here.

#include "tevchdrs.h"

namespace tevc {

// Sets a system exception with a new value {minor, completion}.
void set_system_exception(TEV_C_ENVIRONMENT* env, TEV_C_ExceptionCode code, tev_cardinal minor,
                          tev_cardinal completion);

inline void clear(TEV_C_ENVIRONMENT* env) {
  env->_major = TEV_C_NO_EXCEPTION;
}

// The identifier of CORBA index 0 (UNKNOWN) to 24 (DATA_CONVERSION); NULL outside.
TEV_C_ExceptionCode system_exception_of_index(int index);

}  // namespace tevc
