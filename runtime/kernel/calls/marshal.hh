#pragma once

#include "tevkern_marshal.h"

namespace tevk {

// Every message read starts with no constructed value open: whoever begins reading a message on
// a connection (the request and reply paths) calls this, so that values abandoned by an error
// do not count against the next message.
void reset_input_depth(tev_Connection connection);

}  // namespace tevk
