// The names of the protocol exceptions, as the kernel prints them.

#include "tevkern_calls.h"

extern "C" {

const char* const tev_PENames[10] = {
    "Success",
    "NoSuchClassAtServer",
    "ClassVersionMismatch",
    "NoSuchMethodOnClass",
    "GarbageArguments",
    "Unknown",
    "LostConnection",
    "RequestRejected",
    "RequestTimeout",
    "Not",
};

}  // extern "C"
