// How the members of class tev report: the first failure of a call stays in its err, and
// every later operation on that call is skipped.
#pragma once

#include "tev.hh"

namespace tevcxx {

// Reports the call's new failure with the position of the operation that met it. Out of line,
// so that an operation that succeeds holds on to nothing but its call while the kernel works.
[[gnu::cold, gnu::noinline]] void report_failure(tevCall call, const char* file, int line);

// Runs op (tev_Error *) on the call's error unless an earlier operation failed, and reports a
// new failure with the caller's position. True when the call is still without error.
template <typename Op>
bool on_call(tevCall call, const char* file, int line, Op op) {
  if (TEV_ERRNOK(call->err)) return false;
  op(&call->err);
  // The report is made only on failure: values of a long sequence pass here by the thousand.
  if (!TEV_ERRNOK(call->err)) return true;
  report_failure(call, file, line);
  return false;
}

// For the operations that must run whatever happened before (ending a call or a reply): the
// kernel reports into an error of its own, which becomes the call's when it has none yet.
template <typename Op>
bool always_on_call(tevCall call, const char* file, int line, Op op) {
  tev_Error err = TEV_INIT_NO_ERR;
  op(&err);
  tev::FullPreferSuccess(&err, file, line);
  if (!TEV_ERRNOK(err)) return true;
  if (TEV_ERRNOK(call->err)) {
    tev_FreeErrp(&err);
  } else {
    call->err = err;
  }
  return false;
}

}  // namespace tevcxx

#define TEV_ON_CALL(call, op) tevcxx::on_call((call), __FILE__, __LINE__, (op))
#define TEV_ALWAYS_ON_CALL(call, op) tevcxx::always_on_call((call), __FILE__, __LINE__, (op))
