// Failure actions: what the process does about an unrecoverable allocation, a failed assertion
// and a failed consistency check.

#include <cstdio>

#include "failure.hh"
#include "platform_process.h"
#include "raise.hh"
#include "tevkern_assert.h"
#include "trace.hh"
#include "version.hh"

namespace {

enum Kind { memory_failure, assertion_failure, check_failure, kind_count };

struct Slot {
  tev_FailureConsumer consumer;
  bool print;  // whether the explanatory text comes first
};

[[noreturn]] void sleep_forever(const char*, int) {
  tev_DebugPrintf("Entering endless sleep loop (at line %d of %s)", __LINE__, __FILE__);
  tev_DebugPrintf(" for debugging purposes...\n");
  for (;;) plat::sleep_milliseconds(10);
}

int exit_codes[kind_count];

template <Kind kind>
[[noreturn]] void exit_with_code(const char*, int) {
  plat::exit_process(exit_codes[kind]);
}

[[noreturn]] void abnormal_end(const char*, int) {
  plat::abort_process();
}

void ignore(const char*, int) {}

Slot slots[kind_count] = {
    {sleep_forever, true},
    {sleep_forever, true},
    {sleep_forever, true},
};

constexpr tev_FailureConsumer exit_consumers[kind_count] = {exit_with_code<memory_failure>,
                                                            exit_with_code<assertion_failure>,
                                                            exit_with_code<check_failure>};

Slot consumer_for_action(int kind, int action) {
  _tev_Assert(kind >= 0 && kind < kind_count, "FaultActionToConsumer which");
  if (action > 0) {
    exit_codes[kind] = action;
    return {exit_consumers[kind], true};
  }
  if (action == -1) return {sleep_forever, true};
  if (action == -2 && kind == check_failure) return {abnormal_end, true};
  if (action == 0) return {ignore, false};
  _tev_Assert(false, "_tev_FaultActionToConsumer(bogon)");
  return {sleep_forever, true};
}

void print_debugging_hint() {
  tev_DebugPrintf("For information on how to debug or report this,");
  tev_DebugPrintf(" see the Debugging section of the TEV manual.\n");
}

void* as_pointer(tev_FailureConsumer consumer) {
  return reinterpret_cast<void*>(consumer);
}

[[noreturn]] void after_consumer_returned(tev_FailureConsumer consumer) {
  tev_DebugPrintf("tev_FailureConsumer %p returned!", as_pointer(consumer));
  tev_DebugPrintf("going into sleep loop!\n");
  sleep_forever(__FILE__, __LINE__);
}

}  // namespace

namespace tevk {

void fail_allocation(size_t size, const char* file, int line) {
  const Slot slot = slots[memory_failure];
  if (slot.print) {
    tev_DebugPrintf("\nTEV %s:  unrecoverable failure to allocate dynamic memory",
                    tevk::version_text);
    tev_DebugPrintf(" (%lu=0x%lx bytes requested)", static_cast<unsigned long>(size),
                    static_cast<unsigned long>(size));
    tev_DebugPrintf(" at line %d in file %s.\n", line, file);
    print_debugging_hint();
  }
  slot.consumer(file, line);
  after_consumer_returned(slot.consumer);
}

}  // namespace tevk

extern "C" {

void tev_SetMemFailureAction(int action) {
  TEV_TRACE(MALLOC, "tev_SetMemFaultAction: to %d.\n", action);
  slots[memory_failure] = consumer_for_action(memory_failure, action);
}

void tev_SetAssertionFailureAction(int action) {
  TEV_TRACE(ERROR, "tev_SetAssertionFailureAction: to %d.\n", action);
  slots[assertion_failure] = consumer_for_action(assertion_failure, action);
}

void tev_SetCheckFailureAction(int action) {
  TEV_TRACE(ERROR, "tev_SetCheckFailureAction: to %d.\n", action);
  slots[check_failure] = consumer_for_action(check_failure, action);
}

void tev_SetMemFailureConsumer(tev_FailureConsumer consumer) {
  TEV_TRACE(MALLOC, "tev_SetMemFailureConsumer: to %p.\n", as_pointer(consumer));
  _tev_Assert(consumer != nullptr, "SetMemFailureConsumer(NIL)");
  slots[memory_failure] = {consumer, false};
}

void tev_SetAssertionFailConsumer(tev_FailureConsumer consumer) {
  TEV_TRACE(ERROR, "tev_SetAssertionFailConsumer: to %p.\n", as_pointer(consumer));
  _tev_Assert(consumer != nullptr, "SetAssertionFailConsumer(NIL)");
  slots[assertion_failure] = {consumer, false};
}

void tev_SetCheckFailureConsumer(tev_FailureConsumer consumer) {
  TEV_TRACE(ERROR, "tev_SetCheckFailureConsumer: to %p.\n", as_pointer(consumer));
  _tev_Assert(consumer != nullptr, "SetCheckFailureConsumer(NIL)");
  slots[check_failure] = {consumer, false};
}

void _tev_FullAssert(int condition, const char* clue, const char* file, int line) {
  if (condition) return;
  const Slot slot = slots[assertion_failure];
  if (slot.print) {
    tev_DebugPrintf("\nTEV %s:  old-style runtime kernel consistency check failure,",
                    tevk::version_text);
    tev_DebugPrintf(" at line %d in file %s;", line, file);
    tev_DebugPrintf(" clue: %s\n", clue);
    print_debugging_hint();
  }
  slot.consumer(file, line);
  after_consumer_returned(slot.consumer);
}

tev_boolean tev_FullCheckFailed(tev_Error* err, const char* file, int line) {
  const Slot slot = slots[check_failure];
  if (slot.print) {
    tev_DebugPrintf("\nTEV %s:  new-style runtime kernel consistency check failure,",
                    tevk::version_text);
    tev_DebugPrintf(" at line %d in file %s.\n", line, file);
    print_debugging_hint();
  }
  slot.consumer(file, line);
  return tevk::raise(err, tevk::internal::check_failed, file, line);
}

void _tev_FullMustBeSuccess(const tev_Error* err, const char* file, int line) {
  if (err->type == tev_ErrorType_success) return;
  char clue[1000];
  std::snprintf(clue, sizeof clue, "unhandled error %s from line %d in file %s",
                tev_GetErrorTypeDetails(err->type)->name, err->line,
                err->file ? err->file : "(none)");
  _tev_FullAssert(false, clue, file, line);
}

}  // extern "C"
