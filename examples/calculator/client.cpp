// Calls the calculator whose binding handle is the first argument: one division that works, one
// that raises DivisionByZero, and a greeting.
#include <cstdio>
#include <cstdlib>

#include "calculator.hh"

namespace {

// Answers 0 for DivisionByZero and 1 for any other failure, so the caller can tell the expected
// exception from a real error. The return code decides which member of values is read.
int report_failure(const char* what, const calculatorStatus& status) {
  if (status.returnCode == calculator_E_DivisionByZero) {
    std::printf("%s raised DivisionByZero for %ld\n", what,
                static_cast<long>(status.values.calculator_E_DivisionByZero_Value));
    return 0;
  }
  std::printf("%s failed: %s (%lu)\n", what, status.returnCode,
              static_cast<unsigned long>(status.values.anyvalue));
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <binding handle>\n", argv[0]);
    return 2;
  }
  calculator_T_Calculator* calculator = calculator_T_Calculator::TEVCreateFromSBH(argv[1]);
  if (!calculator) {
    std::printf("binding failed: %s\n", argv[1]);
    return 1;
  }
  calculatorStatus status{};

  const tev_Integer quotient = calculator->divide(&status, 84, 2);
  if (status.returnCode != tev::Success) return report_failure("84 / 2", status);
  std::printf("84 / 2 = %ld\n", static_cast<long>(quotient));

  (void)calculator->divide(&status, 7, 0);
  // Goes on only if the call raised exactly DivisionByZero: a success or another failure exits
  // with 1. The server sends the dividend, so the line printed ends in 7.
  if (status.returnCode == tev::Success || report_failure("7 / 0", status) != 0) return 1;

  // A writable array, because a string literal doesn't convert to the plain char* that greet
  // takes.
  char name[] = "TEV";
  calculator_T_Text greeting = calculator->greet(&status, name);
  if (status.returnCode != tev::Success) return report_failure("greet", status);
  std::printf("%s\n", greeting);
  std::free(greeting);
  return 0;
}
