/* The rpcgen peer's server: serves the benchmark's program over TCP on 127.0.0.1, on a port that
   the system chooses, and prints that port on the first line. Each method hands its argument
   back as its result. */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>

#include "bench_rpc.h"

void bench_prog_1(struct svc_req* request, SVCXPRT* transport);

void* ping_1_svc(void* argument, struct svc_req* request) {
  (void)request;
  static char nothing;
  (void)argument;
  return &nothing;
}

int* add_1_svc(add_args* argument, struct svc_req* request) {
  (void)request;
  static int sum;
  sum = argument->a + argument->b;
  return &sum;
}

blob* echo_bytes_1_svc(blob* argument, struct svc_req* request) {
  (void)request;
  return argument;
}

entries* echo_entries_1_svc(entries* argument, struct svc_req* request) {
  (void)request;
  return argument;
}

int main(void) {
  int sock = socket(AF_INET, SOCK_STREAM, 0);
  struct sockaddr_in address;
  memset(&address, 0, sizeof address);
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (sock < 0 || bind(sock, (struct sockaddr*)&address, sizeof address) != 0 ||
      listen(sock, 8) != 0 || getsockname(sock, (struct sockaddr*)&address, &length) != 0)
    return 2;
  SVCXPRT* transport = svctcp_create(sock, 0, 0);
  if (!transport || !svc_register(transport, BENCH_PROG, BENCH_VERS, bench_prog_1, 0)) return 3;
  printf("%d\n", ntohs(address.sin_port));
  fflush(stdout);
  svc_run();
  return 0;
}
