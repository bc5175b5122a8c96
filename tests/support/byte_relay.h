#ifndef TEVT_BYTE_RELAY_H
#define TEVT_BYTE_RELAY_H

/* A relay for tests: it listens on 127.0.0.1 at a port of the system's choosing and forwards
   each connection that it accepts to a target port on 127.0.0.1, recording the bytes that pass
   each way. On request it cuts a connection short: it forwards a given number of the client's
   bytes and then closes both sides. One thread of its own serves every connection; the calls
   below may come from any thread. */

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct tevt_relay tevt_relay;

/* The two directions of a connection. */
typedef enum { tevt_relay_up = 0 /* client to target */, tevt_relay_down = 1 } tevt_relay_way;

/* Starts a relay to target_port. NULL, with a line on standard error, when it cannot listen or
   start its thread. The caller owns it and ends it with tevt_relay_stop. */
tevt_relay* tevt_relay_start(unsigned short target_port);

/* Closes every connection and the listening socket, ends the thread and frees the relay. */
void tevt_relay_stop(tevt_relay* relay);

/* The port on which the relay listens. */
unsigned short tevt_relay_port(const tevt_relay* relay);

/* Arms one cut: the next k bytes that a client sends, on whichever connection, are forwarded,
   and then that connection is closed on both sides (with k 0, as its next byte arrives). The
   relay forwards everything again after the cut. A negative k disarms it. */
void tevt_relay_cut_after(tevt_relay* relay, long k);

/* The number of cuts made since the relay started. */
long tevt_relay_cuts(const tevt_relay* relay);

/* The number of bytes recorded one way since it was last taken. */
size_t tevt_relay_recorded(const tevt_relay* relay, tevt_relay_way way);

/* Hands over the bytes recorded one way since it was last taken, and starts recording that
   way afresh. The caller frees the copy with free(); *size is its length. NULL with *size 0
   when nothing was recorded or there is no memory. */
unsigned char* tevt_relay_take(tevt_relay* relay, tevt_relay_way way, size_t* size);

/* Binding handles name a TCP endpoint as "tcp_127.0.0.1_" and a port. The port of the first one
   in handle, or 0 when it names none. */
unsigned short tevt_relay_port_in(const char* handle);

/* A copy of handle in which every TCP endpoint at the relay's target port names the relay
   instead, so that calls on it pass through the relay. The caller frees it with free(); NULL
   when there is no memory. */
char* tevt_relay_through(const tevt_relay* relay, const char* handle);

#ifdef __cplusplus
}
#endif

#endif
