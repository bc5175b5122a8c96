#ifndef RELAY_SERVER_C_H
#define RELAY_SERVER_C_H

#ifdef __cplusplus
extern "C" {
#endif

/* Switches the C runtime to threads, makes a server of relay.Relay for each row, writes their
   binding handles to handle_fd a line each, in row order, and serves for ever. Ends the process
   with a status above 2 when any of that fails. */
void relay_serve_c(int handle_fd);

/* As relay_serve_c, and closes the server of each row on a thread of its own as soon as it has
   served `adds` calls of add. */
void relay_serve_c_closing(int handle_fd, int adds);

/* When set, the client's Caller.back calls it with a negative n before answering, so that a
   test can hold a call up at its callback. Set before any call is made. */
extern void (*relay_back_hold)(int n);

#ifdef __cplusplus
}
#endif

#endif
