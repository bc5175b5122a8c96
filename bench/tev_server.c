/* Our C server of the benchmark: serves one Bench object on the protocol and transport stack that
   its arguments name and prints the object's binding handle on the first line. With `move` the
   echo methods hand their argument back as their result (its storage changes hands, nothing is
   copied); with `copy` they copy it. BENCH_THREADS=1 in the environment serves with threads.
   usage: tev_server move|copy PINFO TINFO... */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "bench.h"

static int copying;

void server_bench_Bench_ping(bench_Bench self, CORBA_Environment* env) {
  (void)self;
  (void)env;
}

CORBA_long server_bench_Bench_add(bench_Bench self, CORBA_long a, CORBA_long b,
                                  CORBA_Environment* env) {
  (void)self;
  (void)env;
  return a + b;
}

/* The stub frees the argument's contents and the result after the reply: moving the contents
   into the result leaves it an empty argument to free. */
bench_Bytes* server_bench_Bench_echoBytes(bench_Bench self, bench_Bytes* data,
                                          CORBA_Environment* env) {
  (void)self;
  (void)env;
  bench_Bytes* back = bench_Bytes__alloc();
  if (!back) return NULL;
  if (!copying) {
    *back = *data;
    memset(data, 0, sizeof *data);
    return back;
  }
  back->_buffer = malloc(data->_length + 1);
  if (!back->_buffer) return back;
  memcpy(back->_buffer, data->_buffer, data->_length);
  back->_length = back->_maximum = data->_length;
  return back;
}

bench_Entries* server_bench_Bench_echoEntries(bench_Bench self, bench_Entries* entries,
                                              CORBA_Environment* env) {
  (void)self;
  (void)env;
  bench_Entries* back = bench_Entries__alloc();
  if (!back) return NULL;
  if (!copying) {
    *back = *entries;
    memset(entries, 0, sizeof *entries);
    return back;
  }
  back->_buffer = malloc((entries->_length + 1) * sizeof(bench_Entry));
  if (!back->_buffer) return back;
  for (unsigned long i = 0; i < entries->_length; ++i) {
    const bench_Entry* from = &entries->_buffer[i];
    bench_Entry* to = &back->_buffer[i];
    *to = *from;
    to->s = CORBA_string_alloc((CORBA_unsigned_long)strlen(from->s));
    if (to->s) strcpy(to->s, from->s);
  }
  back->_length = back->_maximum = entries->_length;
  return back;
}

int main(int argc, char** argv) {
  if (argc < 4 || (strcmp(argv[1], "move") != 0 && strcmp(argv[1], "copy") != 0)) {
    fprintf(stderr, "usage: %s move|copy PINFO TINFO...\n", argv[0]);
    return 2;
  }
  copying = strcmp(argv[1], "copy") == 0;
  const char* threads = getenv("BENCH_THREADS");
  if (threads && strcmp(threads, "1") == 0 &&
      !TEV_C_EnableThreads(tev_InitializeOSThreading, tev_OSForkNewThread))
    return 3;
  bench__InitializeServer();
  tev_Server server = TEV_C_InitializeServer(NULL, NULL, argv[2], argv + 3, NULL, tev_TRUE);
  if (!server) return 4;
  bench_Bench bench = bench_Bench__CreateTrue("bench", server, NULL);
  if (!bench) return 5;
  printf("%s\n", TEV_C_SBHOfObject(bench));
  fflush(stdout);
  TEV_C_Run();
  return 0;
}
