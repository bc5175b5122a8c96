/* Gives the console window's standard-I/O functions their standard names, for a window program
 * that wants printf, puts, gets and the rest to reach its window. Include it after every system
 * header; C++ code that names std::printf and the like must call the ttyview_ names instead. */
#ifndef TTYVIEW_STDIO_H
#define TTYVIEW_STDIO_H

#include <stdio.h>

#include "ttyview.h"

#define printf ttyview_printf
#define vprintf ttyview_vprintf
#define fprintf ttyview_fprintf
#define puts ttyview_puts
#define fputchar ttyview_fputchar
#define fgetchar ttyview_fgetchar
#define gets ttyview_gets
#define _kbhit ttyview_kbhit

#endif /* TTYVIEW_STDIO_H */
