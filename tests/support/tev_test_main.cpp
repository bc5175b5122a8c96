/*
 * Sets the kernel's failure actions before any test runs, then hands over to GoogleTest.
 */
#include <gtest/gtest.h>

#include "tev_test_main.hh"
#include "tevkern.h"

int main(int argc, char** argv) {
  tev_SetMemFailureAction(tevtest::memory_failure_status);
  tev_SetAssertionFailureAction(tevtest::assertion_failure_status);
  tev_SetCheckFailureAction(-2);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
