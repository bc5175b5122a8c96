#pragma once

// The transports that the registry holds from the start, in registry order.

#include <span>

#include "tevkern_transports.h"

namespace tevk {

struct BuiltinTransport {
  const char* name;
  tev_TransportCreatorMaker maker;
};

std::span<const BuiltinTransport> builtin_transports();

}  // namespace tevk
