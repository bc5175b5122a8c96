// The calls of the client targets through the generated C stubs; the calls themselves are in
// kinds_calls.c.

#include <cstdio>
#include <cstdlib>

#include "kinds_calls.h"
#include "stubs.hh"

namespace fuzz {
namespace {

// Set by make_surrogates, which therefore has to run before the first make_call.
kinds_Diamond diamond = nullptr;
shapes_Canvas canvas = nullptr;
kinds_Extra extra = nullptr;

}  // namespace

// Both headers state the number of calls; this keeps them equal.
static_assert(call_count == KINDS_CALL_COUNT);

void make_surrogates(const Protocol& protocol) {
  // Both interfaces are initialised before any surrogate of theirs is made.
  kinds__Initialize();
  shapes__Initialize();
  CORBA_Environment env{};
  diamond = kinds_Diamond__CreateFromSBH(const_cast<char*>(protocol.handles[0]), &env);
  canvas = shapes_Canvas__CreateFromSBH(const_cast<char*>(protocol.handles[1]), &env);
  extra = kinds_Extra__CreateFromSBH(const_cast<char*>(protocol.handles[2]), &env);
  if (!diamond || !canvas || !extra) {
    std::fprintf(stderr, "fuzz: no surrogates for the handles of %s\n", protocol.name);
    std::abort();
  }
}

std::string make_call(unsigned which) {
  CORBA_Environment env{};
  kinds_call(which, diamond, canvas, extra, &env);
  // The identifier is copied into outcome before CORBA_exception_free releases what env holds.
  const char* id = env._major == TEV_C_NO_EXCEPTION ? "ok" : CORBA_exception_id(&env);
  std::string outcome = id ? id : "?";
  CORBA_exception_free(&env);
  return outcome;
}

}  // namespace fuzz
