#pragma once

// The parts of string binding handles, kernel-internal.

#include <string_view>

#include "minor_codes.hh"
#include "owned.hh"
#include "tevkern_objects.h"
#include "tevkern_transports.h"

namespace tevk {

// "%xx" escapes decoded; inv_objref with the part's minor code for a broken escape.
OwnedString decode_escapes(std::string_view text, MinorCode minor, tev_Error* err);

// Each part escapes only what would be misread: "%" everywhere, "/" in a sid, ";" in an ih.
// A type id escapes every byte but letters, digits and "$.+-_".
OwnedString escape_sid(std::string_view sid, tev_Error* err);
OwnedString escape_ih(std::string_view ih, tev_Error* err);
OwnedString escape_type_id(std::string_view id, tev_Error* err);

// The parser of the "tev" scheme.
tev_boolean parse_tev_sbh(const char* sbh, char** ih, char** sid, char** mstid, char** cinfo,
                          tev_cardinal* cinfo_length, tev_Error* err);

}  // namespace tevk

extern "C" {

// Splits contact info "<pinfo>@<tinfo>[=<tinfo>...]" (ending at its first ';' or after length
// bytes) into a new pinfo string and a new tinfo vector; a NULL out-pointer skips that part.
tev_boolean _tev_ParseCinfo(const char* cinfo, tev_cardinal length, char** pinfo,
                            tev_TransportInfo* tinfo, tev_Error* err);
}
