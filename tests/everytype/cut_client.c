/* The every-type calls with their requests cut short: each call goes through a relay, which
   learns how many bytes the call sends; then, for each k below that size, the relay closes the
   connection after k of them. Each cut call must fail with a system exception (no values, no
   wrong values, no hang), and the ping after it must succeed. Prints a line per call and one per
   fault, and exits 1 when there was any. A call that fails even uncut is left out, with a line
   that says so: the row's own test is where that fails.

   Each server that the handles name has a relay of its own.

   Usage: everytype_cut_c DIAMOND OTHER CANVAS EXTRA ONLY   (handles on a TCP transport) */
#define _POSIX_C_SOURCE 200809L
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "byte_relay.h"
#include "everytype_calls.h"

/* A request this long or shorter is cut at every byte. A longer one is cut at every byte of
   its first and last quarter of that, where its headers and the ends of its values are, and at
   every 257th byte between: its middle is many values of one kind, read by one loop. */
enum { every_byte_up_to = 2048, step_between = 257 };

static size_t next_cut(size_t k, size_t size) {
  const size_t edge = every_byte_up_to / 4;
  if (size <= every_byte_up_to || k + 1 < edge || k + 1 >= size - edge) return k + 1;
  return k + step_between < size - edge ? k + step_between : size - edge;
}

/* What one run of a call reported, line by line. */
typedef struct Run {
  int failures;
  char* report;
  size_t size;
} Run;

static Run run_call(EverytypeTarget* target, const EverytypeCall* call) {
  Run run = {0, NULL, 0};
  FILE* report = open_memstream(&run.report, &run.size);
  FILE* kept = target->report;
  target->report = report;
  run.failures = call->run(target);
  target->report = kept;
  if (report) fclose(report);
  return run;
}

/* A cut call has failed, and only through system exceptions: every line names major 2. */
static int failed_cleanly(const Run* run) {
  if (run->failures == 0 || !run->report) return 0;
  for (const char* line = run->report; *line;) {
    const char* end = strchr(line, '\n');
    const size_t n = end ? (size_t)(end - line) : strlen(line);
    const char* major = strstr(line, "(major 2");
    if (!major || (size_t)(major - line) > n) return 0;
    line += n + (end ? 1 : 0);
  }
  return 1;
}

static double seconds_since(const struct timespec* start) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (double)(now.tv_sec - start->tv_sec) + (double)(now.tv_nsec - start->tv_nsec) / 1e9;
}

/* A cut asynchronous request is lost without a word. Where each call has a connection of its
   own (HTTP) the ping after it does not notice either, so the call may succeed; the server
   still must not run it with what arrived (it reports a poke of another value). */
static int may_pass_cut(const EverytypeCall* call) {
  return strcmp(call->name, "poke") == 0;
}

/* A relay for each server that the handles name, each at a port of its own. */
typedef struct Relays {
  tevt_relay* relay[5];
  unsigned short target[5];
  int count;
} Relays;

static int start_relays(Relays* relays, char* const handles[5]) {
  relays->count = 0;
  for (int i = 0; i < 5; ++i) {
    const unsigned short port = tevt_relay_port_in(handles[i]);
    int known = 0;
    for (int r = 0; r < relays->count; ++r) known |= relays->target[r] == port;
    if (known) continue;
    tevt_relay* relay = tevt_relay_start(port);
    if (!relay) return 0;
    relays->relay[relays->count] = relay;
    relays->target[relays->count++] = port;
  }
  return 1;
}

/* Cuts every request that one call sends through one relay, size bytes in all; answers the
   number of faults. */
static int cut_through(tevt_relay* relay, size_t size, EverytypeTarget* target,
                       const EverytypeCall* call) {
  int faults = 0;
  long cuts = 0;
  struct timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (size_t k = 0; k < size; k = next_cut(k, size)) {
    const long before = tevt_relay_cuts(relay);
    tevt_relay_cut_after(relay, (long)k);
    Run run = run_call(target, call);
    tevt_relay_cut_after(relay, -1);
    if (tevt_relay_cuts(relay) == before) {
      printf("%s: cut at %zu of %zu: the call sent less than before\n", call->name, k, size);
      ++faults;
    } else if (!failed_cleanly(&run) && !(run.failures == 0 && may_pass_cut(call))) {
      printf("%s: cut at %zu of %zu: %s\n%s", call->name, k, size,
             run.failures ? "not a system exception:" : "the call succeeded",
             run.report ? run.report : "");
      ++faults;
    }
    ++cuts;
    free(run.report);
    if (everytype_ping(target) != 0) {
      printf("%s: cut at %zu of %zu: the next ping failed\n", call->name, k, size);
      ++faults;
    }
    if (faults > 20) {
      printf("%s: too many faults, the rest of its cuts are left out\n", call->name);
      break;
    }
  }
  printf("%s: %zu bytes, %ld cuts, %.2f s\n", call->name, size, cuts, seconds_since(&start));
  return faults;
}

/* Cuts every request of one call, on each relay that it passes; answers the number of faults. */
static int cut_call(const Relays* relays, EverytypeTarget* target, const EverytypeCall* call) {
  size_t size[5];
  for (int r = 0; r < relays->count; ++r)
    free(tevt_relay_take(relays->relay[r], tevt_relay_up, &size[r]));
  Run whole = run_call(target, call);
  /* The row's own test reports a call that fails uncut; here it has no cuts to show. */
  if (whole.failures) {
    printf("%s: left out, it fails uncut:\n%s", call->name, whole.report ? whole.report : "");
    free(whole.report);
    return 0;
  }
  free(whole.report);
  for (int r = 0; r < relays->count; ++r)
    size[r] = tevt_relay_recorded(relays->relay[r], tevt_relay_up);
  int faults = 0;
  for (int r = 0; r < relays->count; ++r)
    if (size[r]) faults += cut_through(relays->relay[r], size[r], target, call);
  return faults;
}

int main(int argc, char** argv) {
  if (argc != 6) {
    fprintf(stderr, "usage: %s DIAMOND OTHER CANVAS EXTRA ONLY\n", argv[0]);
    return 2;
  }
  /* A failed assertion ends the client instead of leaving it asleep. */
  tev_SetAssertionFailureAction(3);
  tev_SetCheckFailureAction(3);
  tev_SetMemFailureAction(3);
  setvbuf(stdout, NULL, _IOLBF, 0);

  Relays relays;
  int faults = !start_relays(&relays, argv + 1);
  char* handles[5] = {NULL};
  for (int i = 0; !faults && i < 5; ++i) {
    handles[i] = strdup(argv[1 + i]);
    for (int r = 0; handles[i] && r < relays.count; ++r) {
      char* through = tevt_relay_through(relays.relay[r], handles[i]);
      free(handles[i]);
      handles[i] = through;
    }
    faults = handles[i] == NULL;
  }
  EverytypeTarget target;
  if (!faults) faults = everytype_open(&target, handles, 0, stdout) != 0;
  if (!faults)
    for (const EverytypeCall* call = everytype_calls; call->name; ++call)
      faults += cut_call(&relays, &target, call);
  for (int i = 0; i < 5; ++i) free(handles[i]);
  for (int r = 0; r < relays.count; ++r) tevt_relay_stop(relays.relay[r]);
  if (faults) fprintf(stderr, "%d faults\n", faults);
  return faults ? 1 : 0;
}
