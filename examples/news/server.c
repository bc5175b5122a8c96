/* Serves one news service over Sun RPC on 127.0.0.1 and publishes it in the binding directory
   (TEV_BINDING_DIRECTORY) under the names that news.tdf gives, then says so on the first line of
   output. Each story announced is told to every listener, by calling the listener back in the
   client that made it. */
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
  tev_Server server = TEV_C_InitializeServer(news_server_id, NULL, "sunrpc", tinfo, NULL, tev_TRUE);
  if (!server) return 1;
  /* The object keeps a copy of its instance handle. */
  news_Service service = news_Service__CreateTrue((char*)news_desk, server, NULL);
  if (!service) return 1;
  /* Only the proof withdraws the publication (TEV_C_WithdrawObject), so it stays private; this
     server serves until it is stopped and leaves the desk published. */
  char* proof = TEV_C_PublishObject(service);
  if (!proof) {
    fprintf(stderr,
            "cannot publish the news desk: is TEV_BINDING_DIRECTORY a writable directory?\n");
    return 1;
  }
  printf("published %s %s\n", news_server_id, news_desk);
  fflush(stdout);
  TEV_C_Run();
  return 0;
}
