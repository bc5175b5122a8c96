/*
 * Pairs an error type with a minor number as compile-time constants that the IIOP code hands to
 * raise(). Minors are distinct only within their type: 1 occurs under marshal, inv_objref and
 * internal, so a minor means nothing alone.
 */
#pragma once

// The minor codes that IIOP raises, named by error type and reason.

#include "minor_codes.hh"

namespace tevk::iiop {

inline constexpr MinorCode marshal_foreign_key{tev_ErrorType_marshal, 1};
// read_ior_body raises this before allocating the profile table: a count of 3 needs at least 24
// octets, so it is refused with 20 left.
inline constexpr MinorCode marshal_past_message_end{tev_ErrorType_marshal, 4};
inline constexpr MinorCode marshal_bad_string_count{tev_ErrorType_marshal, 5};
inline constexpr MinorCode marshal_not_a_request{tev_ErrorType_marshal, 9};
inline constexpr MinorCode bad_param_no_foreign_sid{tev_ErrorType_bad_param, 0};
inline constexpr MinorCode bad_param_no_target{tev_ErrorType_bad_param, 8};
inline constexpr MinorCode bad_param_bad_discriminant_size{tev_ErrorType_bad_param, 16};
inline constexpr MinorCode bad_param_nil_text_or_type{tev_ErrorType_bad_param, 17};
inline constexpr MinorCode imp_limit_over_max_string_size{tev_ErrorType_imp_limit, 3};
inline constexpr MinorCode inv_objref_not_tev_url{tev_ErrorType_inv_objref, 0};
inline constexpr MinorCode inv_objref_no_cinfo{tev_ErrorType_inv_objref, 1};
// Not always final: for an object of ours with "iiop_1_2_1", build_ior clears it and leaves out
// the IIOP profile.
inline constexpr MinorCode inv_objref_not_iiop_pinfo{tev_ErrorType_inv_objref, 4};
inline constexpr MinorCode inv_objref_no_tcp_element{tev_ErrorType_inv_objref, 5};
inline constexpr MinorCode inv_objref_no_server_for_ior{tev_ErrorType_inv_objref, 8};
inline constexpr MinorCode inv_objref_no_object_for_ior{tev_ErrorType_inv_objref, 9};
inline constexpr MinorCode inv_objref_nil_not_optional{tev_ErrorType_inv_objref, 11};
inline constexpr MinorCode inv_objref_bad_ior{tev_ErrorType_inv_objref, 14};
inline constexpr MinorCode inv_objref_unknown_instance{tev_ErrorType_inv_objref, 16};
inline constexpr MinorCode inv_objref_wrong_type{tev_ErrorType_inv_objref, 17};
// Also the fallback when begin_reply fails with no error set, since its trace reads the error's
// type.
inline constexpr MinorCode internal_nothing_to_write{tev_ErrorType_internal, 1};
inline constexpr MinorCode internal_is_a_refused{tev_ErrorType_internal, 6};
inline constexpr MinorCode comm_failure_bad_header{tev_ErrorType_comm_failure, 7};

}  // namespace tevk::iiop
