#pragma once

// Code in a child process that talks to the test through a pipe, and a server of generated code
// in such a child: it sends its binding handle, serves until the test ends, and is then killed
// by its process id.

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <utility>

namespace crun_test {

// The next line from fd without its newline, or "<timeout>" after ten seconds.
inline std::string read_line(int fd) {
  std::string line;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd readable{fd, POLLIN, 0};
    if (poll(&readable, 1, 100) <= 0) continue;
    char c = 0;
    if (read(fd, &c, 1) != 1) break;
    if (c == '\n') return line;
    line += c;
  }
  return "<timeout>";
}

// Runs body(the write end of a pipe) in a child process, which is killed when this ends.
class Child {
 public:
  template <typename Body>
  explicit Child(Body body) {
    int ends[2];
    if (pipe(ends) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      // A test that fails hard must not leave its child behind.
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      close(ends[0]);
      body(ends[1]);
      _exit(0);
    }
    close(ends[1]);
    out_ = ends[0];
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() {
    kill_now();
    if (out_ >= 0) close(out_);
  }

  void kill_now() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

  // The read end of the child's pipe.
  int out() const { return out_; }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
};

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
