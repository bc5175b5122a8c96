// A single-threaded C++ server in this process whose clients come and go: each is a program of
// its own that calls once and exits. The server frees every connection it served, which the
// descriptors show here and the leak check of a sanitized build shows of the records.

#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "calculator.hh"

namespace {

class Calculator final : public calculator_T_Calculator {
 public:
  tev_Integer divide(calculatorStatus* status, tev_Integer dividend, tev_Integer divisor) override {
    if (divisor != 0) return dividend / divisor;
    calculator_G::RaiseException(status, calculator_E_DivisionByZero, dividend);
    return 0;
  }
  calculator_T_Text greet(calculatorStatus*, calculator_T_Text name) override { return name; }
};

int open_descriptors() {
  DIR* dir = opendir("/proc/self/fd");
  if (!dir) return -1;
  int count = 0;
  while (readdir(dir)) ++count;
  closedir(dir);
  return count;
}

// Serves until the client has exited and the descriptors are back at the count given, or for
// five seconds at most; answers the client's exit status.
struct Watch {
  pid_t client;
  int descriptors;
  int status = -1;
  int stop = 0;
  int ticks = 0;
  void arm() {
    static const tev_Alarm alarm = tev_CreateAlarm();  // alarms are never destroyed
    tev_FineTime step{0, tev_FineTimeRate / 50};
    tev_SetAlarm(alarm, tev_FineTime_Add(tev_FineTime_Now(), step), tick, this);
  }
  static void tick(void* rock) {
    auto* watch = static_cast<Watch*>(rock);
    if (watch->status < 0 && waitpid(watch->client, &watch->status, WNOHANG) != watch->client) {
      watch->status = -1;
    }
    const bool done = watch->status >= 0 && open_descriptors() == watch->descriptors;
    if (done || ++watch->ticks > 250) {
      tev::ExitMainLoop(&watch->stop);
      return;
    }
    watch->arm();
  }
};

TEST(ServedConnections, ASingleThreadedServerFreesTheConnectionOfEachClientThatWent) {
  auto* server = new tevServer(nullptr, nullptr);  // serves until the process ends
  char rm[] = "sunrpcrm", tcp[] = "tcp_127.0.0.1_0";
  char* tinfo[] = {rm, tcp, nullptr};
  ASSERT_TRUE(server->AddPort("sunrpc", tinfo, tev_TRUE));
  tev::SetDefaultServer(server);
  static Calculator calculator;
  const char* found = calculator.TEVStringBindingHandle();
  ASSERT_NE(found, nullptr);
  std::string sbh = found;

  const int descriptors = open_descriptors();
  for (int client = 0; client < 3; ++client) {
    const pid_t pid = fork();
    if (pid == 0) {
      char* argv[] = {const_cast<char*>(CALCULATOR_CLIENT), sbh.data(), nullptr};
      execv(argv[0], argv);
      _exit(127);
    }
    ASSERT_GT(pid, 0);
    Watch watch{pid, descriptors};
    watch.arm();
    tevServer::Stoppable_Run(&watch.stop);
    if (watch.status < 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    ASSERT_TRUE(WIFEXITED(watch.status)) << client;
    EXPECT_EQ(WEXITSTATUS(watch.status), 0) << client;
    EXPECT_EQ(open_descriptors(), descriptors) << client;
  }
}

}  // namespace
