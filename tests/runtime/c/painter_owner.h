#ifndef PAINTER_OWNER_H
#define PAINTER_OWNER_H

#ifdef __cplusplus
extern "C" {
#endif

/* Serves one collectible Painter on 127.0.0.1 for ever. Writes its binding handle to out_fd,
   then a line "kept" or "released" each time garbage collection changes its mind about it.
   Each byte read from command_fd is a command: 's' moves the clock past a client sweep, 'w'
   past the object's window, '?' answers "kept" or "released" for its present state. */
void painter_owner_serve(int out_fd, int command_fd);

#ifdef __cplusplus
}
#endif

#endif
