/* A guest: enters the room whose binding handle is the first argument with the number given
   second, and says whom it met. */
#include <stdio.h>
#include <stdlib.h>

#include "meeting.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s <binding handle> <guest number>\n", argv[0]);
    return 2;
  }
  const CORBA_long guest = (CORBA_long)strtol(argv[2], NULL, 10);
  meeting__Initialize();
  CORBA_Environment env = {0};
  meeting_Room room = meeting_Room__CreateFromSBH(argv[1], &env);
  if (TEV_C_SUCCESSFUL(&env)) {
    const CORBA_long partner = meeting_Room_meet(room, guest, &env);
    if (TEV_C_SUCCESSFUL(&env)) {
      printf("guest %ld met guest %ld\n", (long)guest, (long)partner);
      return 0;
    }
  }
  fprintf(stderr, "guest %ld: %s\n", (long)guest, CORBA_exception_id(&env));
  CORBA_exception_free(&env);
  return 1;
}
