#pragma once

// C objects and the kernel objects they stand for.

#include "tevchdrs.h"

namespace tevc {

// The index under which kernel objects keep their C objects.
tev_cardinal language_index();

// Holds a server entered for a type and exits it when it ends, unless it was handed on.
class EnteredServer {
 public:
  EnteredServer(tev_Server server, tev_Class type) : server_(server), type_(type) {
    tev_EnterServer(server_, type_);
  }

  // Takes over a server that the caller entered.
  struct Adopt {};
  EnteredServer(tev_Server server, tev_Class type, Adopt) : server_(server), type_(type) {}

  EnteredServer(const EnteredServer&) = delete;
  EnteredServer& operator=(const EnteredServer&) = delete;
  ~EnteredServer() {
    if (server_) tev_ExitServer(server_, type_);
  }

  // The caller takes over the exit.
  void pass_to_caller() { server_ = nullptr; }

 private:
  tev_Server server_;
  tev_Class type_;
};

// The C object of a kernel object whose server the caller entered for static_type (NULL: no
// check of the type), made from the surrogate registry when it has none. The server is exited
// in every case. NULL with inv_objref minor 17 for an object of another type than static_type,
// minor 0 when no C object can be made for its type.
TEV_C_OBJECT c_object_of(tev_Object object, tev_Class static_type, tev_Error* err);

}  // namespace tevc
