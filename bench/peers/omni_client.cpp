// The omniORB peer's client: calls the Bench object whose IOR is its first argument.
#include <cstring>

#include "bench.hh"
#include "loop.h"

namespace {

// Built once in main and handed to each call as its rock, so the cost of filling block and list
// stays out of the timed loop.
struct Client {
  benchmark::Bench_var target;
  benchmark::Bytes block;
  benchmark::Entries list;
};

// Even n pings and odd n adds: n = 3 sends add(3, 6) and expects 9. In the CORBA C++ mapping a
// failed call throws, so getting past ping() is itself the proof of success.
int call_small(void* rock, unsigned long n) {
  auto* c = static_cast<Client*>(rock);
  if (n % 2 == 0) {
    c->target->ping();
    return 1;
  }
  const auto a = static_cast<CORBA::Long>(n);
  return c->target->add(a, 2 * a) == 3 * a;
}

int call_bytes(void* rock, unsigned long) {
  auto* c = static_cast<Client*>(rock);
  // The _var owns the returned sequence and frees it on every way out.
  benchmark::Bytes_var back = c->target->echo_bytes(c->block);
  return back->length() == c->block.length() &&
         std::memcmp(back->get_buffer(), c->block.get_buffer(), back->length()) == 0;
}

int call_entries(void* rock, unsigned long) {
  auto* c = static_cast<Client*>(rock);
  benchmark::Entries_var back = c->target->echo_entries(c->list);
  if (back->length() != c->list.length()) return 0;
  for (CORBA::ULong i = 0; i < back->length(); ++i) {
    const benchmark::Entry &got = back[i], &sent = c->list[i];
    if (got.a != sent.a || got.b != sent.b || got.r != sent.r ||
        std::strcmp(got.s.in(), sent.s.in()) != 0)
      return 0;
  }
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  // ORB_init removes the -ORB options it recognises from argc and argv, so it has to run before
  // bench_parse, which insists on exactly five arguments.
  CORBA::ORB_var orb = CORBA::ORB_init(argc, argv);
  bench_args args{};
  if (!bench_parse(argc, argv, &args)) return 2;
  Client c;
  CORBA::Object_var object = orb->string_to_object(args.address);
  c.target = benchmark::Bench::_narrow(object);
  if (CORBA::is_nil(c.target)) return 3;

  const auto size = static_cast<CORBA::ULong>(args.size);
  c.block.length(size);
  for (CORBA::ULong i = 0; i < size; ++i) c.block[i] = bench_byte(i);
  c.list.length(size);
  for (CORBA::ULong i = 0; i < size; ++i) {
    char name[BENCH_NAME_LENGTH + 1];
    bench_entry_name(i, name);
    c.list[i].a = bench_entry_a(i);
    c.list[i].b = bench_entry_b(i);
    c.list[i].r = bench_entry_r(i);
    // A string member adopts a plain char*, and name is a stack buffer, so the member needs a heap
    // copy of its own.
    c.list[i].s = CORBA::string_dup(name);
  }
  const bench_call calls[] = {call_small, call_bytes, call_entries};
  const int status = bench_run(calls[args.workload], &c, args.seconds);
  orb->destroy();
  return status;
}
