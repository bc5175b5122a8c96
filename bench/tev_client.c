/* Our C client of the benchmark: calls the Bench object whose binding handle is its first
   argument through the generated stubs. BENCH_THREADS=1 in the environment calls with threads. */
#include <string.h>

#include "bench.h"
#include "loop.h"

/* The binding and the two arguments that main prepares before the clock starts. The calls only
   read them, so one set serves the whole run. */
struct client {
  bench_Bench target;
  bench_Bytes block;
  bench_Entries list;
};

/* Even n pings, odd n adds: n = 7 sends 7 and 14 and expects 21. Each call starts with a zeroed
   environment, so an earlier outcome can't be taken for its own. */
static int call_small(void* rock, unsigned long n) {
  struct client* c = rock;
  CORBA_Environment env = {0};
  if (n % 2 == 0) {
    bench_Bench_ping(c->target, &env);
    return TEV_C_SUCCESSFUL(&env);
  }
  const CORBA_long sum = bench_Bench_add(c->target, (CORBA_long)n, 2 * (CORBA_long)n, &env);
  /* The environment is tested first because the sum means something only when the call succeeded. */
  return TEV_C_SUCCESSFUL(&env) && sum == 3 * (CORBA_long)n;
}

static int call_bytes(void* rock, unsigned long n) {
  (void)n;
  struct client* c = rock;
  CORBA_Environment env = {0};
  bench_Bytes* back = bench_Bench_echoBytes(c->target, &c->block, &env);
  if (!TEV_C_SUCCESSFUL(&env) || !back) return 0;
  /* The length test comes first and cuts the expression short, so memcmp reads no further than
     either buffer's length. */
  const int same = back->_length == c->block._length &&
                   memcmp(back->_buffer, c->block._buffer, back->_length) == 0;
  /* Two steps: the first releases what the sequence holds, the second the sequence block itself.
     The order matters, since back can't be used after CORBA_free. */
  bench_Bytes__Free(back);
  CORBA_free(back);
  return same;
}

static int call_entries(void* rock, unsigned long n) {
  (void)n;
  struct client* c = rock;
  CORBA_Environment env = {0};
  bench_Entries* back = bench_Bench_echoEntries(c->target, &c->list, &env);
  if (!TEV_C_SUCCESSFUL(&env) || !back) return 0;
  int same = back->_length == c->list._length;
  /* A length mismatch leaves same at 0 and skips the loop, yet the reply is still freed below. */
  for (unsigned long i = 0; same && i < back->_length; ++i) {
    const bench_Entry *got = &back->_buffer[i], *sent = &c->list._buffer[i];
    same =
        got->a == sent->a && got->b == sent->b && got->r == sent->r && strcmp(got->s, sent->s) == 0;
  }
  bench_Entries__Free(back);
  CORBA_free(back);
  return same;
}

int main(int argc, char** argv) {
  struct bench_args args;
  if (!bench_parse(argc, argv, &args)) return 2;
  const char* threads = getenv("BENCH_THREADS");
  /* Only the exact value 1 turns threads on; unset or anything else skips this step. It is done
     before the stubs are initialized and the binding is made. */
  if (threads && strcmp(threads, "1") == 0 &&
      !TEV_C_EnableThreads(tev_InitializeOSThreading, tev_OSForkNewThread))
    return 3;
  bench__Initialize();
  CORBA_Environment env = {0};
  struct client c = {bench_Bench__CreateFromSBH(args.address, &env), {0}, {0}};
  if (!TEV_C_SUCCESSFUL(&env)) return 3;

  c.block._buffer = malloc(args.size + 1);
  c.block._length = c.block._maximum = args.size;
  for (unsigned long i = 0; i < args.size; ++i) c.block._buffer[i] = bench_byte(i);
  c.list._buffer = calloc(args.size + 1, sizeof(bench_Entry));
  c.list._length = c.list._maximum = args.size;
  for (unsigned long i = 0; i < args.size; ++i) {
    bench_Entry* e = &c.list._buffer[i];
    e->a = bench_entry_a(i);
    e->b = bench_entry_b(i);
    e->r = bench_entry_r(i);
    /* CORBA_string_alloc adds room for the terminator itself, so it takes 8 where malloc would
       need 9. */
    e->s = CORBA_string_alloc(BENCH_NAME_LENGTH);
    bench_entry_name(i, e->s);
  }
  /* Indexed by enum bench_workload, so the order must stay small, bytes, entries. */
  bench_call calls[] = {call_small, call_bytes, call_entries};
  return bench_run(calls[args.workload], &c, args.seconds);
}
