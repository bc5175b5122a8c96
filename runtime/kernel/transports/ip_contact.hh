#pragma once

// The host and port of a "<scheme>_<host>_<port>" transport-info element, which TCP and UDP
// share. A host of 0 or "localhost" stands for this host, which can listen but not be connected
// to.

#include <string>

#include "platform_socket.h"
#include "tevkern_errors.h"

namespace tevk {

struct IpContact {
  plat::Endpoint address;
  char* host = nullptr;  // the kernel's copy of the host's text; tev_free it
  bool named = false;
  bool defaulted = false;
};

// Parses element, which begins with scheme and "_". A host name that does not resolve is
// inv_objref with its text left in unresolved, so that the caller can say so in its own words.
bool parse_ip_contact(const char* element, const char* scheme, IpContact* contact,
                      std::string* unresolved, tev_Error* err);

}  // namespace tevk
