// The exported main-loop operations, forwarded to the installed loop's table.

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "mainloop.hh"
#include "raise.hh"
#include "tevkern.h"
#include "trace.hh"

namespace {

tev_MainLoop* current = &tevk::default_main_loop;
bool installed = false;
// Threads call the operations concurrently once the thread package is installed.
std::atomic<bool> used = false;

tev_MainLoop& use() {
  // Read first: threads setting alarms would otherwise all write the flag's cache line.
  if (!used.load(std::memory_order_relaxed)) used.store(true, std::memory_order_relaxed);
  return *current;
}

// A table without run and exit slots has its alarms served by threads of their own; a run of
// it only parks the calling thread until its stop cell is set.
struct Parking {
  std::mutex mutex;
  std::condition_variable wakeup;
};

Parking& parking() {
  static Parking* instance = new Parking;  // alarm threads may still unpark during exit
  return *instance;
}

void park_until_stopped(int* stop) {
  Parking& p = parking();
  std::unique_lock lock(p.mutex);
  *stop = 0;
  p.wakeup.wait(lock, [stop] { return *stop != 0; });
}

void unpark(int* stop) {
  Parking& p = parking();
  std::lock_guard lock(p.mutex);
  *stop = 1;
  p.wakeup.notify_all();
}

}  // namespace

bool tevk::default_loop_in_use() {
  return current == &tevk::default_main_loop;
}

extern "C" {

TEV_EXPORT tev_Alarm _tev_gcoAlarm = tevk::static_kernel_alarm(0);
TEV_EXPORT tev_Alarm _tev_gccAlarm = tevk::static_kernel_alarm(1);
TEV_EXPORT tev_Alarm _tev_ioAlarm = tevk::static_kernel_alarm(2);
TEV_EXPORT tev_Alarm _tev_callAlarm = tevk::static_kernel_alarm(3);
TEV_EXPORT tev_Alarm _tev_udpAlarm = tevk::static_kernel_alarm(4);

TEV_EXPORT void tev_SetMainLoop(tev_MainLoop* ml) {
  _tev_AutoSetDebugLevel();
  _tev_Assert(ml != nullptr, "setting NIL MainLoop");
  _tev_Assert(!installed && !used.load(std::memory_order_relaxed), "MainLoop already set");
  installed = true;
  current = ml;
  tev_Alarm* const cells[] = {&_tev_gcoAlarm, &_tev_gccAlarm, &_tev_ioAlarm, &_tev_callAlarm,
                              &_tev_udpAlarm};
  for (tev_Alarm* cell : cells) *cell = ml->ml_create_alarm();
}

TEV_EXPORT tev_boolean tev_RegisterInputSource(int fd, tev_IOHandler handler, void* rock) {
  _tev_AutoSetDebugLevel();
  TEV_TRACE(MAINLOOP, "RegisterInputSource(%d, %p, %p)\n", fd, reinterpret_cast<void*>(handler),
            rock);
  tev_MainLoop& ml = use();
  _tev_Assert(ml.ml_register_input != nullptr, "RegisterInputSource in threaded runtime");
  return ml.ml_register_input(fd, handler, rock);
}

TEV_EXPORT tev_boolean tev_RegisterOutputSource(int fd, tev_IOHandler handler, void* rock) {
  _tev_AutoSetDebugLevel();
  TEV_TRACE(MAINLOOP, "RegisterOutputSource(%d, %p, %p)\n", fd, reinterpret_cast<void*>(handler),
            rock);
  tev_MainLoop& ml = use();
  _tev_Assert(ml.ml_register_output != nullptr, "RegisterOutputSource in threaded runtime");
  return ml.ml_register_output(fd, handler, rock);
}

TEV_EXPORT tev_boolean tev_UnregisterInputSource(int fd) {
  TEV_TRACE(MAINLOOP, "UnregisterInputSource(%d)\n", fd);
  tev_MainLoop& ml = use();
  return ml.ml_unregister_input != nullptr ? ml.ml_unregister_input(fd) : false;
}

TEV_EXPORT tev_boolean tev_UnregisterOutputSource(int fd) {
  TEV_TRACE(MAINLOOP, "UnregisterOutputSource(%d)\n", fd);
  tev_MainLoop& ml = use();
  return ml.ml_unregister_output != nullptr ? ml.ml_unregister_output(fd) : false;
}

TEV_EXPORT tev_Alarm tev_CreateAlarm(void) {
  return use().ml_create_alarm();
}

TEV_EXPORT void tev_SetAlarm(tev_Alarm alarm, tev_FineTime due, tev_AlarmProc proc, void* rock) {
  use().ml_set_alarm(alarm, due, proc, rock);
}

TEV_EXPORT void tev_UnsetAlarm(tev_Alarm alarm) {
  use().ml_unset_alarm(alarm);
}

TEV_EXPORT void tev_RunMainLoop(int* stop) {
  TEV_TRACE(MAINLOOP, "RunMainLoop(%p): start\n", static_cast<void*>(stop));
  tev_MainLoop& ml = use();
  if (ml.ml_run != nullptr) {
    ml.ml_run(stop);
  } else {
    park_until_stopped(stop);
  }
  TEV_TRACE(MAINLOOP, "RunMainLoop(%p): finish\n", static_cast<void*>(stop));
}

TEV_EXPORT void tev_ExitMainLoop(int* stop) {
  TEV_TRACE(MAINLOOP, "ExitMainLoop(%p)\n", static_cast<void*>(stop));
  tev_MainLoop& ml = use();
  if (ml.ml_exit != nullptr) {
    ml.ml_exit(stop);
  } else {
    unpark(stop);
  }
}

TEV_EXPORT tev_boolean tev_AddRegisterersToDefault(tev_ForeignRegister reg_input,
                                                   tev_ForeignUnregister unreg_input,
                                                   tev_ForeignRegister reg_output,
                                                   tev_ForeignUnregister unreg_output,
                                                   tev_ForeignSetAlarm set_alarm,
                                                   tev_ForeignCancelAlarm cancel_alarm) {
  return tevk::add_foreign_registerers(reg_input, unreg_input, reg_output, unreg_output, set_alarm,
                                       cancel_alarm);
}

}  // extern "C"
