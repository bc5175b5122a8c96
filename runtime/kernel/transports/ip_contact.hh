#pragma once

// What TCP and UDP share: the host and port of a "<scheme>_<host>_<port>" transport-info element
// (a host of 0 or "localhost" stands for this host, which can listen but not be connected to),
// and the watch of a mooring's socket for requests.

#include <string>

#include "platform_socket.h"
#include "tevkern_errors.h"
#include "tevkern_transports.h"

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

// A handler of a socket registered with the main loop, and the input-source procedure that
// calls it.
struct HandlerRecord {
  tev_InputHandler handler = nullptr;
  void* rock = nullptr;
};
void call_handler(int fd, void* rock);

// Sets the request handler of a mooring's socket, whose record the mooring keeps in slot. A NULL
// handler stops the watch, for a port that cannot accept for a while; one may be set again after.
// A second handler while one is set fails the assertion named by what.
bool set_socket_request_handler(int fd, HandlerRecord*& slot, tev_InputHandler handler, void* rock,
                                const char* what, tev_Error* err);

// Waits until the socket has a request, with the server's mutex released.
bool wait_for_socket_request(int fd, tev_Server server, tev_Error* err);

}  // namespace tevk
