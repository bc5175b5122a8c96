/* The calls of the every-type suite (README.md), one table entry each, usable by any program
   that links the client stubs of kinds.tdf and shapes.tdf. */
#ifndef EVERYTYPE_CALLS_H
#define EVERYTYPE_CALLS_H

#include <stdio.h>

#include "kinds.h"
#include "shapes.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The server's five objects, in the order of its handle line. */
typedef struct EverytypeTarget {
  kinds_Diamond diamond, other;
  shapes_Canvas canvas;
  kinds_Extra extra;
  kinds_Only only;
  int datagram; /* the transport is UDP: values that do not fit a datagram must fail cleanly */
  FILE* report; /* one line per failed check; NULL keeps quiet */
} EverytypeTarget;

/* Makes the surrogates of the five handles (initialising the stubs first). 0 on success; else
   the number of handles that gave no object, each reported. */
int everytype_open(EverytypeTarget* target, char* const handles[5], int datagram, FILE* report);

/* One call of the contract: makes it, checks every value that comes back, frees all it got, and
   answers the number of failed checks (0: all well). */
typedef int (*EverytypeCallFn)(const EverytypeTarget* target);

typedef struct EverytypeCall {
  const char* name;
  EverytypeCallFn run;
} EverytypeCall;

/* Every call of the contract, ending with an entry whose name is NULL. */
extern const EverytypeCall everytype_calls[];

/* The cheapest call: Base.ping on the first Diamond. 0 when it succeeded. */
int everytype_ping(const EverytypeTarget* target);

#ifdef __cplusplus
}
#endif

#endif
