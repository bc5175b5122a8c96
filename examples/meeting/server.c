/* A threaded server: every call runs on a thread of its own, so a guest can wait in the room
   while the next guest's call comes in. A server without threads would serve the first guest
   for ever and never hear the second. Prints its binding handle on the first line of output. */
#include <stdio.h>
#include <threads.h>

#include "meeting.h"

/* A guest waiting in the room; it lives on the stack of the waiting call. */
typedef struct Guest {
  CORBA_long number;
  CORBA_long partner;
  int met;
} Guest;

static mtx_t room_lock;
static cnd_t room_changed;
static Guest* waiting; /* under room_lock */

/* The first guest of a pair waits for the second; each leaves with the other's number. */
CORBA_long server_meeting_Room_meet(meeting_Room self, CORBA_long guest, CORBA_Environment* env) {
  (void)self;
  (void)env;
  CORBA_long partner;
  mtx_lock(&room_lock);
  if (waiting) {
    Guest* first = waiting;
    waiting = NULL;
    first->partner = guest;
    first->met = 1;
    partner = first->number;
    cnd_broadcast(&room_changed);
  } else {
    Guest me = {guest, 0, 0};
    waiting = &me;
    while (!me.met) cnd_wait(&room_changed, &room_lock);
    partner = me.partner;
  }
  mtx_unlock(&room_lock);
  return partner;
}

int main(void) {
  char record_marking[] = "sunrpcrm", tcp[] = "tcp_127.0.0.1_0";
  char* tinfo[] = {record_marking, tcp, NULL};

  if (mtx_init(&room_lock, mtx_plain) != thrd_success || cnd_init(&room_changed) != thrd_success)
    return 1;
  /* Threads are switched on before anything else of the runtime starts. */
  if (!TEV_C_EnableThreads(tev_InitializeOSThreading, tev_OSForkNewThread)) return 1;
  meeting__InitializeServer();
  tev_Server server = TEV_C_InitializeServer(NULL, NULL, "sunrpc", tinfo, NULL, tev_TRUE);
  if (!server) return 1;
  meeting_Room room = meeting_Room__CreateTrue("room", server, NULL);
  if (!room) return 1;
  printf("%s\n", TEV_C_SBHOfObject(room));
  fflush(stdout);
  TEV_C_Run();
  return 0;
}
