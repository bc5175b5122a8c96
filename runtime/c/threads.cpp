// The runtime's mode, and running it.

#include "threads.hh"

#include <chrono>
#include <thread>

namespace {

bool started = false;
bool is_threaded = false;
TEV_C_ForkProc fork_procedure = nullptr;
}  // namespace

namespace tevc {

bool threaded() {
  return is_threaded;
}
void mark_started() {
  started = true;
}

void fork_thread(tev_ThreadProc proc, void* arg) {
  fork_procedure(proc, arg);
}

// Without threads the kernel's main loop watches outgoing connections itself.
void watch_outgoing_connection(tev_Connection /*connection*/) {}

}  // namespace tevc

extern "C" {

TEV_EXPORT void TEV_C_Run(void) {
  started = true;
  if (is_threaded) {
    for (;;) std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  int stop = 0;
  tev_RunMainLoop(&stop);
}

TEV_EXPORT void TEV_C_Stoppable_Run(int* stop) {
  started = true;
  tev_RunMainLoop(stop);
}

}  // extern "C"
