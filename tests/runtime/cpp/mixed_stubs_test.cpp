// C and C++ server stubs of one interface in one process. A method record has one slot for its
// stub and the two languages' stubs take different arguments, so each runtime runs only its own
// language's stub and answers the rest as methods it does not have.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "c_calculator.h"
#include "calculator.hh"
#include "child_process.hh"
#include "tevchdrs.h"

namespace {

char cxx_instance_handle[] = "cxx";

class CxxCalculator : public calculator_T_Calculator {
 public:
  CxxCalculator() : tevObject(cxx_instance_handle) {}
  tev_Integer divide(calculatorStatus*, tev_Integer dividend, tev_Integer divisor) override {
    return divisor != 0 ? dividend / divisor : 0;
  }
  calculator_T_Text greet(calculatorStatus*, calculator_T_Text name) override { return name; }
};

// A child serving a C calculator and a C++ one, each in a server of its own runtime. The C
// stubs are stored over the C++ ones that the program installed when it loaded; without c_last
// the C++ ones are installed again after them.
struct MixedServer {
  tevt::Child child;
  std::string c_handle, cxx_handle;  // empty when the child gave none

  explicit MixedServer(bool c_last)
      : child([c_last](int fd) { serve(fd, c_last); }),
        c_handle(tevt::read_line(child.out(), std::chrono::seconds(20), "")),
        cxx_handle(tevt::read_line(child.out(), std::chrono::seconds(20), "")) {}

  [[noreturn]] static void serve(int fd, bool c_last) {
    tev_Method methods = calculator_T_Calculator::TEVClassRecord->cl_methods;
    const tev_StubProc cxx_stubs[] = {methods[0].me_stubproc, methods[1].me_stubproc};
    if (!cxx_stubs[0] || !cxx_stubs[1]) _exit(6);
    install_c_calculator_stubs();
    if (!c_last)
      for (int i = 0; i < 2; ++i) tev_SetMethodStubProc(&methods[i], cxx_stubs[i]);
    const char* c = serve_c_calculator();
    auto* server = new tevServer(nullptr, nullptr);
    char rm[] = "sunrpcrm", tcp[] = "tcp_127.0.0.1_0";
    char* tinfo[] = {rm, tcp, nullptr};
    if (!c || !server->AddPort("sunrpc", tinfo, tev_TRUE)) _exit(4);
    tev::SetDefaultServer(server);
    const char* cxx = (new CxxCalculator)->TEVStringBindingHandle();
    if (!cxx) _exit(5);
    const std::string lines = std::string(c) + "\n" + cxx + "\n";
    if (write(fd, lines.data(), lines.size()) != static_cast<ssize_t>(lines.size())) _exit(2);
    tevServer::Run();
    _exit(0);
  }
};

// The quotient, or -1 with the protocol exception in *pe when the call failed.
tev_Integer divide(std::string handle, tev_Cardinal* pe) {
  calculator_T_Calculator* calculator = calculator_T_Calculator::TEVCreateFromSBH(handle.data());
  if (!calculator) return -2;
  calculatorStatus status{};
  const tev_Integer quotient = calculator->divide(&status, 84, 2);
  *pe = status.returnCode == tev::ProtocolError ? status.values.anyvalue : 0;
  return status.returnCode == tev::Success ? quotient : -1;
}

TEST(MixedStubs, EachRuntimeRunsOnlyItsOwnLanguagesStub) {
  const struct {
    bool c_last;
    bool c_answers;  // otherwise the C++ object answers and the C one does not
  } cases[] = {{true, true}, {false, false}};
  for (const auto& c : cases) {
    MixedServer child(c.c_last);
    ASSERT_EQ(child.c_handle.rfind("tev:", 0), 0u) << child.c_handle;
    ASSERT_EQ(child.cxx_handle.rfind("tev:", 0), 0u) << child.cxx_handle;
    tev_Cardinal pe = 0;
    // Twice over, so that a server that ran the wrong stub and died cannot pass.
    for (int round = 0; round < 2; ++round) {
      const std::string& answering = c.c_answers ? child.c_handle : child.cxx_handle;
      const std::string& refusing = c.c_answers ? child.cxx_handle : child.c_handle;
      EXPECT_EQ(divide(answering, &pe), 42) << c.c_last;
      EXPECT_EQ(divide(refusing, &pe), -1) << c.c_last;
      EXPECT_EQ(pe, static_cast<tev_Cardinal>(tev_ProtocolException_NoSuchMethodOnClass))
          << c.c_last;
    }
  }
}

// With both runtimes in one process, the garbage-collection callback object of the runtime that
// came first serves for both, whichever it was; the second makes none of its own.
TEST(MixedStubs, TheFirstRuntimesCallbackObjectServesForBoth) {
  for (const bool c_first : {true, false}) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      if (c_first) _TEV_C_EnsureGcClient();
      new tevServer(nullptr, nullptr);  // makes the C++ runtime's, if needed
      tev_Object first = tev_GetGcClient();
      if (!c_first) _TEV_C_EnsureGcClient();
      if (!first || tev_GetGcClient() != first) _exit(3);
      // The C++ runtime's own callback object keeps the handle "1".
      if (!c_first && std::string(tev_IhOfObject(first)) != "1") _exit(4);
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c_first << " " << status;
  }
}

}  // namespace
