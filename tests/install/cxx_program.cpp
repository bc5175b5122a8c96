// A C++ program built against the installed tree: a server, a true object and its binding
// handle, turned back into the object.
#include <tev.hh>

namespace {

class Thing final : public tevObject {
 public:
  static tev_Class type;
  Thing() { TEVInstanceClassRecord = type; }
  void* TEVCastDown(tev_Class cast_to) override {
    return !cast_to || cast_to == type ? this : nullptr;
  }
};

tev_Class Thing::type = nullptr;

}  // namespace

int main() {
  tev_SetAssertionFailureAction(3);
  tev::EnterOTMu();
  Thing::type =
      tev::DefineObjectType("installed.Thing", "", "tev:installed-thing-of-a-cxx-check", nullptr,
                            tev_kernelFALSE, tev_kernelFALSE, nullptr, 0, 0, nullptr);
  tev::ObjectTypeDefined(Thing::type);
  tev::ExitOTMu();

  auto* server = new tevServer(nullptr, nullptr);
  if (!server->AddPort(nullptr, nullptr, tev_TRUE)) return 1;
  tev::SetDefaultServer(server);
  Thing thing;
  const char* sbh = thing.TEVStringBindingHandle();
  if (!sbh) return 2;
  return tev::SBHToObject(const_cast<char*>(sbh), Thing::type) == &thing ? 0 : 4;
}
