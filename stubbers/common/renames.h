#pragma once

#include <functional>
#include <string>

namespace stubs {

// What a renames-file entry renames; the order is the one in which a line's first word is tried.
enum class SynonymKind { method = 0, type = 1, exception = 2, constant = 3, interface = 4 };

// Called with the text of one bad line's warning (the generator decides how it is shown).
using WarningSink = std::function<void(const std::string& message)>;

// Reads the renames file at path, replacing any entries read before. A line is
// "<kind word> <key> <new name>"; empty lines and lines beginning with "#" are skipped, and a line
// that names no kind or has no key is reported through warn with bad_line_format (which receives
// the file name and the line's first word) and ignored. False when the file cannot be opened.
bool read_renames(const char* path, const char* bad_line_format, const WarningSink& warn);

// The new name of the first entry of kind whose key is the qualified name built from the parts:
// "I" for an interface, "I.T.M" for a method, "I.N" otherwise. NULL when there is none.
const char* lookup_synonym(SynonymKind kind, const char* interface, const char* name,
                           const char* method);

}  // namespace stubs
