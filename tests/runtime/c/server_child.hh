#pragma once

// A server of generated code in a child process: it sends its binding handle, serves until the
// test ends, and is then killed by its process id.

#include <string>

#include "child_process.hh"

namespace crun_test {

using tevt::Child;
using tevt::read_line;

class ServerChild {
 public:
  // serve writes the handle and a newline to the descriptor it is given, then serves for ever.
  explicit ServerChild(void (*serve)(int handle_fd))
      : child_([serve](int fd) { serve(fd); }), handle_(read_line(child_.out())) {}

  void stop() { child_.kill_now(); }

  const std::string& handle() const { return handle_; }

 private:
  Child child_;
  std::string handle_;
};

}  // namespace crun_test
