// The thread package's entry points: switching the kernel to threads, and starting a thread.

#include <atomic>
#include <system_error>
#include <thread>

#include "platform_process.h"
#include "raise.hh"
#include "thread_support.hh"

namespace {

using tevk::threads::ThreadName;
using tevk::threads::tracing_threads;

struct Start {
  tev_ThreadProc proc;
  void* arg;
};

void run_function(Start* start) {
  {
    const ThreadName me(tracing_threads());
    TEV_TRACE(THREAD, "run_function(fn = %p, arg = %p, thr = %s) starting.\n",
              reinterpret_cast<void*>(start->proc), start->arg, me.text());
  }
  start->proc(start->arg);
  {
    const ThreadName me(tracing_threads());
    TEV_TRACE(THREAD, "run_function(fn = %p, arg = %p, thr = %s) finishing.\n",
              reinterpret_cast<void*>(start->proc), start->arg, me.text());
  }
  tev_full_free(start, __FILE__, __LINE__);
}

std::atomic<bool> threading_initialized = false;

}  // namespace

TEV_BEGIN_DECLS

TEV_EXPORT tev_boolean tev_InitializeOSThreading(tev_Error* err) {
  if (threading_initialized.load()) {
    tevk::clear(err);
    return true;
  }
  tev_SetWaitTech(&tevk::threads::wait_tech);
  tev_SetLockTech(&tevk::threads::lock_tech, err);
  if (TEV_ERRNOK(*err)) {
    tev_FreeErrp(err);
    return false;
  }
  tev_SetMainLoop(&tevk::threads::threaded_loop);
  threading_initialized.store(true);
  return true;
}

TEV_EXPORT tev_boolean tev_OSForkNewThread(tev_ThreadProc proc, void* arg, tev_Error* err) {
  auto* start = static_cast<Start*>(tev_full_MallocE(sizeof(Start), err, __FILE__, __LINE__));
  if (start == nullptr) return false;
  *start = {proc, arg};
  try {
    std::thread thread(run_function, start);
    TEV_TRACE(THREAD, "tev_OSForkNewThread(%p, %p) = %lx\n", reinterpret_cast<void*>(proc), arg,
              static_cast<unsigned long>(thread.native_handle()));
    thread.detach();
  } catch (const std::exception& e) {
    TEV_TRACE(THREAD, "OS-fork(%p, %p) returns error code %d\n", reinterpret_cast<void*>(proc), arg,
              tevk::threads::host_code_of(e));
    tev_full_free(start, __FILE__, __LINE__);
    return tevk::raise(err, tevk::internal::thread_start_failed);
  }
  tevk::clear(err);
  return true;
}

TEV_EXPORT int _tev_ReportLastError(const char* file, int line) {
  const int code = plat::last_error();
  TEV_TRACE(THREAD, "GetLastError() = 0x%x in %s, line %d\n", static_cast<unsigned>(code), file,
            line);
  return code;
}

TEV_END_DECLS
