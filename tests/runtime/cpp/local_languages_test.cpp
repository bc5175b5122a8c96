// Calls between the two languages inside one process, through the true server's local port: a
// C client of a C++ true object, and a C++ client of a C true object, with and without threads.
// Which of the two a program is comes from the stubs it links (C_CLIENT_OF_CXX or not).

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "calculator.hh"

#ifdef C_CLIENT_OF_CXX
#include "c_client.h"
#else
#include "c_calculator.h"
#include "tevchdrs.h"
#endif

namespace {

void start_thread(void (*proc)(void*), void* argument, tev_Error*) {
  std::thread(proc, argument).detach();
}

#ifdef C_CLIENT_OF_CXX

class CxxCalculator final : public calculator_T_Calculator {
 public:
  CxxCalculator() : tevObject(strdup("cxx")) {}
  tev_Integer divide(calculatorStatus* status, tev_Integer dividend, tev_Integer divisor) override {
    if (divisor == 0) {
      calculator_G::RaiseException(status, calculator_E_DivisionByZero, dividend);
      return 0;
    }
    return dividend / divisor;
  }
  calculator_T_Text greet(calculatorStatus*, calculator_T_Text name) override {
    greeting_ = std::string("Hello, ") + name;
    return greeting_.data();
  }

 private:
  std::string greeting_;
};

void call_across() {
  static tevServer* server = new tevServer(nullptr, nullptr);  // serves until the process ends
  // A TCP port gives the object a binding handle; the calls still go through the local one.
  char rm[] = "sunrpcrm", tcp[] = "tcp_127.0.0.1_0";
  char* tinfo[] = {rm, tcp, nullptr};
  ASSERT_TRUE(server->AddPort("sunrpc", tinfo, tev_TRUE));
  tev::SetDefaultServer(server);
  static CxxCalculator* calculator = new CxxCalculator;
  const char* found = calculator->TEVStringBindingHandle();
  ASSERT_NE(found, nullptr);
  const std::string sbh = found;
  for (int round = 0; round < 3; ++round) {
    int result = 0;
    EXPECT_EQ(c_divide(sbh.c_str(), 84, 2 + round, &result), 0);
    EXPECT_EQ(result, 84 / (2 + round));
    EXPECT_EQ(c_divide(sbh.c_str(), 7, 0, &result), 1);
    EXPECT_EQ(result, 7);
    char* greeting = c_greet(sbh.c_str(), "C");
    EXPECT_STREQ(greeting, "Hello, C");
    std::free(greeting);
  }
}

TEST(LocalLanguages, ACClientCallsACxxTrueObjectOfItsOwnProcess) {
  call_across();
}

TEST(LocalLanguages, ACClientCallsACxxTrueObjectOfItsOwnThreadedProcess) {
  ASSERT_TRUE(tevServer::StartThreading(tev_InitializeOSThreading, start_thread));
  call_across();
}

#else

void call_across() {
  install_c_calculator_stubs();
  const char* found = serve_c_calculator();
  ASSERT_NE(found, nullptr);
  const std::string sbh = found;
  for (int round = 0; round < 3; ++round) {
    calculator_T_Calculator* calculator =
        calculator_T_Calculator::TEVCreateFromSBH(const_cast<char*>(sbh.c_str()));
    ASSERT_NE(calculator, nullptr);
    calculatorStatus status{};
    EXPECT_EQ(calculator->divide(&status, 84, 2 + round), 84 / (2 + round));
    EXPECT_EQ(status.returnCode, tev::Success);
    calculator->divide(&status, 7, 0);
    EXPECT_EQ(status.returnCode, calculator_E_DivisionByZero);
    EXPECT_EQ(status.values.calculator_E_DivisionByZero_Value, 7);
    char* greeting = calculator->greet(&status, const_cast<char*>("C++"));
    EXPECT_EQ(status.returnCode, tev::Success);
    EXPECT_STREQ(greeting, "Hello, C++");
    std::free(greeting);
  }
}

TEST(LocalLanguages, ACxxClientCallsACTrueObjectOfItsOwnProcess) {
  call_across();
}

TEST(LocalLanguages, ACxxClientCallsACTrueObjectOfItsOwnThreadedProcess) {
  auto fork = [](tev_ThreadProc proc, void* argument, tev_Error*) -> tev_boolean {
    std::thread(proc, argument).detach();
    return tev_TRUE;
  };
  // Each runtime of a threaded program starts its own threads, so each is switched.
  ASSERT_TRUE(TEV_C_EnableThreads(tev_InitializeOSThreading, fork));
  ASSERT_TRUE(tevServer::StartThreading(tev_InitializeOSThreading, start_thread));
  call_across();
}

#endif

}  // namespace
