// The checks of header_alone.c, compiled as C++20.
#include "header_alone.c"
