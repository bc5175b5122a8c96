// Binding handles in their four forms ("tev:", "IOR:", "iiop:" and "http:"): the input is a
// handle as a peer or a file hands one over. Parsing it, looking at its server and making the
// object it names end in an object or an error, never in a crash, a hang or the network.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "harness.hh"

extern "C" {
#include "kinds.h"
#include "shapes.h"
}

namespace {

void parse(const char* text) {
  char *ih = nullptr, *sid = nullptr, *mstid = nullptr, *cinfo = nullptr;
  tev_cardinal length = 0;
  tev_Error err = TEV_INIT_NO_ERR;
  if (tev_ParseSBH(text, &ih, &sid, &mstid, &cinfo, &length, &err)) {
    tev_free(ih);
    tev_free(sid);
    tev_free(mstid);
  }
  tev_FreeErrp(&err);
}

void consider(const char* text) {
  tev_Server server = nullptr;
  tev_Error err = TEV_INIT_NO_ERR;
  tev_ConsiderSBH(text, &server, &err);
  tev_FreeErrp(&err);
}

// Makes the object, reads its handle back, and lets it go again.
void make_object(const char* text) {
  tev_Error err = TEV_INIT_NO_ERR;
  tev_Class type = _kinds_Base__TEVType;
  tev_Object object = tev_ObjectOfSBH(text, type, &err);
  if (!object) {
    tev_FreeErrp(&err);
    return;
  }
  tev_Server server = tev_ServerOfObject(object);
  (void)tev_SBHOfObject(object);
  tev_DHolds(object, 1);
  tev_FreeErrp(&(err = tev_DeltaHolds(object, -1)));
  tev_ExitServer(server, type);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool prepared = [] {
    fuzz::prepare_kernel();
    kinds__Initialize();
    shapes__Initialize();
    return true;
  }();
  (void)prepared;
  const std::string text(reinterpret_cast<const char*>(data), size);
  parse(text.c_str());
  consider(text.c_str());
  make_object(text.c_str());
  return 0;
}
