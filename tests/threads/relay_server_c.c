/* A threaded C server of relay.Relay with one server for each row, in a child process. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "relay.h"
#include "relay_rows.h"
#include "relay_server_c.h"

CORBA_long server_relay_Relay_add(relay_Relay self, CORBA_long a, CORBA_long b,
                                  CORBA_Environment* env) {
  (void)self;
  (void)env;
  return a + b;
}

relay_Text server_relay_Relay_echo(relay_Relay self, relay_Text s, CORBA_Environment* env) {
  (void)self;
  (void)env;
  char* copy = CORBA_string_alloc((CORBA_unsigned_long)strlen(s));
  strcpy(copy, s);
  return copy;
}

/* Calls back into the caller's own server while its other threads go on calling. */
CORBA_long server_relay_Relay_ask(relay_Relay self, relay_Caller c, CORBA_long n,
                                  CORBA_Environment* env) {
  (void)self;
  const CORBA_long back = relay_Caller_back(c, n, env);
  CORBA_Environment ignored = {0};
  CORBA_Object_release(c, &ignored);
  return TEV_C_SUCCESSFUL(env) ? back + 1 : -1;
}

/* A new object of its own for each call, which carries n as its value. */
relay_Relay server_relay_Relay_spawn(relay_Relay self, CORBA_long n, CORBA_Environment* env) {
  (void)env;
  return relay_Relay__CreateTrue(NULL, self->server, (void*)(intptr_t)n);
}

CORBA_long server_relay_Relay_value(relay_Relay self, CORBA_Environment* env) {
  (void)env;
  return (CORBA_long)(intptr_t)relay_Relay__GetUserData(self);
}

void relay_serve_c(int handle_fd) {
  if (!TEV_C_EnableThreads(tev_InitializeOSThreading, tev_OSForkNewThread)) exit(3);
  /* A connection for each client thread on each row, and room to spare. */
  tev_SetFDBudget(256);
  relay__Initialize(); /* the surrogates of the callers it calls back */
  relay__InitializeServer();
  for (int r = 0; r < RELAY_ROWS; ++r) {
    tev_Server server = TEV_C_InitializeServer(
        NULL, NULL, relay_rows[r].pinfo, (tev_TransportInfo)relay_rows[r].tinfo, NULL, tev_TRUE);
    if (!server) exit(4);
    relay_Relay relay = relay_Relay__CreateTrue("relay", server, (void*)(intptr_t)r);
    if (!relay) exit(5);
    const char* handle = TEV_C_SBHOfObject(relay);
    if (!handle || dprintf(handle_fd, "%s\n", handle) < 0) exit(6);
  }
  TEV_C_Run();
}

/* The client's callback object: the server calls it in the middle of Relay.ask. */
CORBA_long server_relay_Caller_back(relay_Caller self, CORBA_long n, CORBA_Environment* env) {
  (void)self;
  (void)env;
  return 2 * n;
}
