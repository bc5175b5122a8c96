// The true objects of the server targets through the generated C stubs, with the methods of the
// every-type server in C.

#include <cstdlib>

#include "stubs.hh"

extern "C" {
#include "kinds.h"
#include "shapes.h"
}

namespace fuzz {

TrueObjects serve_true_objects(const Protocol& protocol) {
  kinds__InitializeServer();
  shapes__InitializeServer();
  tev_Server server = TEV_C_InitializeServer(server_id, nullptr, protocol.pinfo,
                                             port_tinfo(protocol), nullptr, tev_TRUE);
  if (!server) std::abort();
  char diamond_ih[] = "diamond", canvas_ih[] = "canvas", extra_ih[] = "extra";
  // The Diamond's user data is the name that it answers.
  static char diamond_name[] = "diamond";
  kinds_Diamond diamond = kinds_Diamond__CreateTrue(diamond_ih, server, diamond_name);
  shapes_Canvas canvas = shapes_Canvas__CreateTrue(canvas_ih, server, nullptr);
  kinds_Extra extra = kinds_Extra__CreateTrue(extra_ih, server, nullptr);
  if (!diamond || !canvas || !extra) std::abort();
  TrueObjects objects{
      {TEV_C_SBHOfObject(diamond), TEV_C_SBHOfObject(canvas), TEV_C_SBHOfObject(extra)}, {}};
  if (char* ior = TEV_C_IOROfObject(diamond)) {
    objects.ior = ior;
    CORBA_free(ior);
  }
  return objects;
}

}  // namespace fuzz
