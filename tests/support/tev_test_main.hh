#pragma once

namespace tevtest {

// The exit statuses that tev_test_main gives the failure actions. Consistency checks abort.
inline constexpr int memory_failure_status = 97;
inline constexpr int assertion_failure_status = 98;

}  // namespace tevtest
