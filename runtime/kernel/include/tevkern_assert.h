/* Failed assertions, failed consistency checks and unrecoverable allocations, and the failure
   actions that decide what the process does about them. */
#ifndef TEVKERN_ASSERT_H
#define TEVKERN_ASSERT_H

#include "tevkern_base.h"

TEV_BEGIN_DECLS

struct tev_Error_s;

/* Called with the source position of a failure. A consumer that returns lets an allocation
   failure or an assertion fall into the endless sleep; a check consumer that returns makes the
   check an ordinary internal error of its caller. */
typedef void (*tev_FailureConsumer)(const char* file, int line);

/* Failure actions: a positive number ends the process with that status, -1 sleeps forever
   (the default: a debugger can attach), 0 ignores the failure without a word, -2 (consistency
   checks only) aborts the process. Any other number fails an assertion. Set these before
   threads start: the slots have no lock. */
TEV_EXPORT void tev_SetMemFailureAction(int action);
TEV_EXPORT void tev_SetAssertionFailureAction(int action);
TEV_EXPORT void tev_SetCheckFailureAction(int action);

/* Installs a consumer of one's own, without the explanatory text; NULL fails an assertion. */
TEV_EXPORT void tev_SetMemFailureConsumer(tev_FailureConsumer consumer);
TEV_EXPORT void tev_SetAssertionFailConsumer(tev_FailureConsumer consumer);
TEV_EXPORT void tev_SetCheckFailureConsumer(tev_FailureConsumer consumer);

/* Returns at once when `condition` holds; otherwise never returns. */
TEV_EXPORT void _tev_FullAssert(int condition, const char* clue, const char* file, int line);
#define _tev_Assert(condition, clue) \
  ((condition) ? (void)0 : _tev_FullAssert(0, (clue), __FILE__, __LINE__))

/* Reports a broken invariant found at file:line. When the check consumer lets the program go
   on, raises internal with minor 29 on err and answers false. */
TEV_EXPORT tev_boolean tev_FullCheckFailed(struct tev_Error_s* err, const char* file, int line);

/* Fails an assertion naming the error when err (a tev_Error value) is not success. */
#define TEV_MUST_BE_SUCCESS(err) _tev_FullMustBeSuccess(&(err), __FILE__, __LINE__)
TEV_EXPORT void _tev_FullMustBeSuccess(const struct tev_Error_s* err, const char* file, int line);

TEV_END_DECLS

#endif
