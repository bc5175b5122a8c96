/* The C side of the calculator, in a process that also holds its C++ stubs: a true object of
   its own server, whose binding handle the C++ test reads. */
#include <string.h>

#include "c_calculator.h"
#include "calculator.h"

CORBA_long server_calculator_Calculator_divide(calculator_Calculator self, CORBA_long dividend,
                                               CORBA_long divisor, CORBA_Environment* env) {
  (void)self;
  if (divisor == 0) {
    calculator__BindExceptionValue(env, ex_calculator_DivisionByZero, dividend);
    return 0;
  }
  return dividend / divisor;
}

calculator_Text server_calculator_Calculator_greet(calculator_Calculator self, calculator_Text name,
                                                   CORBA_Environment* env) {
  (void)self;
  (void)env;
  calculator_Text copy = CORBA_string_alloc((CORBA_unsigned_long)strlen(name));
  if (copy) strcpy(copy, name);
  return copy;
}

void install_c_calculator_stubs(void) {
  calculator__InitializeServer();
}

const char* serve_c_calculator(void) {
  char record_marking[] = "sunrpcrm", tcp[] = "tcp_127.0.0.1_0";
  char* tinfo[] = {record_marking, tcp, NULL};
  tev_Server server = TEV_C_InitializeServer(NULL, NULL, "sunrpc", tinfo, NULL, tev_TRUE);
  if (!server) return NULL;
  calculator_Calculator calculator = calculator_Calculator__CreateTrue("c", server, NULL);
  return calculator ? TEV_C_SBHOfObject(calculator) : NULL;
}
