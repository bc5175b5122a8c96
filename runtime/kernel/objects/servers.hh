#pragma once

// Servers as the rest of the kernel reaches them.

#include "server.hh"

namespace tevk {

// The open server of sid or, with create, a new surrogate reached through the contact info
// (cinfo, length bytes). NULL with the contact info's error, or with success when not creating.
tev_Server find_server(const char* sid, bool create, const char* cinfo, tev_cardinal length,
                       tev_Error* err);

// The object of ih in the server, asking a true server's object table when it is not there. The
// server is entered.
tev_Object find_object_in_server(const char* ih, tev_Server server);

// Takes a closing server out of the table of servers when the table names it. tev_smu is held.
void forget_server(tev_Server server);

const char* language_name(tev_cardinal index);
tev_cardinal registered_languages();

}  // namespace tevk
