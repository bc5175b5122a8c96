/* A program built against an installed, moved kernel with only its pkg-config flags. Exits 0 when
   the kernel answers as expected. */
#include <stdio.h>
#include <string.h>

#include "tevkern.h"

int main(void) {
  tev_Error err = TEV_INIT_NO_ERR;
  char* id;
  int index = 0;

  tev_SetAssertionFailureAction(2);
  id = tev_InventID();
  if (id == NULL || strchr(id, '.') == NULL) return 1;
  tev_free(id);
  (void)TEV_ERR_CONS1(comm_failure, &err, minor, 4, 0);
  if (tev_CORBAizeSystemErr(&err, &index) != 4 || index != 4) return 3;
  if (_tev_CRC32("abc", 3) != 0xCADBBE3Du) return 4;
  puts("installed kernel works");
  return 0;
}
