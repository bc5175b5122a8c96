/* Serves 200 connections and three alarms with the kernel's main loop, built against an installed
   tree with only the pkg-config flags of tevkern. Exits 0 when every handler and every alarm has
   run once. */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdio.h>
#include <sys/socket.h>
#include <unistd.h>

#include "tevkern.h"

#define CONNECTIONS 200

static int served[CONNECTIONS];
static int handled;
static int alarms_fired;
static int stop;

static void read_request(int fd, void* rock) {
  int* slot = (int*)rock;
  char byte;
  if (read(fd, &byte, 1) == 1) ++*slot;
  tev_UnregisterInputSource(fd);
  ++handled;
}

static tev_FineTime in_milliseconds(int ms) {
  tev_FineTime delta;
  delta.seconds = ms / 1000;
  delta.ticks = (tev_cardinal)(ms % 1000);
  return tev_FineTime_Add(tev_FineTime_Now(), delta);
}

static void count_alarm(void* rock) {
  (void)rock;
  ++alarms_fired;
}

/* The last alarm ends the run once everything else has been served, and checks again later
   otherwise, for at most five seconds. */
static void finish(void* rock) {
  static int checks;
  tev_Alarm self = (tev_Alarm)rock;
  if ((handled == CONNECTIONS && alarms_fired == 2) || ++checks > 500) {
    tev_ExitMainLoop(&stop);
    return;
  }
  tev_SetAlarm(self, in_milliseconds(10), finish, self);
}

static int listen_on_loopback(struct sockaddr_in* at) {
  socklen_t size = sizeof *at;
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  at->sin_family = AF_INET;
  at->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  at->sin_port = 0;
  if (fd < 0 || bind(fd, (struct sockaddr*)at, sizeof *at) != 0 || listen(fd, CONNECTIONS) != 0)
    return -1;
  return getsockname(fd, (struct sockaddr*)at, &size) == 0 ? fd : -1;
}

int main(void) {
  struct sockaddr_in at;
  int clients[CONNECTIONS];
  int listener;
  int i;
  tev_Alarm first, second, last;

  tev_SetAssertionFailureAction(2);
  tev_SetMemFailureAction(3);

  listener = listen_on_loopback(&at);
  if (listener < 0) return 10;
  for (i = 0; i < CONNECTIONS; ++i) {
    int server;
    clients[i] = socket(AF_INET, SOCK_STREAM, 0);
    if (clients[i] < 0 || connect(clients[i], (struct sockaddr*)&at, sizeof at) != 0) return 11;
    server = accept(listener, NULL, NULL);
    if (server < 0 || write(clients[i], "r", 1) != 1) return 12;
    if (!tev_RegisterInputSource(server, read_request, &served[i])) return 13;
  }

  first = tev_CreateAlarm();
  second = tev_CreateAlarm();
  last = tev_CreateAlarm();
  tev_SetAlarm(first, tev_FineTime_Now(), count_alarm, NULL);
  tev_SetAlarm(second, in_milliseconds(5), count_alarm, NULL);
  tev_SetAlarm(last, in_milliseconds(10), finish, last);
  tev_RunMainLoop(&stop);
  if (alarms_fired != 2) return 2;

  for (i = 0; i < CONNECTIONS; ++i) {
    if (served[i] != 1) {
      fprintf(stderr, "connection %d was served %d times\n", i, served[i]);
      return 1;
    }
  }
  printf("%d connections and 3 alarms served\n", CONNECTIONS);
  return 0;
}
