/* The rpcgen peer's client: calls the rpcgen server on 127.0.0.1 whose port is its first
   argument, through the generated stubs. */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <string.h>

#include "bench_rpc.h"
#include "loop.h"

/* main fills block and list once; the calls send them unchanged and compare each reply with them. */
struct client {
  CLIENT* rpc;
  blob block;
  entries list;
};

static int call_small(void* rock, unsigned long n) {
  struct client* c = rock;
  /* ping has no result to check: the stub answers a non-null pointer when the call worked and NULL
     when it failed. */
  if (n % 2 == 0) return ping_1(NULL, c->rpc) != NULL;
  add_args args = {(int)n, 2 * (int)n};
  /* The sum lies in the stub's static storage, which the next add_1 overwrites, so it is read at
     once and not freed. For n = 5 the call sends 5 and 10 and expects 15. */
  int* sum = add_1(&args, c->rpc);
  return sum && *sum == 3 * (int)n;
}

static int call_bytes(void* rock, unsigned long n) {
  (void)n;
  struct client* c = rock;
  blob* back = echo_bytes_1(&c->block, c->rpc);
  if (!back) return 0;
  const int same = back->blob_len == c->block.blob_len &&
                   memcmp(back->blob_val, c->block.blob_val, back->blob_len) == 0;
  /* Releases what decoding allocated for the reply, not the static blob that back points to. It
     has to follow the comparison, which reads that memory. */
  xdr_free((xdrproc_t)xdr_blob, (char*)back);
  return same;
}

static int call_entries(void* rock, unsigned long n) {
  (void)n;
  struct client* c = rock;
  entries* back = echo_entries_1(&c->list, c->rpc);
  if (!back) return 0;
  int same = back->entries_len == c->list.entries_len;
  /* Starting from the length check, same stops the loop at the first difference, so a reply of
     another length is not indexed at all. */
  for (u_int i = 0; same && i < back->entries_len; ++i) {
    const entry *got = &back->entries_val[i], *sent = &c->list.entries_val[i];
    same =
        got->a == sent->a && got->b == sent->b && got->r == sent->r && strcmp(got->s, sent->s) == 0;
  }
  xdr_free((xdrproc_t)xdr_entries, (char*)back);
  return same;
}

int main(int argc, char** argv) {
  struct bench_args args;
  if (!bench_parse(argc, argv, &args)) return 2;
  struct sockaddr_in address;
  memset(&address, 0, sizeof address);
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons((unsigned short)atoi(args.address));
  int sock = RPC_ANYSOCK;
  /* With a port already in the address the library connects straight to it and does not ask the
     port mapper. RPC_ANYSOCK makes it open the socket itself, and the zeros pick default buffer
     sizes. */
  struct client c = {clnttcp_create(&address, BENCH_PROG, BENCH_VERS, &sock, 0, 0), {0}, {0}};
  if (!c.rpc) return 3;

  c.block.blob_len = (u_int)args.size;
  /* The spare byte avoids malloc(0), which may return NULL, when SIZE is 0. */
  c.block.blob_val = malloc(args.size + 1);
  for (unsigned long i = 0; i < args.size; ++i) c.block.blob_val[i] = (char)bench_byte(i);
  c.list.entries_len = (u_int)args.size;
  c.list.entries_val = calloc(args.size + 1, sizeof(entry));
  for (unsigned long i = 0; i < args.size; ++i) {
    entry* e = &c.list.entries_val[i];
    e->a = bench_entry_a(i);
    e->b = bench_entry_b(i);
    e->r = bench_entry_r(i);
    e->s = malloc(BENCH_NAME_LENGTH + 1);
    bench_entry_name(i, e->s);
  }
  bench_call calls[] = {call_small, call_bytes, call_entries};
  return bench_run(calls[args.workload], &c, args.seconds);
}
