/* The every-type server in C: the methods of kinds.tdf and shapes.tdf, served on the protocol
   and transport stack of the command line until standard input ends.

   Usage: everytype_server_c PINFO TINFO...   e.g.  everytype_server_c sunrpc sunrpcrm
   tcp_127.0.0.1_0 */
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "everytype_methods.h"

static int stop_serving;

static void on_input(int fd, void* rock) {
  (void)rock;
  char buffer[256];
  if (read(fd, buffer, sizeof buffer) <= 0) {
    tev_UnregisterInputSource(fd);
    tev_ExitMainLoop(&stop_serving);
  }
}

/* With threads the main loop has no sources: a thread of its own waits for the end of input. */
static void wait_for_end_of_input(void* rock) {
  (void)rock;
  char buffer[256];
  while (read(0, buffer, sizeof buffer) > 0) continue;
  tev_ExitMainLoop(&stop_serving);
}

int main(int argc, char** argv) {
  const int threads = argc > 1 && strcmp(argv[1], "--threads") == 0;
  if (threads) {
    argv[1] = argv[0];
    ++argv, --argc;
  }
  if (argc < 3) {
    fprintf(stderr, "usage: %s [--threads] PINFO TINFO...\n", argv[0]);
    return 2;
  }
  /* A failed assertion ends the server, so that its client's call fails rather than waits. */
  tev_SetAssertionFailureAction(3);
  tev_SetCheckFailureAction(3);
  tev_SetMemFailureAction(3);
  if (threads && !TEV_C_EnableThreads(tev_InitializeOSThreading, tev_OSForkNewThread)) {
    fprintf(stderr, "cannot serve with threads\n");
    return 3;
  }
  kinds__InitializeServer();
  shapes__InitializeServer();

  tev_Server server = TEV_C_InitializeServer(NULL, NULL, argv[1], argv + 2, NULL, tev_TRUE);
  if (!server) {
    fprintf(stderr, "cannot serve on %s\n", argv[1]);
    return 3;
  }
  /* Only is a Sun RPC program of its own, so it lives in a server that speaks Sun RPC, over the
     row's datagrams or else over record marking on TCP. */
  char record_marking[] = "sunrpcrm", tcp[] = "tcp_127.0.0.1_0";
  char* sunrpc_stack[] = {record_marking, tcp, NULL};
  const int sunrpc_framed = strncmp(argv[2], "udp", 3) == 0 || strcmp(argv[2], "sunrpcrm") == 0;
  tev_Server only_server = TEV_C_InitializeServer(
      NULL, NULL, "sunrpc", sunrpc_framed ? argv + 2 : sunrpc_stack, NULL, tev_FALSE);
  if (!only_server) {
    fprintf(stderr, "cannot serve the singleton\n");
    return 3;
  }
  TEV_C_OBJECT objects[5] = {
      kinds_Diamond__CreateTrue("diamond", server, "diamond"),
      kinds_Diamond__CreateTrue("other", server, "other"),
      shapes_Canvas__CreateTrue("canvas", server, NULL),
      kinds_Extra__CreateTrue("extra", server, NULL),
      kinds_Only__CreateTrue("only", only_server, NULL),
  };
  everytype_other_diamond = objects[1];
  for (size_t k = 0; k < 5; ++k) {
    const char* handle = objects[k] ? TEV_C_SBHOfObject(objects[k]) : NULL;
    if (!handle) {
      fprintf(stderr, "object %zu has no handle\n", k + 1);
      return 4;
    }
    printf("%s%c", handle, k < 4 ? ' ' : '\n');
  }
  fflush(stdout);

  tev_Error err = TEV_INIT_NO_ERR;
  if (!threads)
    tev_RegisterInputSource(0, on_input, NULL);
  else if (!tev_OSForkNewThread(wait_for_end_of_input, NULL, &err))
    return 5;
  TEV_C_Stoppable_Run(&stop_serving);

  /* The servers stay open: the kernel keeps their records until the process ends. */
  return everytype_bad_pokes() ? 1 : 0;
}
