// The sizing pass of a call: generated code sizes all of a message's values, one after another
// on one thread, between the member that begins the pass (StartCall on the client,
// BeginSizingReply or BeginSizingException on the server) and the one that begins the message.
// The pass asks the kernel once whether the call's protocol counts sizes; where it counts none,
// the SizeOf members answer 0 without entering the kernel for each value.
#pragma once

#include "tev.hh"

namespace tevcxx {

// Called once the call holds its connection; a call without one is left to the kernel.
void begin_sizing_pass(tevCall call);
// Called when the message begins, or the call ends without one.
void end_sizing_pass(tevCall call);

}  // namespace tevcxx
