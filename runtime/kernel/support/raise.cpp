/*
 * Fills in the caller's error record. The raise forms all go through note, which tells the hook,
 * asserts that err is not NULL and writes type and position; the form then adds its minor code or
 * members.
 */
#include "raise.hh"

#include <atomic>

namespace tevk {
namespace {

tev_Error* note(tev_Error* err, tev_ErrorType type, const char* file, int line) {
  // Comes before the assertion, so the hook hears even of a raise with a NULL err.
  _tev_NoteRaise(type, file, line);
  _tev_FullAssert(err != nullptr, "err is null", file, line);
  err->type = type;
  err->file = file;
  err->line = line;
  return err;
}

}  // namespace

Raised raise(tev_Error* err, MinorCode code, const char* file, int line) {
  note(err, code.type, file, line)->members.unknown.minor = code.minor;
  return {};
}

Raised raise(tev_Error* err, tev_ErrorType type, const char* file, int line) {
  note(err, type, file, line);
  return {};
}

Raised raise(tev_Error* err, tev_ErrorType type, const tev_ErrorMembers& members, const char* file,
             int line) {
  note(err, type, file, line)->members = members;
  return {};
}

Raised raise_no_memory(tev_Error* err, size_t size, const char* file, int line) {
  note(err, tev_ErrorType_no_memory, file, line)->members.no_memory.minor =
      static_cast<tev_cardinal>(size);
  return {};
}

}  // namespace tevk

namespace {

// Written at start-up as a rule, read by every raise on any thread.
std::atomic<tev_RaiseDebugHook> raise_hook{nullptr};

}  // namespace

extern "C" {

tev_RaiseDebugHook tev_SetRaiseDebugHook(tev_RaiseDebugHook hook) {
  raise_hook.store(hook);
  // Answers the hook just installed, not the one it replaced.
  return hook;
}

void _tev_NoteRaise(int type, const char* file, int line) {
  if (const tev_RaiseDebugHook hook = raise_hook.load(std::memory_order_relaxed)) {
    hook(type, file, line);
  }
}

}  // extern "C"
