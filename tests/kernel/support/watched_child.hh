#pragma once

// Runs a piece of code in a child process and watches its standard error, for failures that
// never return (the endless sleep of the default failure action).

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>

namespace tevtest {

struct ChildOutcome {
  std::string output;  // what the child wrote to standard error
  bool still_running;  // it had not ended when `awaited` appeared (it was then killed)
};

// Runs body in a child and reads its standard error until `awaited` appears, the child ends or
// five seconds pass. A child still running then is killed.
inline ChildOutcome run_in_child(const std::function<void()>& body, const std::string& awaited) {
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) return {"pipe failed", false};
  const pid_t child = fork();
  if (child == 0) {
    dup2(pipe_ends[1], STDERR_FILENO);
    close(pipe_ends[0]);
    body();
    _exit(0);
  }
  close(pipe_ends[1]);
  ChildOutcome outcome{"", false};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (outcome.output.find(awaited) == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    pollfd readable{pipe_ends[0], POLLIN, 0};
    if (poll(&readable, 1, 100) <= 0) continue;
    char buffer[512];
    const ssize_t n = read(pipe_ends[0], buffer, sizeof buffer);
    if (n <= 0) break;
    outcome.output.append(buffer, static_cast<size_t>(n));
  }
  int status = 0;
  outcome.still_running = waitpid(child, &status, WNOHANG) == 0;
  if (outcome.still_running) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
  }
  close(pipe_ends[0]);
  return outcome;
}

}  // namespace tevtest
