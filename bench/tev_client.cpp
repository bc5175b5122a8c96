// Our C++ client of the benchmark: calls the Bench object whose binding handle is its first
// argument through the generated stubs. BENCH_THREADS=1 in the environment calls with threads.
#include <cstdlib>
#include <cstring>
#include <thread>

#include "bench.hh"
#include "loop.h"

namespace {

// Holds pointers to the sequence objects that main creates. They live until the process ends, and
// every call sends the same ones.
struct Client {
  bench_T_Bench* target = nullptr;
  bench_T_Bytes block = nullptr;
  bench_T_Entries list = nullptr;
};

// Even n pings, odd n adds: n = 9 sends 9 and 18 and expects 27. Failure shows in the status, not
// as a returned value, so the sum counts only together with tev::Success.
int call_small(void* rock, unsigned long n) {
  auto* c = static_cast<Client*>(rock);
  benchStatus status{};
  if (n % 2 == 0) {
    c->target->ping(&status);
    return status.returnCode == tev::Success;
  }
  const auto a = static_cast<tev_Integer>(n);
  const tev_Integer sum = c->target->add(&status, a, 2 * a);
  return status.returnCode == tev::Success && sum == 3 * a;
}

int call_bytes(void* rock, unsigned long) {
  auto* c = static_cast<Client*>(rock);
  benchStatus status{};
  bench_T_Bytes back = c->target->echoBytes(&status, c->block);
  // The tests run from left to right: status, then null, then length, so the reply is not touched
  // unless the call succeeded, and memcmp stays within both arrays.
  const int same = status.returnCode == tev::Success && back &&
                   back->Length() == c->block->Length() &&
                   std::memcmp(back->Array(), c->block->Array(), back->Length()) == 0;
  // The function has no early return, so this line runs whatever the comparison found, and it must
  // come after it.
  bench_G::Free_Bytes(back);
  return same;
}

int call_entries(void* rock, unsigned long) {
  auto* c = static_cast<Client*>(rock);
  benchStatus status{};
  bench_T_Entries back = c->target->echoEntries(&status, c->list);
  int same = status.returnCode == tev::Success && back && back->Length() == c->list->Length();
  for (tev_Cardinal i = 0; same && i < back->Length(); ++i) {
    const bench_T_Entry &got = back->Array()[i], &sent = c->list->Array()[i];
    // Comparing r with == is exact: the values are multiples of 0.25, such as 0.75 for element 3,
    // which a double holds without rounding.
    same = got.a == sent.a && got.b == sent.b && got.r == sent.r && std::strcmp(got.s, sent.s) == 0;
  }
  bench_G::Free_Entries(back);
  return same;
}

// Runs proc(argument) on a thread of its own. Nothing joins it, and destroying a std::thread that
// is still joinable would terminate the program, hence the detach.
void start_thread(void (*proc)(void*), void* argument, tev_Error*) {
  std::thread(proc, argument).detach();
}

}  // namespace

int main(int argc, char** argv) {
  bench_args args{};
  if (!bench_parse(argc, argv, &args)) return 2;
  const char* threads = std::getenv("BENCH_THREADS");
  if (threads && std::strcmp(threads, "1") == 0 &&
      !tevServer::StartThreading(tev_InitializeOSThreading, start_thread))
    return 3;
  Client c;
  c.target = bench_T_Bench::TEVCreateFromSBH(args.address);
  if (!c.target) return 3;

  // SIZE is narrowed once, and the buffers, loops and sequence lengths all use the narrowed value,
  // so they agree with each other.
  const auto size = static_cast<tev_Cardinal>(args.size);
  auto* bytes = static_cast<tev_Byte*>(std::malloc(size + 1));
  for (tev_Cardinal i = 0; i < size; ++i) bytes[i] = bench_byte(i);
  c.block = _bench_T_Bytes_sequence::Create(size, bytes);
  auto* entries = static_cast<bench_T_Entry*>(std::calloc(size + 1, sizeof(bench_T_Entry)));
  for (tev_Cardinal i = 0; i < size; ++i) {
    entries[i].a = bench_entry_a(i);
    entries[i].b = bench_entry_b(i);
    entries[i].r = bench_entry_r(i);
    entries[i].s = static_cast<char*>(std::malloc(BENCH_NAME_LENGTH + 1));
    bench_entry_name(i, entries[i].s);
  }
  c.list = _bench_T_Entries_sequence::Create(size, entries);
  // The position of each function is its value in enum bench_workload; a new workload needs its
  // entry at the matching place.
  const bench_call calls[] = {call_small, call_bytes, call_entries};
  return bench_run(calls[args.workload], &c, args.seconds);
}
