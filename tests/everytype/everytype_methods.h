#ifndef EVERYTYPE_METHODS_H
#define EVERYTYPE_METHODS_H

/* The true methods of kinds.tdf and shapes.tdf, shared by the every-type server in C and the
   fuzz targets that serve the same interfaces. */

#include "kinds.h"
#include "shapes.h"

/* A Diamond that Diamond.objects refuses as its b (Culprit) or its io (OffCanvas); none while
   NULL. */
extern kinds_Diamond everytype_other_diamond;

/* How many pokes brought another value than 17. */
int everytype_bad_pokes(void);

#endif
