#pragma once

// The port record: a listening endpoint of a true server.

#include "connection.hh"

typedef struct tev_CallCacheEntry_s {
  char ce_peerinfo[64];
  tev_cardinal ce_SN;
  tev_Class ce_introType;
  tev_Method ce_method;
  tev_Message ce_reply;
} tev_CallCacheEntry;

struct _tev_Port_s {
  tev_Server po_server;
  char* po_pinfo;
  tev_Protocol po_protocol;
  tev_TransportInfo po_tinfo;
  tev_Mooring po_mooring;
  tev_boolean po_closed;
  tev_Port po_next;
  _tev_ConnectionList po_conns;
  tev_TransportCreator po_tcr;
  tev_CallCacheEntry* po_callCache;
  tev_cardinal po_callCacheSize;
  tev_cardinal po_callCacheFinger;
  // The runtime's request handler, kept so that the listener can stop watching while nothing can
  // be accepted (no descriptor left) and start again when descriptors come back.
  tev_InputHandler po_reqHandler;
  void* po_reqRock;
  tev_boolean po_suspended;
};

namespace tevk {

// A closed port whose last connection has gone leaves its server. tev_cmu and the server's mutex
// are held.
void port_lost_connection(tev_Port port);

// Stops the port listening; it leaves its server once its connections are gone. tev_cmu and the
// server's mutex are held.
void close_port(tev_Port port);

}  // namespace tevk
