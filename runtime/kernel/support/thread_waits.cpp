// The thread package's wait technology: the calling thread blocks until the descriptor is
// ready, the due time passes, or the descriptor is closed. Also a wait for the end of a stream
// that ignores the bytes arriving on it.

#include <climits>

#include "assert_format.hh"
#include "platform_poll.h"
#include "platform_process.h"
#include "raise.hh"
#include "thread_support.hh"

namespace tevk::threads {
namespace {

enum class Awaited { input, output, end };

void blocking_wait(Awaited awaited, int fd, int* sure, tev_FineTime* due, tev_Error* err) {
  const ThreadName me(tracing_locks());
  const bool for_write = awaited == Awaited::output;
  const char* const op = for_write                   ? "tevkt_WT_write_wait"
                         : awaited == Awaited::input ? "tevkt_WT_read_wait"
                                                     : "tevkt_WT_end_wait";
  TEV_TRACE(LOCK, "%s(%d, thr=%s) entered.\n", op, fd, me.text());
  const int ms = due != nullptr ? milliseconds_until(*due) : -1;
  const plat::WaitOutcome got = awaited == Awaited::end ? plat::wait_socket_end(fd, ms)
                                                        : plat::wait_socket(fd, for_write, ms);
  switch (got.result) {
    case plat::WaitResult::ready:
      *sure = 1;
      TEV_TRACE(LOCK, "%s(%d, thr=%s) got %s=%s && exn=%s.\n", op, fd, me.text(),
                for_write ? "output" : "input", got.in_direction ? "T" : "F",
                got.exception ? "T" : "F");
      return tevk::clear(err);
    case plat::WaitResult::timed_out:
      *sure = 0;
      TEV_TRACE(LOCK, "%s(%d, thr=%s) timed out.\n", op, fd, me.text());
      return tevk::clear(err);
    case plat::WaitResult::interrupted: {
      *sure = 0;
      TEV_TRACE(LOCK, "%s(%d, thr=%s) interrupted.\n", op, fd, me.text());
      tev_ErrorMembers none{};
      none.interrupted.set = 0;
      return (void)tevk::raise(err, tev_ErrorType_interrupted, none);
    }
    case plat::WaitResult::closed:
      // The reader or writer finds the end of the stream.
      *sure = 1;
      TEV_TRACE(LOCK, "%s(%d, thr=%s) assuming FD closed.\n", op, fd, me.text());
      return tevk::clear(err);
    case plat::WaitResult::failed:
      break;
  }
  if (for_write) {
    tevk::assert_formatted(false, __FILE__, __LINE__,
                           "tevkt_WT_write_wait(%d):select failed, errno=%d=%s", fd, got.code,
                           plat::error_text(got.code));
  } else {
    tevk::assert_formatted(false, __FILE__, __LINE__,
                           "tevkt_WT_read_wait(%d) got select failure, errno=%d=%s", fd, got.code,
                           plat::error_text(got.code));
  }
}

void tevkt_WT_read_wait(int fd, int* sure, tev_FineTime* due, tev_Error* err) {
  blocking_wait(Awaited::input, fd, sure, due, err);
}

void tevkt_WT_write_wait(int fd, int* sure, tev_FineTime* due, tev_Error* err) {
  blocking_wait(Awaited::output, fd, sure, due, err);
}

}  // namespace

// Milliseconds from now until an absolute due time; 0 when it has passed.
int milliseconds_until(const tev_FineTime& due) {
  const tev_FineTime now = tev_FineTime_Now();
  if (tev_FineTime_Cmp(due, now) <= 0) return 0;
  const tev_FineTime left = tev_FineTime_Sub(due, now);
  const long long ms =
      static_cast<long long>(left.seconds) * 1000 + tev_rescale(left.ticks, tev_FineTimeRate, 1000);
  return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}

tev_WaitTech_s wait_tech = {tevkt_WT_read_wait, tevkt_WT_write_wait};

void wait_for_end(int fd, int* sure, tev_FineTime* due, tev_Error* err) {
  blocking_wait(Awaited::end, fd, sure, due, err);
}

}  // namespace tevk::threads
