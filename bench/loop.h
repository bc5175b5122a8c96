/* What every client of the benchmark shares: its arguments, the values it sends and the loop that
   times its calls. A client makes calls until its time is up, checks every reply, and prints its
   calls per second; a wrong reply ends it with status 1. Plain C, so that the peers' clients and
   ours use the same loop. */
#ifndef BENCH_LOOP_H
#define BENCH_LOOP_H

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

/* small: ping() and add(a, b) in turn; bytes: a block of `size` bytes; entries: `size` records. */
enum bench_workload { BENCH_SMALL, BENCH_BYTES, BENCH_ENTRIES };

struct bench_args {
  char* address;
  enum bench_workload workload;
  unsigned long size;
  double seconds;
};

/* Makes call number n of the workload; answers 1 when the reply is the one expected. */
typedef int (*bench_call)(void* rock, unsigned long n);

/* The length of every record's name, and the values that element i carries. */
#define BENCH_NAME_LENGTH 8
static inline unsigned char bench_byte(unsigned long i) {
  return (unsigned char)(i * 31u + 7u);
}
static inline int bench_entry_a(unsigned long i) {
  return (int)i;
}
static inline int bench_entry_b(unsigned long i) {
  return -(int)i - 1;
}
static inline double bench_entry_r(unsigned long i) {
  return (double)i * 0.25;
}
static inline void bench_entry_name(unsigned long i, char name[BENCH_NAME_LENGTH + 1]) {
  snprintf(name, BENCH_NAME_LENGTH + 1, "e%07lu", i % 10000000ul);
}

/* usage: client ADDRESS small|bytes|entries SIZE SECONDS */
static inline int bench_parse(int argc, char** argv, struct bench_args* args) {
  if (argc != 5) {
    fprintf(stderr, "usage: %s ADDRESS small|bytes|entries SIZE SECONDS\n", argv[0]);
    return 0;
  }
  args->address = argv[1];
  if (strcmp(argv[2], "small") == 0) {
    args->workload = BENCH_SMALL;
  } else if (strcmp(argv[2], "bytes") == 0) {
    args->workload = BENCH_BYTES;
  } else if (strcmp(argv[2], "entries") == 0) {
    args->workload = BENCH_ENTRIES;
  } else {
    fprintf(stderr, "%s: no workload %s\n", argv[0], argv[2]);
    return 0;
  }
  args->size = strtoul(argv[3], NULL, 10);
  args->seconds = strtod(argv[4], NULL);
  return args->seconds > 0;
}

static inline double bench_now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

/* Two calls to warm up, then calls until `seconds` have passed; prints calls per second. */
static inline int bench_run(bench_call call, void* rock, double seconds) {
  for (unsigned long n = 0; n < 2; ++n) {
    if (!call(rock, n)) {
      fprintf(stderr, "wrong reply to warm-up call %lu\n", n);
      return 1;
    }
  }
  const double start = bench_now(), end = start + seconds;
  double now = start;
  unsigned long calls = 0;
  do {
    if (!call(rock, calls)) {
      fprintf(stderr, "wrong reply to call %lu\n", calls);
      return 1;
    }
    ++calls;
    now = bench_now();
  } while (now < end);
  printf("%.1f %lu\n", (double)calls / (now - start), calls);
  return 0;
}

#endif
