#pragma once

// The message steps that every protocol over a boundaried transport takes the same way: one
// protocol message is one transport message, begun and ended with the transport's operations.

#include "tevkern_protocols.h"

namespace tevk::message_steps {

// ca_transport := the connection's transport.
tev_boolean init_call(tev_Call call, tev_Error* err);

// Begins an output message; a transport that cannot begin one without saying why gets
// comm_failure minor 0.
bool begin_output(tev_Call call, tev_Error* err);

// Ends the current input message (pr_reply_read, pr_request_read).
tev_boolean end_input(tev_Call call, tev_Error* err);

// Ends the current input message; bytes left unread are no failure.
tev_boolean discard_input(tev_Call call, tev_Error* err);

// Drops the message being written; it must not leave half-written ahead of the exception reply
// that takes its serial number.
tev_boolean discard_output(tev_Call call, tev_Error* err);

// The call reads a parked reply from its own transport; ca_prdata remembers it for closing.
void resume_parked(tev_Call call, tev_Transport parked);

// Ends the reply or exception with flush; over an unreliable transport the port's reply cache
// keeps the sent message.
tev_boolean finish_reply(tev_Call call, tev_Error* err);

// Closes the transport of a resumed parked reply, which belongs to the call; it holds no
// descriptor, and the assertion that it freed none names the protocol by clue.
tev_boolean close_parked(tev_Call call, const char* clue, tev_Error* err);
tev_boolean finish_call(tev_Call call, tev_Error* err);

// Sizing slots of protocols whose headers need no size in advance.
tev_cardinal no_reply_header_size(tev_Call call, tev_boolean exceptions_possible, tev_Error* err);
tev_cardinal no_exception_header_size(tev_Call call, tev_cardinal exception_index,
                                      tev_ProtocolException pe, tev_Error* err);

}  // namespace tevk::message_steps
