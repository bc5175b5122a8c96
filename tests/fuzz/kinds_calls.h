#ifndef FUZZ_KINDS_CALLS_H
#define FUZZ_KINDS_CALLS_H

#include "kinds.h"
#include "shapes.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The number of calls that kinds_call knows. */
#define KINDS_CALL_COUNT 16

/* Makes call `which` (below KINDS_CALL_COUNT) on the objects with sample arguments of every
   kind, frees whatever comes back, and leaves the outcome in env, which the caller frees. */
void kinds_call(unsigned which, kinds_Diamond diamond, shapes_Canvas canvas, kinds_Extra extra,
                CORBA_Environment* env);

#ifdef __cplusplus
}
#endif

#endif
