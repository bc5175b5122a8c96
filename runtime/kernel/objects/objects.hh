#pragma once

// Objects as the rest of the kernel reaches them.

#include <string>

#include "object.hh"

namespace tevk {

// The object of ih in a server entered for static_type, made as a surrogate of `type` when it
// is new (a NULL type cannot be learned yet: inv_objref minor 9). On failure the server is
// exited; on success it stays entered.
tev_Object find_or_create_object(const char* ih, tev_Server server, tev_Class type,
                                 tev_Class static_type, const char* mstid, const char* sbh,
                                 tev_Error* err);

// Sets the object's very-interested state from tev_VeryInterested, telling every noter of a
// change, and destroys an object that nothing keeps. The object's server is entered.
tev_Error very_interested_update(tev_Object object);

// The object's "tev:" handle formed from its server and parts, whatever handle the object was
// made from (tev_SBHOfObject keeps that one); empty when it cannot be formed. The server's mutex
// is held.
std::string formed_sbh(tev_Object object);

}  // namespace tevk
