/* Serves one faults Target on the protocol and transports of the command line, with or without
   threads, and prints its binding handle on the first line of standard output. The method hold
   prints "held" once its request has arrived and then never answers: whoever started the server
   ends it while the call is in progress.

   With --fail-after N the server lets N allocations of its kernel through once it serves, fails
   the next one, and ends by exit status 7 when that failure is one it cannot recover from
   (assertions end it with 8, failed checks with 9). Then add with a = -1 answers 1 while that
   failure is still to come, else 0, and disarms it.

   Usage: faults_server [--threads] [--fail-after N] PINFO TINFO...
   e.g.  faults_server sunrpc sunrpcrm tcp_127.0.0.1_0 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "faults.h"
#include "tevkern_testing.h"

static int failing = 0;

CORBA_long server_faults_Target_add(faults_Target self, CORBA_long a, CORBA_long b,
                                    CORBA_Environment* env) {
  (void)self;
  (void)env;
  if (failing && a == -1) {
    const CORBA_long armed = _tev_test_AllocationFailureArmed() ? 1 : 0;
    _tev_test_FailAllocationAfter(-1);
    return armed;
  }
  return a + b;
}

CORBA_long server_faults_Target_hold(faults_Target self, CORBA_Environment* env) {
  (void)self;
  (void)env;
  printf("held\n");
  fflush(stdout);
  for (;;) pause();
  return 0;
}

int main(int argc, char** argv) {
  const int threads = argc > 1 && strcmp(argv[1], "--threads") == 0;
  if (threads) {
    argv[1] = argv[0];
    ++argv, --argc;
  }
  long fail_after = -1;
  if (argc > 2 && strcmp(argv[1], "--fail-after") == 0) {
    fail_after = strtol(argv[2], NULL, 10);
    argv[2] = argv[0];
    argv += 2, argc -= 2;
  }
  if (argc < 3) {
    fprintf(stderr, "usage: %s [--threads] [--fail-after N] PINFO TINFO...\n", argv[0]);
    return 2;
  }
  if (threads && !TEV_C_EnableThreads(tev_InitializeOSThreading, tev_OSForkNewThread)) {
    fprintf(stderr, "cannot serve with threads\n");
    return 1;
  }
  faults__InitializeServer();
  tev_Server server = TEV_C_InitializeServer(NULL, NULL, argv[1], argv + 2, NULL, tev_TRUE);
  if (!server) {
    fprintf(stderr, "cannot serve on %s\n", argv[1]);
    return 1;
  }
  faults_Target target = faults_Target__CreateTrue("target", server, NULL);
  if (!target) return 1;
  const char* handle = TEV_C_SBHOfObject(target);
  /* Armed before the handle goes out: a client calls as soon as it has read it, and with threads
     its request may be served before this thread gets any further. */
  if (fail_after >= 0) {
    tev_SetMemFailureAction(7);
    tev_SetAssertionFailureAction(8);
    tev_SetCheckFailureAction(9);
    failing = 1;
    _tev_test_FailAllocationAfter(fail_after);
  }
  printf("%s\n", handle);
  fflush(stdout);
  TEV_C_Run();
  return 0;
}
