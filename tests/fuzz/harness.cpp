/*
 * Ends the process with a message on stderr when the kernel reports a failure, through three
 * consumers that share fail, and derives the feed's read size from the input itself.
 */
#include "harness.hh"

#include <cstdio>
#include <cstdlib>

#include "feed.hh"
#include "tevkern.h"
#include "tevkern_testing.h"

namespace fuzz {
namespace {

[[noreturn]] void fail(const char* what, const char* file, int line) {
  std::fprintf(stderr, "fuzz: %s at %s:%d\n", what, file ? file : "?", line);
  std::abort();
}

void assertion_failed(const char* file, int line) {
  fail("failed assertion", file, line);
}

void check_failed(const char* file, int line) {
  fail("failed consistency check", file, line);
}

void memory_failed(const char* file, int line) {
  fail("failed allocation", file, line);
}

}  // namespace

void prepare_kernel() {
  // The initialiser of the static runs once, so later calls install nothing again.
  static const bool prepared = [] {
    tev_SetAssertionFailConsumer(assertion_failed);
    tev_SetCheckFailureConsumer(check_failed);
    tev_SetMemFailureConsumer(memory_failed);
    _tev_test_FailHostLookups(tev_TRUE);
    register_feed_transport();
    return true;
  }();
  (void)prepared;
}

size_t chunk_for(const uint8_t* data, size_t size) {
  // The last byte decides, so an input replays with the same chunks: 23 leaves 7 modulo 8 and
  // gives 1 + 2 % 13 = 3 bytes. Small chunks range from 1 to 13.
  if (size == 0 || data[size - 1] % 8 != 7) return 4096;
  return 1 + data[size - 1] / 8 % 13;
}

}  // namespace fuzz
