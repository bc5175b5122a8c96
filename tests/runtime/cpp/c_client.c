/* The C client of the calculator, through the C runtime's own stubs. */
#include <stdlib.h>
#include <string.h>

#include "c_client.h"
#include "calculator.h"

static calculator_Calculator bind(const char* sbh, CORBA_Environment* env) {
  calculator__Initialize();
  return calculator_Calculator__CreateFromSBH((char*)sbh, env);
}

int c_divide(const char* sbh, int dividend, int divisor, int* result) {
  CORBA_Environment env = {0};
  calculator_Calculator calculator = bind(sbh, &env);
  if (!TEV_C_SUCCESSFUL(&env)) {
    CORBA_exception_free(&env);
    return 2;
  }
  *result = calculator_Calculator_divide(calculator, dividend, divisor, &env);
  if (TEV_C_SUCCESSFUL(&env)) return 0;
  int status = 2;
  if (env._major == TEV_C_USER_EXCEPTION &&
      CORBA_exception_id(&env) == ex_calculator_DivisionByZero) {
    *result = *(CORBA_long*)CORBA_exception_value(&env);
    status = 1;
  }
  CORBA_exception_free(&env);
  return status;
}

char* c_greet(const char* sbh, const char* name) {
  CORBA_Environment env = {0};
  calculator_Calculator calculator = bind(sbh, &env);
  if (!TEV_C_SUCCESSFUL(&env)) {
    CORBA_exception_free(&env);
    return NULL;
  }
  calculator_Text greeting = calculator_Calculator_greet(calculator, (char*)name, &env);
  if (!TEV_C_SUCCESSFUL(&env)) {
    CORBA_exception_free(&env);
    return NULL;
  }
  char* copy = strdup(greeting);
  CORBA_free(greeting);
  return copy;
}
