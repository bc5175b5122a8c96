#ifndef KINDS_SERVER_H
#define KINDS_SERVER_H

#ifdef __cplusplus
extern "C" {
#endif

/* Serves a kinds.Diamond and a shapes.Canvas on 127.0.0.1 for ever, after writing their binding
   handles, separated by a space, to handle_fd. */
void kinds_serve(int handle_fd);

/* Supplied by the test: writes the handle and a newline. */
void kinds_write_handle(int fd, const char* handle);

#ifdef __cplusplus
}
#endif

#endif
