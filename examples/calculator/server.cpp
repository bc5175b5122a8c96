// Serves one calculator over Sun RPC on 127.0.0.1, on a port that the system chooses, and prints
// its binding handle on the first line of standard output for clients to use. The stubs install
// themselves when the program loads.
#include <cstdio>
#include <string>

#include "calculator.hh"

namespace {

char instance_handle[] = "calculator";

class Calculator : public calculator_T_Calculator {
 public:
  Calculator() : tevObject(instance_handle) {}

  tev_Integer divide(calculatorStatus* status, tev_Integer dividend, tev_Integer divisor) override {
    if (divisor == 0) {
      calculator_G::RaiseException(status, calculator_E_DivisionByZero, dividend);
      return 0;
    }
    return dividend / divisor;
  }

  // A returned string stays with the method, so the object keeps the last greeting.
  calculator_T_Text greet(calculatorStatus*, calculator_T_Text name) override {
    greeting_ = std::string("Hello, ") + name;
    return greeting_.data();
  }

 private:
  std::string greeting_;
};

}  // namespace

int main() {
  char record_marking[] = "sunrpcrm", tcp[] = "tcp_127.0.0.1_0";
  char* tinfo[] = {record_marking, tcp, nullptr};

  auto* server = new tevServer(nullptr, nullptr);
  if (!server->AddPort("sunrpc", tinfo, tev_TRUE)) return 1;
  tev::SetDefaultServer(server);
  auto* calculator = new Calculator;
  const char* handle = calculator->TEVStringBindingHandle();
  if (!handle) return 1;
  std::printf("%s\n", handle);
  std::fflush(stdout);
  tevServer::Run();
  return 0;
}
