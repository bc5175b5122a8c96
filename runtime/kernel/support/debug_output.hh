#pragma once

// Where diagnostic text goes, shared by the debug mask (debug_level.cpp) and the output
// functions (debug_output.cpp).

namespace tevk {

// Prints the version and configuration banner.
void print_banner();

// Makes standard error the message handler, unless a handler or a file was chosen before or
// standard error was already taken as the console. Answers nothing; safe to call again.
void take_console_unless_chosen();

}  // namespace tevk
