#pragma once

// A test's helper process: a body that runs in a process of its own and tells the test what it
// needs, one line at a time, through a pipe. Only the process started here is ever ended, by its
// id; it is killed when its owner goes, and also when the test itself dies.

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

namespace tevt {

// The next line from fd without its newline, or `missing` when none is whole within `wait` or
// the writer closes its end first.
inline std::string read_line(int fd, std::chrono::milliseconds wait = std::chrono::seconds(10),
                             const std::string& missing = "<timeout>") {
  std::string line;
  const auto deadline = std::chrono::steady_clock::now() + wait;
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd readable{fd, POLLIN, 0};
    if (poll(&readable, 1, 50) <= 0) continue;
    char c = 0;
    if (read(fd, &c, 1) != 1) break;
    if (c == '\n') return line;
    line += c;
  }
  return missing;
}

// A pipe made before a child process, so that the test keeps one end and the child the other.
// Each process closes the end it does not use; the ends still open close with the pipe.
class Pipe {
 public:
  Pipe() {
    if (pipe(ends_) != 0) ends_[0] = ends_[1] = -1;
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  ~Pipe() {
    close_read_end();
    close_write_end();
  }

  int read_end() const { return ends_[0]; }
  int write_end() const { return ends_[1]; }
  void close_read_end() { close_end(0); }
  void close_write_end() { close_end(1); }

 private:
  void close_end(int which) {
    if (ends_[which] >= 0) close(ends_[which]);
    ends_[which] = -1;
  }

  int ends_[2];
};

// Runs body(the write end of a pipe) in a child process. Made before the test starts a thread,
// since only the forking thread goes on in the child.
class Child {
 public:
  template <typename Body>
  explicit Child(Body body) {
    int ends[2];
    if (pipe(ends) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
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

  // Ends the child at once and reaps it; nothing once it is gone.
  void kill_now() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

  // Waits up to `limit` for the child to end by itself and answers its status as waitpid gives
  // it; -1 when it is gone already, or still runs when the time is up (it then runs on).
  int wait(std::chrono::milliseconds limit = std::chrono::minutes(10)) {
    if (pid_ <= 0) return -1;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = -1;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() >= deadline) return -1;
      poll(nullptr, 0, 10);
    }
    pid_ = -1;
    return status;
  }

  // The read end of the child's pipe.
  int out() const { return out_; }

  // The next line the child wrote, as read_line gives it.
  std::string line(std::chrono::milliseconds wait = std::chrono::seconds(10)) const {
    return read_line(out_, wait);
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
};

}  // namespace tevt
