// The client side of one protocol: a call through the generated stubs of one language (the build
// links the target with that language's stubs.hh) on the every-type interface, answered with the
// input. Its first byte chooses the call; the rest is what the server sends back. Whatever it
// holds, the call ends with a result or an exception.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "feed.hh"
#include "harness.hh"
#include "protocols.hh"
#include "stubs.hh"

namespace {

// With TEV_FUZZ_VERBOSE set, tells how each call ended, to see what a corpus reaches.
void call(unsigned which) {
  static const bool verbose = std::getenv("TEV_FUZZ_VERBOSE") != nullptr;
  const std::string outcome = fuzz::make_call(which);
  if (verbose) std::fprintf(stderr, "call %u: %s\n", which % fuzz::call_count, outcome.c_str());
  fuzz::drop_idle_connections();
}

// Writes the request of each call, which no reply answers, as a seed of the server target.
void record_requests(const char* directory) {
  for (unsigned which = 0; which < fuzz::call_count; ++which) {
    fuzz::set_next_input(nullptr, 0, 4096);
    call(which);
    std::ofstream out(std::filesystem::path(directory) / ("request-" + std::to_string(which)),
                      std::ios::binary);
    out << fuzz::take_output();
  }
}

struct Client {
  Client() {
    fuzz::prepare_kernel();
    fuzz::make_surrogates(fuzz::target_protocol());
    if (const char* requests = std::getenv("TEV_FUZZ_RECORD_REQUESTS")) {
      record_requests(requests);
      std::exit(0);
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Client client;
  if (size == 0) return 0;
  fuzz::set_next_input(data + 1, size - 1, fuzz::chunk_for(data, size));
  call(data[0]);
  fuzz::take_output();
  return 0;
}
