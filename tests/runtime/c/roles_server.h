#ifndef ROLES_SERVER_H
#define ROLES_SERVER_H

#ifdef __cplusplus
extern "C" {
#endif

/* Serves an Echo on 127.0.0.1 for ever, after writing its binding handle to handle_fd. */
void roles_serve(int handle_fd);

/* Supplied by the test: writes the handle and a newline. */
void roles_write_handle(int fd, const char* handle);

#ifdef __cplusplus
}
#endif

#endif
