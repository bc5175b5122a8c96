/* The C calculator of a process that links both languages' stubs of the interface. */
#ifndef TEV_TESTS_C_CALCULATOR_H
#define TEV_TESTS_C_CALCULATOR_H

#ifdef __cplusplus
extern "C" {
#endif

/* Stores the C true stubs in the method records, over the C++ ones installed at load. */
void install_c_calculator_stubs(void);
/* Opens a C server with one calculator and answers its binding handle, or NULL. */
const char* serve_c_calculator(void);

#ifdef __cplusplus
}
#endif

#endif
