/* Calls the calculator whose binding handle is the first argument: one division that works, one
   that raises DivisionByZero, and a greeting. */
#include <stdio.h>

#include "calculator.h"

/* Tells the two kinds of exception apart by _major, since each carries a different type of value:
   the declared one a CORBA_long, a system one a struct with a minor code. The server binds the
   dividend, so 7 / 0 reports 7. */
static int report_failure(const char* what, CORBA_Environment* env) {
  if (env->_major == TEV_C_USER_EXCEPTION &&
      CORBA_exception_id(env) == ex_calculator_DivisionByZero)
    printf("%s raised DivisionByZero for %ld\n", what,
           (long)*(CORBA_long*)CORBA_exception_value(env));
  else if (env->_major == TEV_C_SYSTEM_EXCEPTION)
    printf("%s failed: %s (minor %u)\n", what, CORBA_exception_id(env),
           ((TEV_C_SystemExceptionValue*)CORBA_exception_value(env))->minor);
  /* Has to follow the prints, which read the id and the value out of env. */
  CORBA_exception_free(env);
  return env->_major == TEV_C_USER_EXCEPTION ? 0 : 1;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s <binding handle>\n", argv[0]);
    return 2;
  }
  calculator__Initialize();
  CORBA_Environment env = {0};
  calculator_Calculator calculator = calculator_Calculator__CreateFromSBH(argv[1], &env);
  if (!TEV_C_SUCCESSFUL(&env)) return report_failure("binding", &env);

  CORBA_long quotient = calculator_Calculator_divide(calculator, 84, 2, &env);
  if (!TEV_C_SUCCESSFUL(&env)) return report_failure("84 / 2", &env);
  printf("84 / 2 = %ld\n", (long)quotient);

  (void)calculator_Calculator_divide(calculator, 7, 0, &env);
  /* Success is the wrong outcome here and ends the program with 1; the report runs only when the
     call failed. */
  if (TEV_C_SUCCESSFUL(&env) || report_failure("7 / 0", &env) != 0) return 1;

  calculator_Text greeting = calculator_Calculator_greet(calculator, "TEV", &env);
  if (!TEV_C_SUCCESSFUL(&env)) return report_failure("greet", &env);
  printf("%s\n", greeting);
  /* The returned string belongs to the caller, who releases it with CORBA_free. */
  CORBA_free(greeting);
  return 0;
}
