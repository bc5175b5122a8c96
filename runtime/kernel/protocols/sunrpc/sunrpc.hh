#pragma once

// The Sun RPC protocol records and the program numbers of classes.

#include "program_numbers.hh"
#include "tevkern_protocols.h"

namespace tevk::sunrpc {

// The getters of the four variants: sunrpc, bsunrpc, csunrpc and bcsunrpc.
tev_Protocol plain_protocol();
tev_Protocol batching_protocol();
tev_Protocol concurrent_protocol();
tev_Protocol batching_concurrent_protocol();

// A class's program and version, registering it when it is new. The caller holds tev_prmu.
const ProgramNumber* information_for_class(tev_Class type);

// The same, taking tev_prmu; false (with a message) when the class has none.
bool program_number_and_version(tev_Class type, tev_cardinal* program, tev_cardinal* version);

// The class of a request's program and version, taking an old default program for today's; a
// miss registers every known class and looks once more. The caller holds tev_prmu.
const ProgramNumber* class_from_program_number(tev_cardinal program, tev_cardinal version);

}  // namespace tevk::sunrpc
