// The other ORB's side of the interop tests, built from interop.idl with that ORB's own compiler
// and libraries. "orb_peer server" prints the IOR of its object "main" and serves; "orb_peer
// client IOR" runs every check against the object that IOR names and exits 0 when all passed.
// Its true methods do what interop_server.c does, so that one list of checks holds for both.

#include <cstdio>
#include <cstring>
#include <string>

#include "interop.hh"

namespace {

// Plays either side of a CORBA conversation, chosen by the first program argument. main creates
// and activates two Peer servants in both modes, the first of them known to the second. As a
// server it prints the main object's IOR and runs the ORB; as a client it narrows the IOR it was
// given and passes that peer, with its own main object, to run_checks. Each failed check adds to
// failures, which decides the exit status, while an exception that escapes the checks ends the run
// with status 1.
class Peer : public POA_interop::Peer {
 public:
  // The reference passed in is only borrowed, and other_ releases what it holds, so it needs a
  // duplicate of its own.
  explicit Peer(interop::Base_ptr other) : other_(interop::Base::_duplicate(other)) {}

  // The caller of a servant method frees the returned string, so it must come from string_dup and
  // not point into the temporary.
  char* shout(const char* t) override { return CORBA::string_dup((std::string(t) + "!").c_str()); }

  CORBA::Long text_length(const char* t) override {
    return static_cast<CORBA::Long>(std::strlen(t));
  }

  interop::Point* move(const interop::Point& p, CORBA::Long dx) override {
    auto* moved = new interop::Point;
    moved->x = p.x + dx;
    moved->y = p.y;
    // Assigning a non-const char* hands the string over to the member, which frees it later.
    moved->name = CORBA::string_dup((std::string(p.name.in()) + "'").c_str());
    return moved;
  }

  CORBA::Long sum(const interop::Numbers& n, CORBA::Long& count) override {
    CORBA::Long total = 0;
    for (CORBA::ULong i = 0; i < n.length(); ++i) total += n[i];
    count = static_cast<CORBA::Long>(n.length());
    return total;
  }

  interop::Shape* reshape(const interop::Shape& s) override {
    auto* out = new interop::Shape;
    if (s._d() == 1) {
      out->radius(s.radius() * 2);
    } else if (s._d() == 2) {
      out->label((std::string(s.label()) + "+").c_str());
    } else {
      // A copy, because s is const and its points cannot be changed in place.
      interop::Numbers points(s.points());
      for (CORBA::ULong i = 0; i < points.length(); ++i) points[i] += 1;
      out->points(points);
      // Has to follow points(), which selects the default arm under a discriminant of its own
      // choice. Setting it again restores the caller's value, such as 7, and is allowed because
      // that value names the same arm.
      out->_d(s._d());
    }
    return out;
  }

  void refuse(CORBA::Long code) override {
    if (code != 0) throw interop::Refused(code);
  }

  void note(const char* t) override { noted_ = t; }
  char* noted() override { return CORBA::string_dup(noted_.c_str()); }

  // The returned reference is released after the reply, so the method gives away a duplicate and
  // leaves the argument's own reference alone.
  interop::Peer_ptr same(interop::Peer_ptr p) override { return interop::Peer::_duplicate(p); }
  interop::Base_ptr whoami() override { return interop::Base::_duplicate(other_); }

 private:
  interop::Base_var other_;
  std::string noted_;
};

int failures = 0;

// Reports and counts a failure without stopping, so one run shows every check that fails.
void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "orb_peer: check failed: %s\n", what);
  ++failures;
}

