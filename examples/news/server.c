/* Serves one news service over Sun RPC on 127.0.0.1 and prints its binding handle on the first
   line of output. Each story announced is told to every listener, by calling the listener back
   in the client that made it. */
#include <stdio.h>

#include "listener.h"
#include "news.h"

enum { max_listeners = 8 };
static listener_Listener listeners[max_listeners];
static int listener_count;

void server_news_Service_subscribe(news_Service self, listener_Listener subscriber,
                                   CORBA_Environment* env) {
  (void)self;
  if (listener_count == max_listeners) return;
  /* Keeping the reference is what holds the collectible listener alive in its client. */
  listeners[listener_count++] = CORBA_Object_duplicate(subscriber, env);
}

/* An asynchronous method: its caller does not wait, so it is free to serve the call back. */
void server_news_Service_announce(news_Service self, listener_Text story, CORBA_Environment* env) {
  (void)self;
  (void)env;
  for (int i = 0; i < listener_count; i++) {
    CORBA_Environment call = {0};
    listener_Listener_hear(listeners[i], story, &call);
    if (!TEV_C_SUCCESSFUL(&call)) {
      fprintf(stderr, "listener %d: %s\n", i, CORBA_exception_id(&call));
      CORBA_exception_free(&call);
    }
  }
}

int main(void) {
  char record_marking[] = "sunrpcrm", tcp[] = "tcp_127.0.0.1_0";
  char* tinfo[] = {record_marking, tcp, NULL};

  listener__Initialize();
  news__InitializeServer();
  tev_Server server = TEV_C_InitializeServer(NULL, NULL, "sunrpc", tinfo, NULL, tev_TRUE);
  if (!server) return 1;
  news_Service service = news_Service__CreateTrue("news", server, NULL);
  if (!service) return 1;
  printf("%s\n", TEV_C_SBHOfObject(service));
  fflush(stdout);
  TEV_C_Run();
  return 0;
}
