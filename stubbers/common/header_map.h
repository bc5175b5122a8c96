#pragma once

namespace stubs {

// Names the header-map file; translations read it on first use. NULL (the default): no map.
void set_header_map_file(const char* path);

// The header base name to include for an interface: the first map entry for interface_name, or
// the name itself. A map that cannot be read or has a line of fewer than two words is ignored as a
// whole, with one message on standard error.
const char* translate_header_name(const char* interface_name);

}  // namespace stubs
