#pragma once

// A program of the other ORB's, run by the interop tests.

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "child_process.hh"

namespace interop_test {

// A program of the other ORB's, run with its output read through a pipe; killed by its process
// id when the test is done with it.
class Program {
 public:
  explicit Program(std::vector<std::string> args)
      : child_([args](int out) mutable {
          dup2(out, 1);
          dup2(out, 2);
          close(out);
          std::vector<char*> argv;
          for (std::string& a : args) argv.push_back(a.data());
          argv.push_back(nullptr);
          execv(argv[0], argv.data());
          _exit(127);
        }) {}

  // Output up to the first newline, waiting ten seconds at most.
  std::string line() {
    read_until([&] { return output_.find('\n') != std::string::npos; });
    return output_.substr(0, output_.find('\n'));
  }

  // Reads to the end, for 30 seconds at most, and answers the exit status (-1: none in time).
  int finish() {
    read_until([] { return false; }, 300);
    const int status = child_.wait(std::chrono::seconds(1));
    if (status == -1) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  const std::string& output() const { return output_; }

 private:
  template <class Done>
  void read_until(Done done, int polls = 100) {
    for (int i = 0; i < polls && !done(); ++i) {
      pollfd readable{child_.out(), POLLIN, 0};
      if (poll(&readable, 1, 100) <= 0) continue;
      char buffer[4096];
      const ssize_t n = read(child_.out(), buffer, sizeof buffer);
      if (n <= 0) return;
      output_.append(buffer, static_cast<size_t>(n));
    }
  }

  tevt::Child child_;
  std::string output_;
};

}  // namespace interop_test
