#pragma once

// What the GIOP message files share: the connection's version, the call's packet, and writing
// and ending the messages whose headers they build.

#include <initializer_list>

#include "giop.hh"
#include "packet.hh"

namespace tevk::iiop::giop {

struct Version {
  tev_cardinal major = 1;
  tev_cardinal minor = 0;
};

const Version& version_of(tev_Call call);
tev_IIOPPacket packet_of(tev_Call call);
bool boundaried(tev_Transport t);
const char* message_name(tev_cardinal type);

// The header of a message, and the little-endian words that follow it (at most three), in one
// piece: every message is written from position 0 and the words need no padding after it.
bool put_header(tev_Call call, tev_IIOPPacket p, tev_cardinal type, tev_cardinal size,
                tev_Error* err, std::initializer_list<tev_cardinal> words = {});
bool begin_output(tev_Transport t, tev_Error* err);
bool end_output(tev_Transport t, tev_Error* err);
// Ends a request or reply, first setting right a size that was reckoned wrong.
bool finish_message(tev_Call call, const char* what, tev_Error* err);
// A message of only a header, on a packet of its own.
void send_bare_message(tev_Call call, tev_cardinal type);
// Drops what is left of a message that the protocol consumed itself.
bool check_boundaries(tev_Call call, tev_Error* err);
// Drops what is left of a request or reply and ends the input message.
bool end_input(tev_Call call, tev_Error* err);

// A reply read ahead for a call that was not yet waiting for it.
struct SavedInput;
void free_saved(SavedInput* saved);

// The message slots, by side.
tev_ReadHeaderResultCode read_header(tev_Call call, tev_cardinal* reply_flag,
                                     tev_cardinal* request_id, tev_Error* err);
void* delay_interp(tev_Call call, tev_Error* err);
void resume_interp(tev_Call call, void* data);
tev_boolean abandon_delayed_interp(void* data, tev_Error* err);
tev_boolean start_request(tev_Call call, tev_cardinal argument_size, tev_Error* err);
tev_boolean discard_output(tev_Call call, tev_Error* err);
tev_boolean discard_input(tev_Call call, tev_Error* err);
tev_boolean finish_request(tev_Call call, tev_Message*, tev_Error* err);
tev_ProtocolException interpret_reply(tev_Call call, tev_cardinal* exception_index, tev_Error* err);
tev_boolean reply_read(tev_Call call, tev_Error* err);
tev_boolean interpret_request(tev_Call call, tev_Error* err);
tev_boolean request_read(tev_Call call, tev_Error* err);
tev_cardinal begin_sizing_reply(tev_Call call, tev_boolean, tev_Error* err);
tev_boolean begin_reply(tev_Call call, tev_boolean exceptions_possible, tev_cardinal size,
                        tev_Error* err);
tev_boolean finish_reply(tev_Call call, tev_Error* err);
tev_cardinal begin_sizing_exception(tev_Call call, tev_cardinal index, tev_ProtocolException pe,
                                    tev_Error* err);
tev_boolean begin_exception(tev_Call call, tev_cardinal index, tev_ProtocolException pe,
                            tev_cardinal size, tev_Error* err);

}  // namespace tevk::iiop::giop
