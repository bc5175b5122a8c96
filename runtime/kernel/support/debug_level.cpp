// The debug mask: its flags, setting it from a number or from flag names, and the one-time set-up
// from the environment.

#include <atomic>
#include <cstring>

#include "debug_output.hh"
#include "memory.hh"
#include "owned.hh"
#include "platform_process.h"
#include "tevkern_errors.h"
#include "text.hh"
#include "trace.hh"

extern "C" {

tev_cardinal _tev_DebugLevel = 0;

#define TEVK_DEBUG_FLAG_ENTRY_(name, mask) {#name, mask},
const tev_DebugFlag tev_DebugFlags[TEV_DEBUG_FLAG_COUNT] = {
    TEVK_DEBUG_FLAGS(TEVK_DEBUG_FLAG_ENTRY_)};
#undef TEVK_DEBUG_FLAG_ENTRY_

}  // extern "C"

namespace {

// Set once the environment was read or a mask was set explicitly.
std::atomic<bool> set_up_done{false};

void print_error_raises(int type, const char* file, int line) {
  tev_DebugPrintf("**** TEV:  Error <%s> raised in %s, line %d\n",
                  tev_GetErrorTypeDetails(type)->name, file, line);
}

// The mask of the flag called name, or 0 after saying that there is none.
tev_cardinal flag_mask(const char* name) {
  for (const tev_DebugFlag& flag : tev_DebugFlags) {
    if (_tev_StrCaseCmp(name, flag.name) == 0) return flag.mask;
  }
  tev_DebugPrintf("_tev_AutoSetDebugLevel:  Bad debug option \"%s\" specified.  Valid flags are:  ",
                  name);
  for (const tev_DebugFlag& flag : tev_DebugFlags) tev_DebugPrintf(" %s", flag.name);
  tev_DebugPrintf("\n");
  return 0;
}

tev_cardinal mask_of_text(const char* text) {
  const char* end = text;
  const long number = _tev_ParseInteger(text, &end);
  if (end != text && *end == '\0') return static_cast<tev_cardinal>(number);
  // The names are cut apart in a copy of the text of our own.
  tevk::OwnedString names(_tev_Strdup(text));
  if (!names) return 0;
  tev_cardinal mask = 0;
  for (char* piece = names.get(); piece;) {
    char* colon = std::strchr(piece, ':');
    if (colon) *colon = '\0';
    mask |= flag_mask(piece);
    piece = colon ? colon + 1 : nullptr;
  }
  return mask;
}

}  // namespace

extern "C" {

tev_cardinal tev_SetDebugLevel(tev_cardinal mask) {
  const tev_cardinal old = tevk::debug_mask();
  if (mask != 0 || old != 0) {
    tevk::take_console_unless_chosen();
    tevk::print_banner();
    tev_DebugPrintf("tev_SetDebugLevel:  setting debug mask from 0x%x to 0x%lx\n", old,
                    static_cast<unsigned long>(mask));
  }
  __atomic_store_n(&_tev_DebugLevel, mask, __ATOMIC_RELAXED);
  if (mask & tevk::debug_bit::ERROR) {
    tev_DebugPrintf("tev_SetDebugLevel:  noting error raises via <debug:printErrorRaises>\n");
    tev_SetRaiseDebugHook(print_error_raises);
  }
  set_up_done.store(true);
  return old;
}

tev_cardinal tev_SetDebugLevelViaString(const char* text) {
  if (!text) return tevk::debug_mask();
  return tev_SetDebugLevel(mask_of_text(text));
}

void _tev_AutoSetDebugLevel(void) {
  if (set_up_done.exchange(true)) return;
  if (const char* path = plat::environment("TEV_DEBUG_FILE")) tev_SendDebugOutputToFile(path);
  if (const char* text = plat::environment("TEV_DEBUG")) tev_SetDebugLevelViaString(text);
}

}  // extern "C"
