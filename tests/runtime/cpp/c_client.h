/* A C client of the calculator, for a process whose C++ side serves one. */
#ifndef C_CLIENT_H
#define C_CLIENT_H

#ifdef __cplusplus
extern "C" {
#endif

/* Divides through the calculator of the handle: 0 with the quotient, 1 with the dividend that
   DivisionByZero carried, 2 when the call failed. */
int c_divide(const char* sbh, int dividend, int divisor, int* result);
/* The calculator's greeting for name in a new string (free), or NULL when the call failed. */
char* c_greet(const char* sbh, const char* name);

#ifdef __cplusplus
}
#endif

#endif
