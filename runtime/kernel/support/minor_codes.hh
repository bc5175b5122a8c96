#pragma once

// The minor codes that kernel raise sites use, by name. A code carries its error type, so that
// `raise(err, inv_objref::closed_server)` says everything about the failure.

#include "tevkern_errors.h"

namespace tevk {

struct MinorCode {
  tev_ErrorType type;
  tev_cardinal minor;
};

namespace bad_param {
inline constexpr MinorCode nil_lock{tev_ErrorType_bad_param, 0};
inline constexpr MinorCode late_lock_tech{tev_ErrorType_bad_param, 3};
inline constexpr MinorCode bad_thread_argument{tev_ErrorType_bad_param, 17};
inline constexpr MinorCode interrupt_with_threads{tev_ErrorType_bad_param, 21};
inline constexpr MinorCode some_raise{tev_ErrorType_bad_param, tev_bpm_some_raise};
}  // namespace bad_param

namespace internal {
inline constexpr MinorCode lock_misused{tev_ErrorType_internal, 0};
inline constexpr MinorCode lock_failed{tev_ErrorType_internal, 2};
inline constexpr MinorCode impossible_socket_error{tev_ErrorType_internal, 3};
inline constexpr MinorCode no_host_name{tev_ErrorType_internal, 21};
inline constexpr MinorCode no_host_address{tev_ErrorType_internal, 22};
inline constexpr MinorCode thread_start_failed{tev_ErrorType_internal, 27};
// A failed consistency check; tev_CORBAizeSystemErr turns it into a number of its source position.
inline constexpr MinorCode check_failed{tev_ErrorType_internal, 29};
}  // namespace internal

namespace comm_failure {
inline constexpr MinorCode connection_broken{tev_ErrorType_comm_failure, 8};
}  // namespace comm_failure

namespace no_memory {
inline constexpr MinorCode lock_creation{tev_ErrorType_no_memory, 0};
}  // namespace no_memory

}  // namespace tevk
