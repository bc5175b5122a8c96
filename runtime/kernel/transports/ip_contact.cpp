/*
 * Turns a transport-info element into an address and host text, and ties a socket's input to a
 * handler or a blocking wait. Parsing shares no state with the socket functions. A handler lives
 * in a heap record that the caller's slot owns and the main loop passes back to call_handler, so
 * the record must outlast its registration.
 */
#include "ip_contact.hh"

#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

#include "host.hh"
#include "locks.hh"
#include "owned.hh"
#include "platform_host.h"
#include "raise.hh"
#include "server.hh"
#include "tevkern_mainloop.h"
#include "tevkern_waits.h"

namespace tevk {

bool parse_ip_contact(const char* element, const char* scheme, IpContact* contact,
                      std::string* unresolved, tev_Error* err) {
  const size_t prefix = std::strlen(scheme);
  char host[1000];
  unsigned long port = 0;
  char tail = 0;
  if (std::strncmp(element, scheme, prefix) != 0 || element[prefix] != '_' ||
      std::sscanf(element + prefix + 1, "%999[^_]_%lu%c", host, &port, &tail) != 2 || port > 65535)
    return raise(err, inv_objref::malformed_tinfo);
  contact->address.port = static_cast<uint16_t>(port);
  contact->named = !plat::parse_ipv4(host, &contact->address.address);
  // "localhost" is both named and defaulted, so it takes the first branch below and skips the
  // resolver.
  contact->defaulted =
      (!contact->named && contact->address.address == 0) || std::strcmp(host, "localhost") == 0;
  std::string text = host;
  if (contact->defaulted) {
    Locked held(tev_trmu);
    tev_Error lookup = TEV_INIT_NO_ERR;
    const char* name = nullptr;
    tev_cardinal address = 0;
    if (const char* dotted = _tev_CurrentHostIPAddrString(&name, &address, &lookup)) {
      contact->address.address = address;
      text = contact->named ? name : dotted;
    } else {
      // A failed lookup of this host is not an error for the caller: parsing goes on with address
      // 0 and loopback text.
      tev_FreeErrp(&lookup);
      contact->address.address = 0;
      text = "127.0.0.1";
    }
  } else if (contact->named) {
    uint32_t address = 0;
    if (!plat::host_ipv4_address(host, address)) {
      *unresolved = host;
      return raise(err, inv_objref::malformed_tinfo);
    }
    contact->address.address = address;
  }
  contact->host = dup_string(text.c_str(), err).release();
  return contact->host != nullptr;
}

// The record is not touched once the handler has been entered, so it may be deleted while the
// handler runs.
void call_handler(int, void* rock) {
  auto* record = static_cast<HandlerRecord*>(rock);
  record->handler(record->rock);
}

bool set_socket_request_handler(int fd, HandlerRecord*& slot, tev_InputHandler handler, void* rock,
                                const char* what, tev_Error* err) {
  clear(err);
  if (!handler) {
    // Unregistering comes before the delete because the main loop holds a pointer to the record.
    if (slot) tev_UnregisterInputSource(fd);
    delete std::exchange(slot, nullptr);
    return true;
  }
  _tev_Assert(slot == nullptr, what);
  slot = new (std::nothrow) HandlerRecord{handler, rock};
  if (!slot) return raise(err, no_memory::handler_record);
  if (!tev_RegisterInputSource(fd, call_handler, slot))
    return raise(err, no_resources::no_input_source);
  return true;
}

bool wait_for_socket_request(int fd, tev_Server server, tev_Error* err) {
  release_server_mutex(server);
  int sure = 0;
  _tev_WaitForInputOnFD(fd, &sure, nullptr, err);
  // The value of sure is ignored: true means only that the wait ended without an error.
  return !TEV_ERRNOK(*err);
}

}  // namespace tevk
