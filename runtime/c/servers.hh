#pragma once

#include "tevchdrs.h"

namespace tevc {

// The runtime's own true server, made on first need with a listening port and a local port;
// ends the process when it cannot be made.
tev_Server default_server();

}  // namespace tevc
