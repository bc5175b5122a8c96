/* Diagnostics: the debug mask that gates every kernel trace, and the one message handler that
   all diagnostic text goes through (standard error unless replaced). None of this has a lock:
   set it up before threads start. */
#ifndef TEVKERN_DEBUG_H
#define TEVKERN_DEBUG_H

#include <stdarg.h>
#include <stdio.h>

#include "tevkern_base.h"

TEV_BEGIN_DECLS

/* The debug mask; each trace tests one bit of it. */
extern TEV_EXPORT tev_cardinal _tev_DebugLevel;

typedef struct tev_DebugFlag_s {
  const char* name;
  tev_cardinal mask;
} tev_DebugFlag;

#define TEV_DEBUG_FLAG_COUNT 30

/* The named flags, in the order in which names are matched. */
extern TEV_EXPORT const tev_DebugFlag tev_DebugFlags[TEV_DEBUG_FLAG_COUNT];

/* Receives every piece of diagnostic text. */
typedef void (*tev_DebugMessageHandler)(const char* format, va_list args);

/* Sets the mask and returns the previous one. A change prints the banner; the ERROR bit makes
   every raise print itself. An explicit mask wins over TEV_DEBUG. */
TEV_EXPORT tev_cardinal tev_SetDebugLevel(tev_cardinal mask);

/* Sets the mask from a number (with an optional 0b, 0d, 0o or 0x prefix) or from flag names
   joined by ':' (case-insensitive); a bad name is reported and skipped. NULL returns the mask
   and changes nothing. Returns the previous mask. */
TEV_EXPORT tev_cardinal tev_SetDebugLevelViaString(const char* text);

/* Reads TEV_DEBUG_FILE and TEV_DEBUG once; later calls do nothing. */
TEV_EXPORT void _tev_AutoSetDebugLevel(void);

/* Hands the text to the current handler; nothing when the handler is NULL. */
TEV_EXPORT void tev_DebugPrintf(const char* format, ...) TEV_PRINTF_FORMAT(1, 2);

/* The same; stream is ignored. */
TEV_EXPORT void _tev_DebugFPrintf(FILE* stream, const char* format, ...) TEV_PRINTF_FORMAT(2, 3);

/* Installs handler ((tev_DebugMessageHandler) 1 stands for the default, NULL silences all
   diagnostics) and returns it. The kernel then never puts a handler of its own in its place. */
TEV_EXPORT tev_DebugMessageHandler tev_SetDebugMessageHandler(tev_DebugMessageHandler handler);

/* Sends diagnostics to the file at path (created or emptied); when it cannot be opened, says so
   and keeps the current handler. */
TEV_EXPORT void tev_SendDebugOutputToFile(const char* path);

/* A hex and character dump of at most 10000 bytes; description may be NULL. */
TEV_EXPORT void _tev_DumpPacket(const void* bytes, size_t length, const char* description);

TEV_END_DECLS

#endif
