// The server side of one protocol: the input is what a client sends on one connection to a true
// server of the every-type interface, served through the generated stubs of one language (the
// build links the target with that language's stubs.hh). Whatever it holds, the server answers
// or drops the connection, and goes on.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "feed.hh"
#include "harness.hh"
#include "protocols.hh"
#include "stubs.hh"

namespace {

// More rounds than the requests that fit in an input, and the end of the stream.
constexpr int rounds = 1 << 14;

void print_handles(const fuzz::TrueObjects& objects) {
  const fuzz::Protocol& p = fuzz::target_protocol();
  std::printf("{\"%s\", \"%s\", %s, {\"%s\", \"%s\", \"%s\"}},\n", p.name, p.pinfo,
              p.record_marking ? "true" : "false", objects.handles[0].c_str(),
              objects.handles[1].c_str(), objects.handles[2].c_str());
  // The IOR of the diamond, for the seeds of the handle target.
  if (!objects.ior.empty()) std::fprintf(stderr, "%s\n", objects.ior.c_str());
}

std::string serve(const std::string& request) {
  fuzz::set_next_input(reinterpret_cast<const uint8_t*>(request.data()), request.size(), 4096);
  fuzz::serve_one_connection(rounds);
  return fuzz::take_output();
}

// Writes the reply to each recorded request as a seed of the client target: the call's number,
// then the reply.
void record_replies(const char* requests, const char* replies) {
  for (const auto& entry : std::filesystem::directory_iterator(requests)) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string request{std::istreambuf_iterator<char>(in), {}};
    const std::string name = entry.path().filename().string();
    const std::string reply = serve(request);
    const unsigned call = std::stoul(name.substr(name.rfind('-') + 1));
    std::ofstream out(std::filesystem::path(replies) / ("reply-" + std::to_string(call)),
                      std::ios::binary);
    out.put(static_cast<char>(call));
    out << reply;
  }
}

struct Server {
  Server() {
    fuzz::prepare_kernel();
    const fuzz::TrueObjects objects = fuzz::serve_true_objects(fuzz::target_protocol());
    if (std::getenv("TEV_FUZZ_PRINT_HANDLES")) {
      print_handles(objects);
      std::exit(0);
    }
    if (const char* requests = std::getenv("TEV_FUZZ_RECORD_REPLIES")) {
      record_replies(requests, std::getenv("TEV_FUZZ_REPLIES"));
      std::exit(0);
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Server server;
  fuzz::set_next_input(data, size, fuzz::chunk_for(data, size));
  // At the end of its input the server closes the connection and frees it; one that is still
  // open is being served in a loop, or has been forgotten.
  if (!fuzz::serve_one_connection(rounds)) {
    std::fprintf(stderr, "fuzz: the connection is still open after its input ended\n");
    std::abort();
  }
  fuzz::take_output();
  return 0;
}
