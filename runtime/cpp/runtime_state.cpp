#include "runtime_state.hh"

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace tevcxx {
namespace {

enum : int { not_started = 0, started_single = 1, started_threaded = 2 };

std::atomic<int> run_state{not_started};
std::atomic<tevForkProc> fork_proc{nullptr};
std::atomic<tevForkProcWithError> fork3_proc{nullptr};
// The last value handed out; the garbage-collection callback object owns "1".
std::atomic<unsigned long> handle_counter{1};

char local_transport[] = "inmem_";
char* local_tinfo[] = {local_transport, nullptr};

// The fork of a runtime that follows the kernel's threads.
void kernel_fork(void (*proc)(void*), void* argument) {
  tev_Error err = TEV_INIT_NO_ERR;
  tev_OSForkNewThread(proc, argument, &err);
  TEV_MUST_BE_SUCCESS(err);
}

}  // namespace

void mark_started() {
  // The kernel already has threads when another runtime of this process switched it: serving
  // from its main loop would then be refused, so this runtime takes threads too.
  if (run_state.load() == not_started && tev_CanCondition()) tevServer::SetFork(kernel_fork);
  int expected = not_started;
  run_state.compare_exchange_strong(expected, started_single);
}

bool start_threaded(tevForkProc fork) {
  // The fork procedure is in place before any thread can see the threaded state.
  int expected = not_started;
  tevForkProc none = nullptr;
  if (!fork_proc.compare_exchange_strong(none, fork)) return false;
  if (run_state.compare_exchange_strong(expected, started_threaded)) return true;
  fork_proc.store(nullptr);
  return false;
}

bool threaded() {
  return run_state.load() == started_threaded;
}

void fork_thread(void (*proc)(void*), void* argument) {
  tevForkProc fork = fork_proc.load();
  _tev_Assert(fork != nullptr, "tevsrvr: thread started without a fork procedure");
  fork(proc, argument);
}

void keep_fork_with_error(tevForkProcWithError fork3) {
  fork3_proc.store(fork3);
}

tevForkProcWithError fork_with_error() {
  return fork3_proc.load();
}

char* next_instance_handle() {
  char text[24];
  std::snprintf(text, sizeof text, "%lu", handle_counter.fetch_add(1) + 1);
  size_t length = std::char_traits<char>::length(text) + 1;
  char* copy = static_cast<char*>(std::malloc(length));
  if (copy) std::char_traits<char>::copy(copy, text, length);
  return copy;
}

tev_TransportInfo local_transport_info() {
  return local_tinfo;
}

bool is_local_transport_info(tev_TransportInfo tinfo) {
  // The kernel makes a server's local port of any one-element "inmem" or "inmem_..." vector.
  if (!tinfo || !tinfo[0] || tinfo[1]) return false;
  const char* name = tinfo[0];
  const char prefix[] = "inmem";
  for (size_t i = 0; i + 1 < sizeof prefix; ++i) {
    if (std::tolower(static_cast<unsigned char>(name[i])) != prefix[i]) return false;
  }
  return name[5] == '\0' || name[5] == '_';
}

}  // namespace tevcxx
