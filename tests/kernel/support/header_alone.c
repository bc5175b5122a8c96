/* The kernel's header compiles alone, and its macros work, in C11 and (included by
   header_alone.cpp) in C++20. Exits 0 when every check holds. */
#include "tevkern.h"

static int raise_some(tev_Error* err) {
  return TEV_ERR_CONS1(bad_param, err, minor, tev_bpm_some_raise, 6);
}

int main(void) {
  tev_Error err = TEV_INIT_NO_ERR;
  tev_ErrMinor* members;
  char* block;
  int index = 0;

  if (TEV_ERRNOK(err) || raise_some(&err) != 6 || !TEV_ERRNOK(err)) return 1;
  members = tev_ErrpQua_bad_param(&err);
  if (members == NULL || members->minor != 25 || tev_ErrorLine(&err) != 6) return 2;
  if (tev_CORBAizeSystemErr(&err, &index) != 25 || index != 1) return 3;
  TEV_CLER(err);
  if (TEV_ERRNOK(err) || tev_ErrorFile(&err) != NULL) return 4;
  block = (char*)tev_MallocE(16, &err);
  if (block == NULL || TEV_ERRNOK(err)) return 5;
  tev_free(block);
  TEV_MUST_BE_SUCCESS(err);
  return 0;
}
