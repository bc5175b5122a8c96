#pragma once

// One value of a generic call through the kernel's marshalling: the kernel call that each
// signature letter stands for.

#include "signature.hh"

namespace tevc {

tev_cardinal size_of(tev_Call call, const InValue& value, tev_Error* err);
void output(tev_Call call, const InValue& value, tev_Error* err);
void input(tev_Call call, const OutTarget& target, tev_Error* err);

// An exception description's input function.
void input_with(TEV_C_InputFn function, tev_Call call, void* value, tev_Error* err);

}  // namespace tevc
