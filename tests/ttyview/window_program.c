/* A small window program: prints the lines it is asked for, reads one line and ends with
 * status 3 (4 when input ended first). */
#include <stdlib.h>
#include <string.h>

#include "ttyview_stdio.h"

int main(int argc, char** argv) {
  static char arguments[TTYVIEW_LINE_MAX];
  static char line[TTYVIEW_LINE_MAX];
  char* args[8];
  int count = 0;
  if (ttyview_setmain_argv(argc, argv, &count, args, 8, "Window program", "window_program",
                           arguments) != 1)
    return 2;
  const int lines = count > 1 ? atoi(args[1]) : 100;
  for (int i = 1; i <= lines; ++i) printf("line %d\n", i);
  fprintf(stderr, "Type a line: ");
  if (!gets(line)) {
    printf("end of input\n");
    return 4;
  }
  printf("read %zu [%s]\n", strlen(line), line);
  return 3;
}
