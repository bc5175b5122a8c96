#pragma once

// The server record: the unit of object ownership and addressing.

#include <string>
#include <unordered_map>

#include "connection.hh"
#include "tevkern_locks.h"
#include "tevkern_objects.h"
#include "tevkern_transports.h"

struct _tev_Server_s {
  tev_Mutex sr_lock;
  tev_boolean sr_true;
  char* sr_id;  // a true server keeps its creator's string; a surrogate owns a copy
  tev_cardinal sr_crc32;
  tev_cardinal sr_trueLang;
  tev_TransportInfo sr_tinfo;
  tev_TransportCreator sr_tcr;
  char* sr_pinfo;
  tev_Protocol sr_protocol;
  tev_boolean sr_closing;
  tev_boolean sr_cfails;
  _tev_ConnectionList sr_conns;
  tev_Port sr_ports;
  tev_Port sr_localPort;
  std::unordered_map<std::string, tev_Object>* sr_objs;  // NULL once a closing server is empty
  std::unordered_map<tev_Class, tev_Object>* sr_singles;
  void* sr_objtab;
  tev_Port sr_defaultPort;
};

namespace tevk {

// For the transports' waits that begin by letting go of a server's mutex.
inline void release_server_mutex(tev_Server server) {
  tev_ReleaseMutex(server->sr_lock);
}

}  // namespace tevk
