/* Serves one calculator over Sun RPC on 127.0.0.1, on a port that the system chooses, and prints
   its binding handle on the first line of standard output for clients to use. */
#include <stdio.h>
#include <string.h>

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
  static const char hello[] = "Hello, ";
  calculator_Text greeting =
      CORBA_string_alloc((CORBA_unsigned_long)(strlen(hello) + strlen(name)));
  if (greeting) {
    strcpy(greeting, hello);
    strcat(greeting, name);
  }
  return greeting;
}

int main(void) {
  char record_marking[] = "sunrpcrm", tcp[] = "tcp_127.0.0.1_0";
  char* tinfo[] = {record_marking, tcp, NULL};

  calculator__InitializeServer();
  tev_Server server = TEV_C_InitializeServer(NULL, NULL, "sunrpc", tinfo, NULL, tev_TRUE);
  if (!server) return 1;
  calculator_Calculator calculator = calculator_Calculator__CreateTrue("calculator", server, NULL);
  if (!calculator) return 1;
  printf("%s\n", TEV_C_SBHOfObject(calculator));
  fflush(stdout);
  TEV_C_Run();
  return 0;
}
