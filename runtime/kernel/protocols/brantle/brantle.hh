#pragma once

// The brantle protocol: the system's own big-endian request and reply messages, one call at a
// time per connection over a boundaried transport.

#include "program_numbers.hh"
#include "tevkern_protocols.h"

namespace tevk::brantle {

// The getter registered as "brantle".
tev_Protocol protocol();

// A class's program and version, registering it on first use; NULL when it has none. Only the
// version's low 16 bits travel: registration refuses larger ones. The caller holds tev_prmu.
const ProgramNumber* information_for_class(tev_Class type);

// The class of a request's program and version; a miss registers every known class and looks
// once more. The caller holds tev_prmu.
const ProgramNumber* class_from_program_number(tev_cardinal program, tev_cardinal version);

// Fills the value slots: 16-bit units, counts as wide as their declared limits need.
void fill_brantle_value_slots(tev_Protocol protocol);

}  // namespace tevk::brantle
