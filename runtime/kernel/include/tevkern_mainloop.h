/* The main loop: input and output sources, alarms, and the alarm multiplexer. */
#ifndef TEVKERN_MAINLOOP_H
#define TEVKERN_MAINLOOP_H

#include "tevkern_base.h"
#include "tevkern_time.h"

TEV_BEGIN_DECLS

typedef void (*tev_IOHandler)(int fd, void* rock);
typedef void (*tev_AlarmProc)(void* rock);

/* An alarm of the installed loop: at most one pending firing. */
typedef struct tev_Alarm_s* tev_Alarm;

/* The nine operations of a main loop. A language may install a loop of its own once, before
   the first use of any of the operations below; the thread package installs a table with
   alarms only (run, exit and the four source slots NULL). Due times are absolute. */
typedef struct tev_MainLoop_s {
  void (*ml_run)(int* stop);  /* serve until *stop becomes nonzero */
  void (*ml_exit)(int* stop); /* make the run with that stop cell return */
  tev_boolean (*ml_register_input)(int fd, tev_IOHandler handler, void* rock);
  tev_boolean (*ml_unregister_input)(int fd);
  tev_boolean (*ml_register_output)(int fd, tev_IOHandler handler, void* rock);
  tev_boolean (*ml_unregister_output)(int fd);
  tev_Alarm (*ml_create_alarm)(void);
  /* Replaces the alarm's pending firing. */
  void (*ml_set_alarm)(tev_Alarm alarm, tev_FineTime due, tev_AlarmProc proc, void* rock);
  void (*ml_unset_alarm)(tev_Alarm alarm);
} tev_MainLoop;

/* Installs ml and makes the kernel's five alarms with it. A NULL ml, a second installation
   or one after any use of the operations below fails an assertion. */
TEV_EXPORT void tev_SetMainLoop(tev_MainLoop* ml);

/* Registering a source with a loop without sources (threads) fails an assertion. Sources
   are served one handler per pass, with the alarms checked before every handler. The same
   descriptor may be registered more than once. False when the loop refused it. */
TEV_EXPORT tev_boolean tev_RegisterInputSource(int fd, tev_IOHandler handler, void* rock);
TEV_EXPORT tev_boolean tev_RegisterOutputSource(int fd, tev_IOHandler handler, void* rock);
/* False when fd is not registered in that direction or the loop has no sources. */
TEV_EXPORT tev_boolean tev_UnregisterInputSource(int fd);
TEV_EXPORT tev_boolean tev_UnregisterOutputSource(int fd);

/* NULL when memory is short. Alarms are never destroyed. */
TEV_EXPORT tev_Alarm tev_CreateAlarm(void);
TEV_EXPORT void tev_SetAlarm(tev_Alarm alarm, tev_FineTime due, tev_AlarmProc proc, void* rock);
TEV_EXPORT void tev_UnsetAlarm(tev_Alarm alarm);

/* Serves sources and alarms until *stop becomes nonzero; sets *stop to 0 first. Runs may nest:
   a handler may run the loop again with a stop cell of its own. Under the thread package,
   where alarms run on threads of their own, the calling thread sleeps until the stop cell is
   set through tev_ExitMainLoop. */
TEV_EXPORT void tev_RunMainLoop(int* stop);
/* Makes the run with that stop cell return; meant for handlers and alarm procedures. */
TEV_EXPORT void tev_ExitMainLoop(int* stop);

/* The head of a timed record that an alarm multiplexer keeps. Not set: NULL links. */
typedef struct tev_MXAEntry_s {
  struct tev_MXAEntry_s* next;
  struct tev_MXAEntry_s* prev;
  tev_boolean set;
  tev_FineTime due;
} tev_MXAEntry;

/* Many timed entries on one alarm, sorted by due time. The owner serialises all calls on a
   multiplexer (and calls from its procedures). */
typedef struct tev_MXA_s {
  tev_MXAEntry sentinel;             /* linked to itself when empty */
  void (*proc)(tev_MXAEntry* entry); /* for each entry that comes due, after unlinking */
  void (*set_timer)(tev_FineTime earliest);
  void (*cancel_timer)(void);
} tev_MXA;

/* A multiplexer with an empty list, for static storage. */
#define TEV_MXA_INIT(name, proc, set_timer, cancel_timer) \
  { {&(name).sentinel, &(name).sentinel, 0, {0, 0}}, (proc), (set_timer), (cancel_timer) }

/* Sets (or moves) an entry to come due at due. */
TEV_EXPORT void tev_MXASet(tev_MXA* mxa, tev_MXAEntry* entry, tev_FineTime due);
/* Takes an entry off its list; nothing when it is not set. */
TEV_EXPORT void tev_MXAClear(tev_MXA* mxa, tev_MXAEntry* entry);
/* Runs the procedure of every entry due at now, then of those that came due meanwhile, and
   sets the timer for what is left. */
TEV_EXPORT void tev_MXAProc(tev_FineTime now, tev_MXA* mxa);

/* Callbacks through which a foreign event loop watches what the default loop watches. */
typedef void (*tev_AlarmFired)(tev_FineTime now);
typedef tev_boolean (*tev_ForeignRegister)(int fd, tev_IOHandler handler, void* rock);
typedef tev_boolean (*tev_ForeignUnregister)(int fd);
typedef void (*tev_ForeignSetAlarm)(tev_FineTime due, tev_AlarmFired fired);
typedef void (*tev_ForeignCancelAlarm)(void);

/* Hands every present and future source and the default loop's timer to a foreign loop. All
   six must be non-NULL (assertion). False on a second call, or when the foreign loop refused
   one of the present sources. */
TEV_EXPORT tev_boolean tev_AddRegisterersToDefault(tev_ForeignRegister reg_input,
                                                   tev_ForeignUnregister unreg_input,
                                                   tev_ForeignRegister reg_output,
                                                   tev_ForeignUnregister unreg_output,
                                                   tev_ForeignSetAlarm set_alarm,
                                                   tev_ForeignCancelAlarm cancel_alarm);

/* The kernel's own alarms, made when a loop is installed (before: the default loop's). */
extern TEV_EXPORT tev_Alarm _tev_gcoAlarm;  /* garbage-collection object timeouts */
extern TEV_EXPORT tev_Alarm _tev_gccAlarm;  /* garbage-collection client sweeps */
extern TEV_EXPORT tev_Alarm _tev_ioAlarm;   /* blocking-wait deadlines */
extern TEV_EXPORT tev_Alarm _tev_callAlarm; /* call timeouts */
extern TEV_EXPORT tev_Alarm _tev_udpAlarm;  /* the UDP transport */

TEV_END_DECLS

#endif
