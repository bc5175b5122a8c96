// The client side of one protocol: a call through the generated C stubs of the every-type
// interface, answered with the input. Its first byte chooses the call; the rest is what the
// server sends back. Whatever it holds, the call ends with a result or an exception.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "feed.hh"
#include "harness.hh"
#include "kinds_calls.h"
#include "protocols.hh"

namespace {

// With TEV_FUZZ_VERBOSE set, tells how each call ended, to see what a corpus reaches.
void report(unsigned which, CORBA_Environment& env) {
  static const bool verbose = std::getenv("TEV_FUZZ_VERBOSE") != nullptr;
  if (!verbose) return;
  std::fprintf(stderr, "call %u: %s\n", which % KINDS_CALL_COUNT,
               env._major == TEV_C_NO_EXCEPTION ? "ok" : CORBA_exception_id(&env));
}

struct Client {
  kinds_Diamond diamond = nullptr;
  shapes_Canvas canvas = nullptr;
  kinds_Extra extra = nullptr;

  Client() {
    fuzz::prepare_kernel();
    kinds__Initialize();
    shapes__Initialize();
    const fuzz::Protocol& protocol = fuzz::target_protocol();
    CORBA_Environment env{};
    diamond = kinds_Diamond__CreateFromSBH(const_cast<char*>(protocol.handles[0]), &env);
    canvas = shapes_Canvas__CreateFromSBH(const_cast<char*>(protocol.handles[1]), &env);
    extra = kinds_Extra__CreateFromSBH(const_cast<char*>(protocol.handles[2]), &env);
    if (!diamond || !canvas || !extra) {
      std::fprintf(stderr, "fuzz: no surrogates for the handles of %s\n", protocol.name);
      std::abort();
    }
    if (const char* requests = std::getenv("TEV_FUZZ_RECORD_REQUESTS")) {
      record_requests(requests);
      std::exit(0);
    }
  }

  void call(unsigned which, const uint8_t* reply, size_t size, size_t chunk) {
    fuzz::set_next_input(reply, size, chunk);
    CORBA_Environment env{};
    kinds_call(which, diamond, canvas, extra, &env);
    report(which, env);
    CORBA_exception_free(&env);
    fuzz::take_output();
    fuzz::drop_idle_connections();
  }

  // Writes the request of each call, which no reply answers, as a seed of the server target.
  void record_requests(const char* directory) {
    for (unsigned which = 0; which < KINDS_CALL_COUNT; ++which) {
      fuzz::set_next_input(nullptr, 0, 4096);
      CORBA_Environment env{};
      kinds_call(which, diamond, canvas, extra, &env);
      report(which, env);
      CORBA_exception_free(&env);
      fuzz::drop_idle_connections();
      std::ofstream out(std::filesystem::path(directory) / ("request-" + std::to_string(which)),
                        std::ios::binary);
      out << fuzz::take_output();
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Client client;
  if (size == 0) return 0;
  client.call(data[0], data + 1, size - 1, fuzz::chunk_for(data, size));
  return 0;
}
