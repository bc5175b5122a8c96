// The omniORB peer's server: serves one Bench object on 127.0.0.1 and prints its IOR on the first
// line. Each method copies its argument into its result.
#include <iostream>

#include "bench.hh"

namespace {

class Bench : public POA_benchmark::Bench {
 public:
  void ping() override {}
  CORBA::Long add(CORBA::Long a, CORBA::Long b) override { return a + b; }
  benchmark::Bytes* echo_bytes(const benchmark::Bytes& data) override {
    return new benchmark::Bytes(data);
  }
  benchmark::Entries* echo_entries(const benchmark::Entries& entries) override {
    return new benchmark::Entries(entries);
  }
};

}  // namespace

int main(int argc, char** argv) {
  CORBA::ORB_var orb = CORBA::ORB_init(argc, argv);
  CORBA::Object_var root = orb->resolve_initial_references("RootPOA");
  PortableServer::POA_var poa = PortableServer::POA::_narrow(root);
  PortableServer::Servant_var<Bench> servant = new Bench;
  PortableServer::ObjectId_var id = poa->activate_object(servant);
  CORBA::Object_var object = servant->_this();
  CORBA::String_var ior = orb->object_to_string(object);
  std::cout << ior.in() << std::endl;
  poa->the_POAManager()->activate();
  orb->run();
  return 0;
}
