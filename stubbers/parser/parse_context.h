// The seam between the parse driver and the grammar: the driver opens the file, pushes a
// ParseContext on its stack and calls parse_interfaces on it.
#pragma once

#include <cstdio>

#include "tevparser.h"

namespace tdf {

struct ParseContext {
  ItemList* interfaces = nullptr;  // of Interface: the parse result, built by the grammar
  Interface* current = nullptr;    // the interface being parsed
  std::FILE* file = nullptr;
  char* filename = nullptr;      // canonical path, used in every message
  long line = 1;                 // current line of file
  ParseContext* next = nullptr;  // the enclosing context
};

// Parses the interfaces of context.file into context.interfaces. Returns 0 when the input was
// accepted (possibly after errors it recovered from), 1 when error recovery gave up, 2 when the
// parser's stack overflowed. Number mode and union-case mode start off. Reads TDFDEBUG.
int parse_interfaces(ParseContext& context);

}  // namespace tdf
