/* A threaded C server of relay.Relay with one server for each row, in a child process. */
#include <pthread.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "relay.h"
#include "relay_rows.h"
#include "relay_server_c.h"

/* With close_after set, each row's server is closed on a thread of its own once it has
   served that many adds, while its other calls go on. */
static int close_after = 0;
static atomic_int adds_served[RELAY_ROWS];

static void close_server(void* server) {
  CORBA_Environment env = {0};
  TEV_C_CloseServer((tev_Server)server, NULL, NULL, NULL, &env);
}

CORBA_long server_relay_Relay_add(relay_Relay self, CORBA_long a, CORBA_long b,
                                  CORBA_Environment* env) {
  (void)env;
  const intptr_t row = (intptr_t)relay_Relay__GetUserData(self);
  if (close_after > 0 && row >= 0 && row < RELAY_ROWS &&
      atomic_fetch_add(&adds_served[row], 1) + 1 == close_after) {
    tev_Error err = TEV_INIT_NO_ERR;
    if (!tev_OSForkNewThread(close_server, self->server, &err)) exit(7);
  }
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

/* Each call waits for the next one and returns its n: the first of two calls returns only
   because the second was read and served while it waited. */
static pthread_mutex_t pair_lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t pair_made = PTHREAD_COND_INITIALIZER;
static int pair_open = 0;
static unsigned long pairs_made = 0;
static CORBA_long pair_first, pair_second;

CORBA_long server_relay_Relay_pair(relay_Relay self, CORBA_long n, CORBA_Environment* env) {
  (void)self;
  (void)env;
  pthread_mutex_lock(&pair_lock);
  CORBA_long partner;
  if (pair_open) {
    pair_open = 0;
    pair_second = n;
    partner = pair_first;
    ++pairs_made;
    pthread_cond_broadcast(&pair_made);
  } else {
    pair_open = 1;
    pair_first = n;
    const unsigned long mine = pairs_made;
    while (pairs_made == mine) pthread_cond_wait(&pair_made, &pair_lock);
    partner = pair_second;
  }
  pthread_mutex_unlock(&pair_lock);
  return partner;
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

void (*relay_back_hold)(int n) = NULL;

void relay_serve_c_closing(int handle_fd, int adds) {
  close_after = adds;
  relay_serve_c(handle_fd);
}

/* The client's callback object: the server calls it in the middle of Relay.ask. */
CORBA_long server_relay_Caller_back(relay_Caller self, CORBA_long n, CORBA_Environment* env) {
  (void)self;
  (void)env;
  if (n < 0 && relay_back_hold) relay_back_hold((int)n);
  return 2 * n;
}
