#pragma once

// The object-reference slots of the binary protocols that have no form of their own.

#include "tevkern_protocols.h"

namespace tevk {

void generic_output_object_id(tev_Call call, tev_Object object, tev_boolean discriminator,
                              tev_Class static_type, tev_Error* err);
void generic_input_object_id(tev_Call call, tev_Object* object, tev_boolean discriminator,
                             tev_Class static_type, tev_Error* err);

// Reads a reference's text into room when it fits there with its NUL (*text then points at
// room), else into a block of its own.
using TextInput = void (*)(tev_Call call, char* room, tev_cardinal room_size, char** text,
                           tev_cardinal* length, tev_cardinal limit, tev_Error* err);

// The same as generic_input_object_id, but a discriminated reference (a request's target) has
// its instance handle read through input, so that a short one costs no allocation.
void input_object_id_through(TextInput input, tev_Call call, tev_Object* object,
                             tev_boolean discriminator, tev_Class static_type, tev_Error* err);
tev_cardinal generic_size_of_object_id(tev_Call call, tev_Object object, tev_boolean discriminator,
                                       tev_Class static_type, tev_Error* err);

}  // namespace tevk
