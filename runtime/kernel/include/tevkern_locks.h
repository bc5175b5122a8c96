/* Mutexes, condition variables and the replaceable lock technology. */
#ifndef TEVKERN_LOCKS_H
#define TEVKERN_LOCKS_H

#include "tevkern_base.h"
#include "tevkern_errors.h"

TEV_BEGIN_DECLS

/* Handles made by the installed lock technology; each technology has its own records. */
typedef struct tev_Mutex_s* tev_Mutex;
typedef struct tev_Condition_s* tev_Condition;

/* The ten operations of a lock technology. The five condition slots may all be NULL, for a
   technology without condition variables. Every err receives the operation's outcome. */
typedef struct tev_LockTech_s {
  tev_Mutex (*lt_mcreate)(const char* name1, const char* name2);
  void (*lt_muncons)(tev_Mutex m, char** name1, char** name2, tev_Error* err);
  void (*lt_acquire)(tev_Mutex m, tev_Error* err);
  void (*lt_hold)(tev_Mutex m, tev_Error* err);
  void (*lt_release)(tev_Mutex m, tev_Error* err);
  tev_Condition (*lt_ccreate)(const char* name1, const char* name2);
  void (*lt_cuncons)(tev_Condition c, char** name1, char** name2, tev_Error* err);
  void (*lt_notify)(tev_Condition c, tev_Error* err);
  void (*lt_cdestroy)(tev_Condition c, tev_Error* err);
  /* Releases m and m2, waits for a notify of c, and takes both back (m2 first). */
  void (*lt_wait)(tev_Condition c, tev_Mutex m, tev_Mutex m2, tev_Error* err);
} * tev_LockTech;

/* The seven global kernel mutexes. When several are held they are taken in the order
   tev_gcmu, tev_cmu, tev_smu, a server's mutex, tev_otmu; tev_prmu before tev_otmu;
   tev_trmu and tev_daimu alone. They work before any technology is installed. */
extern TEV_EXPORT tev_Mutex tev_smu;   /* servers and identifier invention */
extern TEV_EXPORT tev_Mutex tev_otmu;  /* object types and the class registry */
extern TEV_EXPORT tev_Mutex tev_cmu;   /* connections, calls, ports, the descriptor budget */
extern TEV_EXPORT tev_Mutex tev_prmu;  /* protocol records and their registries */
extern TEV_EXPORT tev_Mutex tev_trmu;  /* transport state */
extern TEV_EXPORT tev_Mutex tev_gcmu;  /* distributed garbage collection tables */
extern TEV_EXPORT tev_Mutex tev_daimu; /* the default main loop's alarms */

/* The condition of the connection hand-off; made when a technology is installed, NULL
   before and with a technology that has no conditions. */
extern TEV_EXPORT tev_Condition _tev_connHandoffChg;

/* Makes a mutex through the installed technology; the names are kept for traces.
   NULL when the technology could not make one. */
TEV_EXPORT tev_Mutex tev_CreateMutex(const char* name1, const char* name2);

/* For code that cannot handle a lock failure: any failure is a failed assertion. */
TEV_EXPORT void tev_AcquireMutex(tev_Mutex m);
TEV_EXPORT void tev_HoldMutex(tev_Mutex m);
TEV_EXPORT void tev_ReleaseMutex(tev_Mutex m);

/* For code that reports lock failures. A hard enter or exit that fails raises broken_locks;
   a soft one raises internal (a bad argument: minor 0, other failures: minor 2) or
   bad_locks (misuse), at the caller's file and line. A successful soft enter clears err; a
   successful hard enter and every successful exit leave err as it was, so that err can carry
   an earlier error. Each answers whether it succeeded. */
TEV_EXPORT tev_boolean tev_EnterMutexWork(tev_Mutex m, tev_boolean hard, tev_Error* err,
                                          const char* file, int line);
TEV_EXPORT tev_boolean tev_ExitMutexWork(tev_Mutex m, tev_boolean hard, tev_Error* err,
                                         const char* file, int line);
#define tev_EnterMutex(m, hard, err) tev_EnterMutexWork((m), (hard), (err), __FILE__, __LINE__)
#define tev_ExitMutex(m, hard, err) tev_ExitMutexWork((m), (hard), (err), __FILE__, __LINE__)

/* Whether the installed technology has condition variables. */
TEV_EXPORT tev_boolean tev_CanCondition(void);

/* NULL with CantCondition when the technology has no conditions. */
TEV_EXPORT tev_Condition tev_CreateCondition(const char* name1, const char* name2, tev_Error* err);
/* Wakes every waiter of c. False with broken_locks on any failure; err is left as it was on
   success. */
TEV_EXPORT tev_boolean tev_CondNotify(tev_Condition c, tev_Error* err);
/* Releases m and m2 (which may be m), waits for a notify of c and takes both back. The caller
   holds both. False with broken_locks on any failure; err is left as it was on success. */
TEV_EXPORT tev_boolean tev_CMWait2(tev_Condition c, tev_Mutex m, tev_Mutex m2, tev_Error* err);

/* Older forms that return the outcome; CantCondition without conditions. */
TEV_EXPORT tev_Error tev_NotifyCondition(tev_Condition c);
TEV_EXPORT tev_Error tev_DestroyCondition(tev_Condition c);
TEV_EXPORT tev_Error tev_WaitCondition(tev_Condition c, tev_Mutex m);

/* Installs a lock technology (NULL keeps the current one) and remakes the global mutexes
   with it. Only once, and only before any mutex was made or held and any condition used:
   otherwise bad_param minor 3. A technology without conditions leaves CantCondition in err,
   its mutexes installed. */
TEV_EXPORT void tev_SetLockTech(tev_LockTech lt, tev_Error* err);

/* The mutex of the class registry (the one in tev_otmu). */
TEV_EXPORT tev_Mutex tev_GetOTMutex(void);

TEV_END_DECLS

#endif
