#pragma once

// What the kernel and its protocols use to drive transports: creator lookup, buffered I/O over
// the in-place buffers, tinfo vectors, and the in-memory buffers. Kernel-internal.

#include "tevkern_transports.h"

extern "C" {

// The creator for a whole stack; inv_objref minor 6 when tinfo[0] names no transport. The
// caller closes it with tcr_close.
tev_TransportCreator _tev_GetTransportCreator(tev_TransportInfo tinfo, tev_Error* err);

// Calls handler(rock) at once and answers FALSE with no error when input is already in place;
// otherwise registers it with the transport.
tev_boolean _tev_SetTransportInputHandler(tev_Transport t, tev_InputHandler handler, void* rock,
                                          tev_Error* err);

// Appends bytes to the current output message. A transport may keep 1024 bytes or more by
// reference rather than copy them (record marking does, to send its message in one write), so
// such bytes must stay unchanged until the message has ended: a caller that writes them from a
// temporary copies them into the output buffer or a block that outlives the message instead.
tev_boolean _tev_transportWriteBytes(tev_Transport t, const tev_byte* bytes, tev_cardinal length,
                                     tev_Error* err);

// Room for n (at most 16) bytes in place, already counted as written. NULL on failure.
tev_byte* _tev_transportGetOutputBuffer(tev_Transport t, tev_cardinal n, tev_Error* err);

// Reads exactly n bytes, waiting as needed: comm_failure minor 6 at the end of the stream,
// marshal minor 0 at the end of the message. Returns the count read.
tev_cardinal _tev_transportReadBytes(tev_Transport t, tev_byte* buffer, tev_cardinal n,
                                     tev_Error* err);

// The next n (at most 16) bytes, copied into tr_scratch. NULL on failure.
tev_byte* _tev_transportGetInputBuffer(tev_Transport t, tev_cardinal n, tev_Error* err);

// Up to n bytes: what is in place plus one transport read; fills report.
tev_cardinal _tev_transportReadUpTo(tev_Transport t, tev_byte* buffer, tev_cardinal n,
                                    tev_TransportReport* report, tev_Error* err);

// The rest of the current message in one new buffer that the caller frees.
tev_boolean _tev_transportReadMessage(tev_Transport t, tev_byte** buffer, tev_cardinal* length,
                                      tev_TransportReport* report, tev_Error* err);

// Tinfo operations; new vectors are one block that the caller frees with tev_free.
tev_boolean _tev_EqualTinfo(tev_TransportInfo a, tev_TransportInfo b);
tev_TransportInfo _tev_CopyTinfo(tev_TransportInfo tinfo, tev_Error* err);
tev_TransportInfo _tev_PrependTinfo(const char* name, tev_TransportInfo tinfo, tev_Error* err);
// The elements joined by '='; the caller frees the string.
char* _tev_StringifyTinfo(tev_TransportInfo tinfo, tev_Error* err);
void _tev_PrintTinfo(tev_TransportInfo tinfo);

// An in-memory transport over a byte array: with bytes (not copied, size long) it reads them;
// without, it writes into a new buffer of size bytes that grows.
tev_Transport _tev_BufferTransport(tev_cardinal size, tev_byte* bytes, tev_Error* err);

// Ends the message and closes a buffer transport, handing out what was written (length and
// bytes, which the caller then owns; an input transport reports length 0 and its own bytes).
tev_boolean _tev_CloseBufferTransport(tev_Transport t, tev_cardinal* length, tev_byte** bytes,
                                      tev_Error* err);

// A read-only transport holding the rest of t's current input message, which is ended.
tev_Transport _tev_BufferInputMessage(tev_Transport t, tev_Error* err);

}  // extern "C"

namespace tevk {

// Drops the message being written. False with comm_failure when part of it has already left,
// or the transport cannot drop it: the connection must then be closed, as its peer holds half a
// message.
bool drop_output_message(tev_Transport t, tev_Error* err);

// Sends at once the bytes of the current output message that t keeps by reference (see
// _tev_transportWriteBytes), so that the caller may change or free them before the message ends.
bool send_borrowed_output(tev_Transport t, tev_Error* err);

// The socket under a stream transport (TCP, or record marking over it), else -1. A thread that
// waits for input without holding the connection's I/O waits on the socket, never reading the
// buffers that the I/O holder changes.
int stream_descriptor(tev_Transport t);

// Whether input waits in the buffers of a stream transport already. The caller holds the I/O.
bool input_waiting(tev_Transport t);

// Lets the next read of the socket under a stream transport wait for the bytes to arrive, for a
// caller that would otherwise wait on the socket alone first; false (nothing changed) when t
// is no such transport. The caller holds the I/O, and nothing waits in the buffers.
bool let_next_read_wait(tev_Transport t);

// Ends the waits for input on t, those under way and those to come, without closing it, so that
// the threads that wait on it can leave before it is closed and freed.
void shut_input(tev_Transport t);

}  // namespace tevk
