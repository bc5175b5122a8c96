#pragma once

// A faults server in a process of its own, started from its program with a protocol stack,
// and what the test can read of it: its handle, its lines, its resident memory, descriptors and
// threads. Only the process started here is ever ended, by its id.

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "child_process.hh"

namespace faults_test {

class ServedTarget {
 public:
  // argv: the server's arguments after its program, e.g. {"sunrpc", "udp_127.0.0.1_0"}.
  ServedTarget(const std::string& program, const std::vector<std::string>& args) {
    int out[2];
    if (pipe(out) != 0) return;
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlives the test
      if (getppid() != parent) _exit(126);
      dup2(out[1], STDOUT_FILENO);
      close(out[0]);
      close(out[1]);
      std::vector<char*> argv{const_cast<char*>(program.c_str())};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(out[1]);
    out_ = out[0];
    handle_ = read_line(std::chrono::seconds(20));
  }

  ~ServedTarget() {
    kill_now();
    if (out_ >= 0) close(out_);
  }

  ServedTarget(const ServedTarget&) = delete;
  ServedTarget& operator=(const ServedTarget&) = delete;

  const std::string& handle() const { return handle_; }
  pid_t pid() const { return pid_; }

  // The TCP or UDP port of the handle's first contact, or 0.
  int port() const {
    for (const char* kind : {"tcp_127.0.0.1_", "udp_127.0.0.1_"}) {
      const size_t at = handle_.find(kind);
      if (at != std::string::npos) return std::atoi(handle_.c_str() + at + 14);
    }
    return 0;
  }

  // The next line the server prints, without its newline; empty after the wait or at the end.
  std::string read_line(std::chrono::milliseconds wait) const {
    return out_ >= 0 ? tevt::read_line(out_, wait, "") : std::string();
  }

  // The server's wait status once it has ended by itself within the wait (it is then reaped),
  // or -1 while it still runs.
  int ended_status(std::chrono::milliseconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (pid_ > 0) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return status;
      }
      if (std::chrono::steady_clock::now() >= deadline) break;
      poll(nullptr, 0, 5);
    }
    return -1;
  }

  // Ends the server at once and reaps it.
  void kill_now() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

  // A field of /proc/<pid>/status in its own unit (kB for VmRSS), or -1.
  long status_field(const std::string& name) const {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    std::string key;
    while (status >> key) {
      if (key == name + ":") {
        long value = -1;
        status >> value;
        return value;
      }
      status.ignore(1 << 16, '\n');
    }
    return -1;
  }

  long resident_kib() const { return status_field("VmRSS"); }
  long threads() const { return status_field("Threads"); }
  long descriptors() const {
    std::error_code ec;
    long count = 0;
    for (std::filesystem::directory_iterator it("/proc/" + std::to_string(pid_) + "/fd", ec), end;
         !ec && it != end; it.increment(ec))
      ++count;
    return ec ? -1 : count;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string handle_;
};

}  // namespace faults_test
