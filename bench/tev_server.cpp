// Our C++ server of the benchmark: serves one Bench object on the protocol and transport stack
// that its arguments name and prints the object's binding handle on the first line. The stub
// frees both the argument and the result, and a sequence object cannot give its storage away,
// so the echo methods copy. BENCH_THREADS=1 in the environment serves with threads.
// usage: tev_server_cxx PINFO TINFO...
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "bench.hh"

namespace {

char instance_handle[] = "bench";

class Bench : public bench_T_Bench {
 public:
  Bench() : tevObject(instance_handle) {}

  void ping(benchStatus*) override {}

  tev_Integer add(benchStatus*, tev_Integer a, tev_Integer b) override { return a + b; }

  bench_T_Bytes echoBytes(benchStatus*, bench_T_Bytes data) override {
    const tev_Cardinal length = data->Length();
    auto* copy = static_cast<tev_Byte*>(std::malloc(length + 1));
    if (copy) std::memcpy(copy, data->Array(), length);
    return _bench_T_Bytes_sequence::Create(copy ? length : 0, copy);
  }

  bench_T_Entries echoEntries(benchStatus*, bench_T_Entries entries) override {
    const tev_Cardinal length = entries->Length();
    auto* copy = static_cast<bench_T_Entry*>(std::malloc((length + 1) * sizeof(bench_T_Entry)));
    if (!copy) return _bench_T_Entries_sequence::Create(0, nullptr);
    const bench_T_Entry* from = entries->Array();
    for (tev_Cardinal i = 0; i < length; ++i) {
      copy[i] = from[i];
      copy[i].s = strdup(from[i].s);
    }
    return _bench_T_Entries_sequence::Create(length, copy);
  }
};

void start_thread(void (*proc)(void*), void* argument, tev_Error*) {
  std::thread(proc, argument).detach();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s PINFO TINFO...\n", argv[0]);
    return 2;
  }
  const char* threads = std::getenv("BENCH_THREADS");
  if (threads && std::strcmp(threads, "1") == 0 &&
      !tevServer::StartThreading(tev_InitializeOSThreading, start_thread))
    return 3;
  auto* server = new tevServer(nullptr, nullptr);
  if (!server->AddPort(argv[1], argv + 2, tev_TRUE)) return 4;
  tev::SetDefaultServer(server);
  auto* bench = new Bench;
  const char* handle = bench->TEVStringBindingHandle();
  if (!handle) return 5;
  std::printf("%s\n", handle);
  std::fflush(stdout);
  tevServer::Run();
  return 0;
}
