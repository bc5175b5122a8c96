#pragma once

// The every-type interface as the server and client targets reach it, through the generated
// stubs of one language. The build links each target with one language's pair of files:
// true_objects_c.cpp and surrogates_c.cpp, or true_objects_cxx.cpp and surrogates_cxx.cpp.

#include <string>

#include "protocols.hh"

namespace fuzz {

// Serves the diamond, canvas and extra objects of a server named server_id on a port of
// `protocol`, whose transport is the feed. Answers their binding handles in that order, and the
// diamond's IOR where the language gives one (else empty). Aborts when any of it fails.
struct TrueObjects {
  std::string handles[3];
  std::string ior;
};
TrueObjects serve_true_objects(const Protocol& protocol);

// The number of calls that make_call knows.
constexpr unsigned call_count = 16;

// Makes the surrogates of the three objects from protocol.handles; aborts when it cannot.
void make_surrogates(const Protocol& protocol);

// Makes call `which` (modulo call_count) with sample arguments of every kind and frees
// whatever comes back. Answers "ok", or the name of the exception the call ended with.
std::string make_call(unsigned which);

}  // namespace fuzz
