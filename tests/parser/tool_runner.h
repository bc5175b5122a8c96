// Runs a program in a directory with a deadline and collects what it wrote and how it ended.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace parser_test {

struct Outcome {
  int status = -1;         // the exit status, when the program exited
  int signal = 0;          // the signal that ended it, or 0
  bool timed_out = false;  // it was still running at the deadline and was killed
  std::string out;
  std::string err;
};

inline std::string contents(const std::filesystem::path& file) {
  std::ostringstream text;
  text << std::ifstream(file).rdbuf();
  return text.str();
}

// Runs program with args in directory, with input as its standard input; its output goes
// through files there. Sanitizer reports end the program with status 86, so that they are not
// taken for the program's own failures.
inline Outcome run(const std::string& program, const std::vector<std::string>& args,
                   const std::filesystem::path& directory, const std::string& input = "",
                   std::chrono::seconds deadline = std::chrono::seconds(20)) {
  const auto in_file = directory / ".stdin";
  const auto out_file = directory / ".stdout";
  const auto err_file = directory / ".stderr";
  std::ofstream(in_file) << input;
  const pid_t child = fork();
  if (child == 0) {
    if (chdir(directory.c_str()) != 0) _exit(127);
    const int out = open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int in = open(in_file.c_str(), O_RDONLY);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    unsetenv("TEVPATH");
    setenv("ASAN_OPTIONS", "exitcode=86", 1);
    setenv("UBSAN_OPTIONS", "exitcode=86:halt_on_error=1", 1);
    setenv("TSAN_OPTIONS", "exitcode=86", 1);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }

  Outcome outcome;
  int status = 0;
  const auto give_up = std::chrono::steady_clock::now() + deadline;
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > give_up) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      outcome.timed_out = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (WIFEXITED(status)) outcome.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status) && !outcome.timed_out) outcome.signal = WTERMSIG(status);
  outcome.out = contents(out_file);
  outcome.err = contents(err_file);
  return outcome;
}

}  // namespace parser_test
