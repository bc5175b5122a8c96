/* The C side of the calculator, in a process that also holds its C++ stubs: a true object of
   its own server, whose binding handle the C++ test reads. Its methods are the example server's
   own, built from that program's source. */
#include "c_calculator.h"
#include "calculator.h"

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
