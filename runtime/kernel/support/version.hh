#pragma once

namespace tevk {

// The kernel's version, as the banner and the failure texts print it.
inline constexpr char version_text[] = "2.0alpha8";

}  // namespace tevk
