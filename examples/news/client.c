/* Looks up the news service that its server published, subscribes a listener of its own,
   announces the argument, and serves the listener until the service calls it back with the
   story. */
#include <stdio.h>

#include "listener.h"
#include "news.h"

static int heard;

void server_listener_Listener_hear(listener_Listener self, listener_Text story,
                                   CORBA_Environment* env) {
  (void)self;
  (void)env;
  printf("heard: %s\n", story);
  heard = 1;
}

static int fail(const char* what, CORBA_Environment* env) {
  fprintf(stderr, "%s: %s\n", what, CORBA_exception_id(env));
  CORBA_exception_free(env);
  return 1;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s <story>\n", argv[0]);
    return 2;
  }
  char record_marking[] = "sunrpcrm", tcp[] = "tcp_127.0.0.1_0";
  char* tinfo[] = {record_marking, tcp, NULL};

  /* The client is a server too: the listener is a true object here, reachable over Sun RPC. */
  news__Initialize();
  listener__InitializeServer();
  tev_Server server = TEV_C_InitializeServer(NULL, NULL, "sunrpc", tinfo, NULL, tev_TRUE);
  if (!server) return 1;
  listener_Listener listener = listener_Listener__CreateTrue("listener", server, NULL);
  if (!listener) return 1;

  /* The names find the service's binding handle in the binding directory; the lookup answers
     only a service that is there and answers a ping. */
  news_Service service = TEV_C_LookupObject(news_server_id, news_desk, news_Service__MSType);
  if (!service) {
    fprintf(stderr, "no news service published as %s %s\n", news_server_id, news_desk);
    return 1;
  }
  CORBA_Environment env = {0};
  news_Service_subscribe(service, listener, &env);
  if (!TEV_C_SUCCESSFUL(&env)) return fail("subscribe", &env);
  news_Service_announce(service, argv[1], &env);
  if (!TEV_C_SUCCESSFUL(&env)) return fail("announce", &env);

  /* Serve until the call back has come. */
  TEV_C_Stoppable_Run(&heard);
  return 0;
}
