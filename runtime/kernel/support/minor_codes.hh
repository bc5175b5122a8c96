/*
 * Gives each failure a compile-time pair of error type and number, grouped in one namespace per
 * error type. A raise site passes the pair whole, and raise copies the type into the error record
 * and the number into its minor member. After that the name is gone: whoever handles the error
 * sees only type and number, so two names with the same pair cannot be told apart. Several
 * namespaces are opened twice, first for one group of codes and again further down, and both
 * blocks share one set of names.
 */
#pragma once

// The minor codes that kernel raise sites use, by name. A code carries its error type, so that
// `raise(err, inv_objref::closed_server)` says everything about the failure.

#include "tevkern_errors.h"

namespace tevk {

// Taking the pair as one struct lets raise choose its overload by argument: a MinorCode sets the
// minor code too, while a bare tev_ErrorType leaves the members alone. The constants below are
// initialised by position, so type has to stay ahead of minor.
struct MinorCode {
  tev_ErrorType type;
  tev_cardinal minor;
};

namespace bad_param {
// The compiler does not check that a constant's type agrees with the namespace around it; a new
// entry has to repeat the right tev_ErrorType itself.
inline constexpr MinorCode nil_lock{tev_ErrorType_bad_param, 0};
inline constexpr MinorCode late_lock_tech{tev_ErrorType_bad_param, 3};
inline constexpr MinorCode bad_thread_argument{tev_ErrorType_bad_param, 17};
inline constexpr MinorCode interrupt_with_threads{tev_ErrorType_bad_param, 21};
// This number comes from tevkern_errors.h rather than being written here, so it follows that
// header if the value changes.
inline constexpr MinorCode some_raise{tev_ErrorType_bad_param, tev_bpm_some_raise};
}  // namespace bad_param

namespace internal {
inline constexpr MinorCode lock_misused{tev_ErrorType_internal, 0};
inline constexpr MinorCode lock_failed{tev_ErrorType_internal, 2};
// Raised by the socket reads and writes for an error that is neither a retry case nor a lost
// connection; the system's own error number goes only to the trace.
inline constexpr MinorCode impossible_socket_error{tev_ErrorType_internal, 3};
inline constexpr MinorCode no_host_name{tev_ErrorType_internal, 21};
inline constexpr MinorCode no_host_address{tev_ErrorType_internal, 22};
inline constexpr MinorCode thread_start_failed{tev_ErrorType_internal, 27};
// A failed consistency check; tev_CORBAizeSystemErr turns it into a number of its source position.
inline constexpr MinorCode check_failed{tev_ErrorType_internal, 29};
}  // namespace internal

namespace comm_failure {
// Raised by sock_write when the connection is lost, out of buffers or shut down. A receive that
// meets a lost connection does not raise it but sets report->eof and clears err.
inline constexpr MinorCode connection_broken{tev_ErrorType_comm_failure, 8};
}  // namespace comm_failure

namespace no_memory {
// raise_no_memory puts the requested size in this same minor field, so a no_memory number can be a
// byte count as well as one of the codes named here.
inline constexpr MinorCode lock_creation{tev_ErrorType_no_memory, 0};
}  // namespace no_memory

// Objects, calls, transports and protocols.
namespace bad_param {
inline constexpr MinorCode call_not_through_kernel{tev_ErrorType_bad_param, 1};
inline constexpr MinorCode asynchronous_unreliable{tev_ErrorType_bad_param, 2};
// Shares number 0 with nil_lock above, so a handler that gets bad_param with 0 cannot tell the two
// apart.
inline constexpr MinorCode no_connection_or_limit{tev_ErrorType_bad_param, 0};
inline constexpr MinorCode over_limit{tev_ErrorType_bad_param, 15};
inline constexpr MinorCode no_such_protocol{tev_ErrorType_bad_param, 6};
inline constexpr MinorCode no_binding_handle{tev_ErrorType_bad_param, 4};
inline constexpr MinorCode defaulted_host{tev_ErrorType_bad_param, 12};
inline constexpr MinorCode buffer_too_short{tev_ErrorType_bad_param, 19};
inline constexpr MinorCode closed_port{tev_ErrorType_bad_param, 18};
inline constexpr MinorCode embedded_nul{tev_ErrorType_bad_param, 20};
inline constexpr MinorCode identity_type_registered{tev_ErrorType_bad_param, 24};
}  // namespace bad_param

namespace internal {
inline constexpr MinorCode no_transport{tev_ErrorType_internal, 1};
// The same pair as lock_failed in the first internal block.
inline constexpr MinorCode protocol_bad_param{tev_ErrorType_internal, 2};
inline constexpr MinorCode small_io_too_large{tev_ErrorType_internal, 4};
inline constexpr MinorCode peer_info_too_long{tev_ErrorType_internal, 5};
inline constexpr MinorCode no_types{tev_ErrorType_internal, 6};
inline constexpr MinorCode no_message{tev_ErrorType_internal, 11};
inline constexpr MinorCode message_in_progress{tev_ErrorType_internal, 12};
inline constexpr MinorCode not_in_message{tev_ErrorType_internal, 13};
inline constexpr MinorCode unread_bytes_dropped{tev_ErrorType_internal, 14};
inline constexpr MinorCode no_output_room{tev_ErrorType_internal, 15};
inline constexpr MinorCode bytes_left_in_place{tev_ErrorType_internal, 16};
inline constexpr MinorCode not_boundaried{tev_ErrorType_internal, 17};
inline constexpr MinorCode no_retransmission{tev_ErrorType_internal, 18};
inline constexpr MinorCode not_writable{tev_ErrorType_internal, 23};
inline constexpr MinorCode type_redefined{tev_ErrorType_internal, 24};
inline constexpr MinorCode undefined_method{tev_ErrorType_internal, 25};
inline constexpr MinorCode read_only_message{tev_ErrorType_internal, 28};
}  // namespace internal

namespace imp_limit {
inline constexpr MinorCode message_too_long{tev_ErrorType_imp_limit, 0};
inline constexpr MinorCode identity_types_full{tev_ErrorType_imp_limit, 4};
}  // namespace imp_limit

namespace no_memory {
// Also what raise_no_memory reports for a failed request of 8 bytes.
inline constexpr MinorCode handler_record{tev_ErrorType_no_memory, 8};
inline constexpr MinorCode passport{tev_ErrorType_no_memory, 12};
}  // namespace no_memory

namespace no_implement {
inline constexpr MinorCode no_program_number{tev_ErrorType_no_implement, 1};
}  // namespace no_implement

namespace no_resources {
inline constexpr MinorCode no_descriptors{tev_ErrorType_no_resources, 0};
inline constexpr MinorCode no_buffers{tev_ErrorType_no_resources, 2};
inline constexpr MinorCode over_budget{tev_ErrorType_no_resources, 3};
inline constexpr MinorCode no_input_source{tev_ErrorType_no_resources, 4};
}  // namespace no_resources

namespace inv_objref {
inline constexpr MinorCode bad_cinfo{tev_ErrorType_inv_objref, 1};
inline constexpr MinorCode bad_tinfo_element{tev_ErrorType_inv_objref, 5};
inline constexpr MinorCode unknown_transport{tev_ErrorType_inv_objref, 6};
// This name and the next two are the same pair, inv_objref with 7; they differ only for the reader
// of the raise site.
inline constexpr MinorCode transport_failed{tev_ErrorType_inv_objref, 7};
inline constexpr MinorCode no_local_port{tev_ErrorType_inv_objref, 7};
inline constexpr MinorCode malformed_tinfo{tev_ErrorType_inv_objref, 7};
inline constexpr MinorCode bad_sid{tev_ErrorType_inv_objref, 8};
// Shares number 9 with unresolvable, so changing one alone would split what handlers now receive
// as one error.
inline constexpr MinorCode bad_ih{tev_ErrorType_inv_objref, 9};
inline constexpr MinorCode unresolvable{tev_ErrorType_inv_objref, 9};
inline constexpr MinorCode bad_mstid{tev_ErrorType_inv_objref, 10};
inline constexpr MinorCode bad_scheme{tev_ErrorType_inv_objref, 12};
inline constexpr MinorCode closed_server{tev_ErrorType_inv_objref, 15};
inline constexpr MinorCode no_such_instance{tev_ErrorType_inv_objref, 16};
inline constexpr MinorCode wrong_type{tev_ErrorType_inv_objref, 17};
}  // namespace inv_objref

namespace comm_failure {
inline constexpr MinorCode no_message_begun{tev_ErrorType_comm_failure, 0};
inline constexpr MinorCode bad_address{tev_ErrorType_comm_failure, 1};
inline constexpr MinorCode connection_refused{tev_ErrorType_comm_failure, 2};
inline constexpr MinorCode connect_timed_out{tev_ErrorType_comm_failure, 3};
inline constexpr MinorCode connect_failed{tev_ErrorType_comm_failure, 5};
inline constexpr MinorCode end_of_stream{tev_ErrorType_comm_failure, 6};
// Equal to connection_broken, so comm_failure with 8 can come from input as well as from output.
inline constexpr MinorCode input_failed{tev_ErrorType_comm_failure, 8};
inline constexpr MinorCode no_answer_coming{tev_ErrorType_comm_failure, 7};
inline constexpr MinorCode output_abandoned{tev_ErrorType_comm_failure, 9};
}  // namespace comm_failure

namespace marshal {
inline constexpr MinorCode end_of_message{tev_ErrorType_marshal, 0};
inline constexpr MinorCode wrong_server{tev_ErrorType_marshal, 1};
inline constexpr MinorCode wrong_fixed_length{tev_ErrorType_marshal, 2};
// bad_param has an over_limit too, with another type and number; the namespace written at the
// raise site decides which error goes out.
inline constexpr MinorCode over_limit{tev_ErrorType_marshal, 3};
inline constexpr MinorCode bad_utf8{tev_ErrorType_marshal, 10};
inline constexpr MinorCode nested_too_deeply{tev_ErrorType_marshal, 11};
}  // namespace marshal

}  // namespace tevk