// The object `mine` is this program's own, passed to the server and expected back.
void run_checks(interop::Peer_ptr peer, interop::Peer_ptr mine) {
  CORBA::String_var loud = peer->shout("hey");
  check(std::strcmp(loud.in(), "hey!") == 0, "shout");
  check(peer->text_length("four") == 4, "text_length");

  interop::Point p;
  p.x = 3;
  p.y = -4;
  p.name = CORBA::string_dup("pt");
  interop::Point_var moved = peer->move(p, 10);
  check(moved->x == 13 && moved->y == -4 && std::strcmp(moved->name.in(), "pt'") == 0, "move");

  interop::Numbers n;
  n.length(4);
  // Gives 1, 11, 21 and 31, which add up to 64.
  for (CORBA::ULong i = 0; i < 4; ++i) n[i] = static_cast<CORBA::Long>(i * 10 + 1);
  CORBA::Long count = 0;
  check(peer->sum(n, count) == 64 && count == 4, "sum and its out argument");
  n.length(0);
  // The count still holds 4 from the call before, so a 0 here shows that the out argument was
  // written.
  check(peer->sum(n, count) == 0 && count == 0, "sum of nothing");

  interop::Shape circle;
  circle.radius(1.25);
  interop::Shape_var bigger = peer->reshape(circle);
  // 1.25 and 2.5 are exact in binary, so comparing doubles with == is sound here.
  check(bigger->_d() == 1 && bigger->radius() == 2.5, "union, double arm");
  interop::Shape label;
  label.label("tag");
  interop::Shape_var tagged = peer->reshape(label);
  check(tagged->_d() == 2 && std::strcmp(tagged->label(), "tag+") == 0, "union, string arm");
  interop::Shape points;
  interop::Numbers three;
  three.length(3);
  three[0] = 1, three[1] = 2, three[2] = 3;
  points.points(three);
  // 7 is neither 1 nor 2, so it stays within the default arm. It is set after points() because
  // that call picks a discriminant itself.
  points._d(7);
  interop::Shape_var shifted = peer->reshape(points);
  check(shifted->_d() == 7 && shifted->points().length() == 3 && shifted->points()[2] == 4,
        "union, default arm");

  try {
    peer->refuse(42);
    // Reached only if refuse returned without raising.
    check(false, "refuse raises");
  } catch (const interop::Refused& refused) {
    check(refused.code == 42, "refuse's exception value");
  }
  // Must return normally; an exception here is not caught in this function but ends the run in
  // main.
  peer->refuse(0);

  // A one-way call is not ordered before the calls that follow it: its answer may lag.
  peer->note("one way");
  std::string noted;
  // Asks up to 200 times with 10 ms before each try but the first, so it waits about two seconds
  // plus the calls themselves.
  for (int i = 0; i < 200 && noted != "one way"; ++i) {
    if (i > 0) omni_thread::sleep(0, 10 * 1000 * 1000);
    CORBA::String_var text = peer->noted();
    noted = text.in();
  }
  check(noted == "one way", "one-way call arrived");

  interop::Peer_var back = peer->same(mine);
  check(!CORBA::is_nil(back) && back->_is_equivalent(mine), "own object passed and returned");
  interop::Peer_var itself = peer->same(peer);
  check(!CORBA::is_nil(itself) && itself->_is_equivalent(peer), "server's object returned");

  interop::Base_var other = peer->whoami();
  // The static type is only Base, so the more derived type has to be found out at run time.
  check(!CORBA::is_nil(other) && other->_is_a("IDL:interop/Peer:1.0"), "other object is a Peer");
  interop::Peer_var narrowed = interop::Peer::_narrow(other);
  check(!CORBA::is_nil(narrowed), "other object narrows");
  if (!CORBA::is_nil(narrowed)) {
    CORBA::String_var twice = narrowed->shout("two");
    check(std::strcmp(twice.in(), "two!") == 0, "call on the returned object");
  }
  check(!peer->_is_a("IDL:interop/Unknown:1.0"), "_is_a of an unknown type");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: orb_peer server | orb_peer client IOR\n");
    return 2;
  }
  const std::string mode = argv[1];
  // Only the loopback address, on a port the system chooses.
  int orb_argc = 3;
  char a0[] = "orb_peer", a1[] = "-ORBendPoint", a2[] = "giop:tcp:127.0.0.1:";
  // The ORB gets this fixed list instead of argv, so the mode and the IOR never reach its option
  // parsing. The count of 3 leaves out the closing null.
  char* orb_argv[] = {a0, a1, a2, nullptr};
  try {
    CORBA::ORB_var orb = CORBA::ORB_init(orb_argc, orb_argv);
    CORBA::Object_var root = orb->resolve_initial_references("RootPOA");
    PortableServer::POA_var poa = PortableServer::POA::_narrow(root);
    // Created first because the main servant needs a reference to it. Its own other_ is nil, so
    // whoami called on it answers nil.
    auto* other = new Peer(interop::Base::_nil());
    PortableServer::ObjectId_var other_id = poa->activate_object(other);
    CORBA::Object_var other_ref = poa->id_to_reference(other_id.in());
    interop::Base_var other_base = interop::Base::_narrow(other_ref);
    auto* main_servant = new Peer(other_base);
    PortableServer::ObjectId_var main_id = poa->activate_object(main_servant);
    CORBA::Object_var main_ref = poa->id_to_reference(main_id.in());
    // A POA manager starts out holding requests, so without this calls on the servants would wait.
    // The client needs it too, since it passes its own object to the server.
    poa->the_POAManager()->activate();
    if (mode == "server") {
      CORBA::String_var ior = orb->object_to_string(main_ref);
      std::printf("%s\n", ior.in());
      // run() blocks, and output to a pipe is buffered, so without the flush the reader would wait
      // for the IOR.
      std::fflush(stdout);
      orb->run();
      return 0;
    }
    if (mode != "client" || argc < 3) return 2;
    CORBA::Object_var target = orb->string_to_object(argv[2]);
    interop::Peer_var peer = interop::Peer::_narrow(target);
    // Narrowing gives nil, not an exception, when the object is of another type.
    if (CORBA::is_nil(peer)) {
      std::fprintf(stderr, "orb_peer: the IOR does not name a Peer\n");
      return 1;
    }
    interop::Peer_var mine = interop::Peer::_narrow(main_ref);
    run_checks(peer, mine);
    orb->destroy();
  } catch (const CORBA::SystemException& e) {
    // SystemException derives from Exception, so its handler comes first; in the other order the
    // general one would take it and the minor code would be lost.
    std::fprintf(stderr, "orb_peer: system exception %s, minor %lu\n", e._name(),
                 static_cast<unsigned long>(e.minor()));
    return 1;
  } catch (const CORBA::Exception& e) {
    std::fprintf(stderr, "orb_peer: exception %s\n", e._name());
    return 1;
  }
  return failures == 0 ? 0 : 1;
}
