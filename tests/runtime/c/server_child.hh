#pragma once

// A server of generated code in a child process: it sends its binding handle through a pipe,
// serves until the test ends, and is then killed by its process id.

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace crun_test {

class ServerChild {
 public:
  // serve writes the handle to the descriptor it is given, then serves for ever.
  explicit ServerChild(void (*serve)(int handle_fd)) {
    int ends[2];
    if (pipe(ends) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      // A test that fails hard must not leave its server behind.
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      close(ends[0]);
      serve(ends[1]);
      _exit(0);
    }
    close(ends[1]);
    read_handle(ends[0]);
    close(ends[0]);
  }
  ServerChild(const ServerChild&) = delete;
  ServerChild& operator=(const ServerChild&) = delete;

  ~ServerChild() { stop(); }

  void stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }

  const std::string& handle() const { return handle_; }

 private:
  // One line, within ten seconds.
  void read_handle(int fd) {
    for (int waits = 0; waits < 100 && handle_.find('\n') == std::string::npos; ++waits) {
      pollfd readable{fd, POLLIN, 0};
      if (poll(&readable, 1, 100) <= 0) continue;
      char buffer[512];
      const ssize_t n = read(fd, buffer, sizeof buffer);
      if (n <= 0) break;
      handle_.append(buffer, static_cast<size_t>(n));
    }
    if (const size_t end = handle_.find('\n'); end != std::string::npos) handle_.resize(end);
  }

  pid_t pid_ = -1;
  std::string handle_;
};

}  // namespace crun_test
