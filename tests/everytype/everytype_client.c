/* The every-type client in C: makes every call of README.md on the server whose five handles it
   is given, prints one line per failed check and exits 1 when any failed.

   Usage: everytype_client_c [--datagram] DIAMOND OTHER CANVAS EXTRA ONLY
   --datagram says that the handles reach the server over UDP. */
#include <stdio.h>
#include <string.h>

#include "everytype_calls.h"

int main(int argc, char** argv) {
  int first = 1, datagram = 0;
  if (argc > 1 && strcmp(argv[1], "--datagram") == 0) {
    datagram = 1;
    first = 2;
  }
  if (argc - first != 5) {
    fprintf(stderr, "usage: %s [--datagram] DIAMOND OTHER CANVAS EXTRA ONLY\n", argv[0]);
    return 2;
  }
  /* A failed assertion ends the client instead of leaving it asleep. */
  tev_SetAssertionFailureAction(3);
  tev_SetCheckFailureAction(3);
  tev_SetMemFailureAction(3);

  EverytypeTarget target;
  if (everytype_open(&target, argv + first, datagram, stdout) != 0) return 1;
  int calls = 0, failed = 0;
  for (const EverytypeCall* call = everytype_calls; call->name; ++call, ++calls)
    if (call->run(&target) != 0) ++failed;
  if (failed) fprintf(stderr, "%d of %d calls failed\n", failed, calls);
  return failed ? 1 : 0;
}
