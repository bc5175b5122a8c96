#pragma once

// The IIOP protocol record: GIOP 1.0 messages with CDR values, normally on bare TCP, where the
// size in each GIOP header is the message's only boundary.

#include "tevkern_protocols.h"

namespace tevk::iiop {

// The record, made on first use under tev_prmu and never freed.
tev_Protocol protocol();

enum MessageType : tev_cardinal {
  msg_request = 0,
  msg_reply = 1,
  msg_cancel_request = 2,
  msg_locate_request = 3,
  msg_locate_reply = 4,
  msg_close_connection = 5,
  msg_message_error = 6,
};

inline constexpr tev_cardinal header_size = 12;
inline constexpr tev_cardinal request_fixed_size = 21;
inline constexpr tev_cardinal reply_fixed_size = 24;

// The repository id sent for a protocol exception (1 to 8), or NULL.
const char* system_exception_id(tev_ProtocolException pe);
// The protocol exception that a received system exception's id stands for.
tev_ProtocolException protocol_exception_of_id(const char* id);

// The object-reference slots, which for the call's target also write the rest of the request
// header (object key, operation, principal).
void fill_object_slots(tev_Protocol p);

}  // namespace tevk::iiop
