#ifndef RELAY_SERVER_C_H
#define RELAY_SERVER_C_H

#ifdef __cplusplus
extern "C" {
#endif

/* Switches the C runtime to threads, makes a server of relay.Relay for each row, writes their
   binding handles to handle_fd a line each, in row order, and serves for ever. Ends the process
   with a status above 2 when any of that fails. */
void relay_serve_c(int handle_fd);

#ifdef __cplusplus
}
#endif

#endif
