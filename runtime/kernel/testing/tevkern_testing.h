/* Hooks for the kernel's tests; not installed, not for applications. */
#ifndef TEVKERN_TESTING_H
#define TEVKERN_TESTING_H

#include "tevkern_base.h"

TEV_BEGIN_DECLS

/* The next `count` allocations of the kernel's heap fail (before any freer runs). */
TEV_EXPORT void _tev_test_FailAllocations(unsigned count);

/* Lets `successes` allocations of the kernel's heap through, then fails one (a negative number
   disarms it); ..Armed answers whether that failure is still to come. */
TEV_EXPORT void _tev_test_FailAllocationAfter(long successes);
TEV_EXPORT tev_boolean _tev_test_AllocationFailureArmed(void);

/* Moves the kernel's clock forward. */
TEV_EXPORT void _tev_test_AdvanceClock(tev_longinteger milliseconds);

/* While set, this host has neither a name nor an address. */
TEV_EXPORT void _tev_test_FailHostLookups(tev_boolean fail);

TEV_END_DECLS

#endif
