#pragma once

// The object-reference slots of the binary protocols that have no form of their own.

#include "tevkern_protocols.h"

namespace tevk {

void generic_output_object_id(tev_Call call, tev_Object object, tev_boolean discriminator,
                              tev_Class static_type, tev_Error* err);
void generic_input_object_id(tev_Call call, tev_Object* object, tev_boolean discriminator,
                             tev_Class static_type, tev_Error* err);
tev_cardinal generic_size_of_object_id(tev_Call call, tev_Object object, tev_boolean discriminator,
                                       tev_Class static_type, tev_Error* err);

}  // namespace tevk
