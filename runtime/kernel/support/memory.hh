#pragma once

// The kernel's own string helpers; the blocks they answer are freed with tev_free. Each answers
// NULL when memory is short (and for a NULL string to copy).

#include "tevkern_memory.h"

char* _tev_full_Strdup(const char* s, const char* file, int line);
char* _tev_Strdup(const char* s);

// The parts joined, a NULL part counting as empty.
char* _tev_Strcat3(const char* a, const char* b, const char* c);
char* _tev_Strcat5(const char* a, const char* b, const char* c, const char* d, const char* e);
