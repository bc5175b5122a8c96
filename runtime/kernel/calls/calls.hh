#pragma once

// What the call paths share.

#include "connection.hh"
#include "tevkern_calls.h"

namespace tevk {

// The peer of a call for traces: an incoming connection's peer info, else the server id.
const char* peer_text(tev_Call call);

// Zeroes a call record and sets what every call starts with.
void init_call(tev_Call call, tev_Connection connection, tev_Server server, tev_cardinal sn,
               bool incoming);

// Keeps the first error: e goes into *into when that holds none, else e is freed.
void merge_error(tev_Error* into, tev_Error* e);

}  // namespace tevk

extern "C" {

// Keeps a reply sent over an unreliable transport in the port's reply cache, which takes its
// bytes; internal minor 5 when the peer info is too long to be kept.
tev_boolean _tev_CacheCall(tev_Call call, tev_Message* reply, tev_Error* err);
}
