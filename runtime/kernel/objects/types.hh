#pragma once

// The class registry as the rest of the kernel reaches it.

#include "tevkern_objects.h"

namespace tevk {

// The root type first, then the registry by id. The caller holds tev_otmu.
tev_Class find_class_by_id_unlocked(const char* unique_id);

// Subtype test for a caller that holds tev_otmu.
bool is_sub_object_type_unlocked(tev_Class type, tev_Class supertype);

// Calls visit(type, rock) for every class registered by name, holding tev_otmu throughout.
void enumerate_classes(void (*visit)(tev_Class type, void* rock), void* rock);

// Type ids met in type strings from other address spaces (type discovery). A class that
// registers under such an id afterwards is a configuration fault. The caller holds tev_otmu.
void note_unknown_type_id(const char* unique_id);

// Ends the program, with status 1 and a message that names the type, when the type's stubs come
// from a generator so old that its singleton field holds the marker 1 instead of a string.
void refuse_outdated_stubs(tev_Class type);

}  // namespace tevk
