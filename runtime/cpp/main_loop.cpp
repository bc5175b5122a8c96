// The bridge from the kernel's main-loop record to a tevMainLoop of the application's own.

#include <atomic>

#include "runtime_state.hh"

namespace {

std::atomic<tevMainLoop*> installed{nullptr};

tevMainLoop& loop() {
  return *installed.load();
}

tev_MainLoop bridge = {
    [](int* stop) { loop().Run(stop); },
    [](int* stop) { loop().Exit(stop); },
    [](int fd, tev_IOHandler handler, void* rock) -> tev_boolean {
      return loop().RegisterInputHandler(fd, handler, rock) ? tev_TRUE : tev_FALSE;
    },
    [](int fd) -> tev_boolean { return loop().UnregisterInputHandler(fd) ? tev_TRUE : tev_FALSE; },
    [](int fd, tev_IOHandler handler, void* rock) -> tev_boolean {
      return loop().RegisterOutputHandler(fd, handler, rock) ? tev_TRUE : tev_FALSE;
    },
    [](int fd) -> tev_boolean { return loop().UnregisterOutputHandler(fd) ? tev_TRUE : tev_FALSE; },
    []() { return loop().CreateAlarm(); },
    [](tev_Alarm alarm, tev_FineTime due, tev_AlarmProc proc, void* rock) {
      loop().SetAlarm(alarm, due, proc, rock);
    },
    [](tev_Alarm alarm) { loop().UnsetAlarm(alarm); },
};

}  // namespace

void tevServer::tevSetMainLoop(tevMainLoop* main_loop) {
  _tev_Assert(main_loop != nullptr, "tevServer::tevSetMainLoop given NIL loop");
  installed.store(main_loop);
  tev_SetMainLoop(&bridge);
}
