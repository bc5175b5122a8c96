/* Kernel time: tev_FineTime is seconds and milliseconds, an absolute time counting from
   1970-01-01 00:00 UTC or a duration. All functions are pure except the two Now functions. */
#ifndef TEVKERN_TIME_H
#define TEVKERN_TIME_H

#include "tevkern_base.h"

TEV_BEGIN_DECLS

typedef struct tev_FineTime_s {
  tev_integer seconds;
  tev_cardinal ticks; /* 0 to tev_FineTimeRate - 1 */
} tev_FineTime;

/* Ticks per second. */
extern TEV_EXPORT const tev_cardinal tev_FineTimeRate;

/* Whole seconds since 1970. */
typedef tev_cardinal tev_CoarseTime;

TEV_EXPORT tev_FineTime tev_FineTime_Now(void);
TEV_EXPORT tev_CoarseTime tev_CoarseTime_Now(void);

TEV_EXPORT tev_FineTime tev_FineTime_Add(tev_FineTime a, tev_FineTime b);
TEV_EXPORT tev_FineTime tev_FineTime_Sub(tev_FineTime a, tev_FineTime b);
TEV_EXPORT tev_FineTime tev_FineTime_Mul(tev_FineTime a, float x);
TEV_EXPORT tev_FineTime tev_FineTime_FromDouble(double seconds);

/* Negative, zero or positive as a is before, at or after b. */
TEV_EXPORT int tev_FineTime_Cmp(tev_FineTime a, tev_FineTime b);

/* floor(x * to / from); a from or to of 0 stands for 2^32. */
TEV_EXPORT tev_cardinal tev_rescale(tev_cardinal x, tev_cardinal from, tev_cardinal to);

TEV_END_DECLS

#endif
