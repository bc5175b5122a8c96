#pragma once

// The protocols that the registry holds from the start, in registry order.

#include <span>

#include "tevkern_protocols.h"

namespace tevk {

struct BuiltinProtocol {
  const char* name;
  tev_ProtocolGetter getter;
};

std::span<const BuiltinProtocol> builtin_protocols();

}  // namespace tevk
