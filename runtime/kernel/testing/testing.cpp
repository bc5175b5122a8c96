/*
 * Gives the kernel's tests C entry points to the platform layer's failure switches and clock, each
 * forwarding straight to one plat function and keeping no state of its own.
 */
#include "platform_alloc.h"
#include "platform_clock.h"
#include "platform_host.h"
#include "tevkern_testing.h"

extern "C" {

void _tev_test_FailAllocations(unsigned count) {
  plat::fail_next_allocations(count);
}

void _tev_test_FailAllocationAfter(long successes) {
  plat::fail_allocation_after(successes);
}

tev_boolean _tev_test_AllocationFailureArmed(void) {
  return plat::allocation_failure_armed() ? tev_TRUE : tev_FALSE;
}

void _tev_test_AdvanceClock(tev_longinteger milliseconds) {
  plat::advance_clock(milliseconds);
}

void _tev_test_FailHostLookups(tev_boolean fail) {
  plat::fail_host_lookups(fail != 0);
}

}  // extern "C"
