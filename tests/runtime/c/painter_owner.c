/* The owner of a collectible object, in C: its methods, and a loop that lets the test move its
   clock and ask after the object. */
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "painter_owner.h"
#include "painters.h"
#include "tevkern_testing.h"

static painters_Painter kept;
static int owner_out = -1;

/* Text and newline go out in a single write, and a short write ends the process with status 6. The
   longest text is 511 bytes, since the newline takes the last of the 512. */
static void say(const char* text) {
  size_t length = strlen(text);
  char line[512];
  if (length >= sizeof line) exit(5);
  memcpy(line, text, length);
  line[length] = '\n';
  if (write(owner_out, line, length + 1) != (ssize_t)(length + 1)) exit(6);
}

/* The noter may be told of other objects too, so reports about anything but the kept painter are
   dropped. */
static void note(tev_Object object, int very_interested) {
  if (kept && object == kept->kernelObject) say(very_interested ? "kept" : "released");
}

static void command(int fd, void* rock) {
  (void)rock;
  char c = 0;
  /* End of input or a read error ends the process, so closing the command pipe stops the owner. */
  if (read(fd, &c, 1) != 1) exit(0);
  if (c == 's') _tev_test_AdvanceClock(301 * 1000LL);
  if (c == 'w') _tev_test_AdvanceClock(1201 * 1000LL);
  if (c == '?') {
    tev_Object object = _TEV_C_KernelObjOfObj(kept);
    const tev_boolean interested = object && tev_VeryInterested(object);
    /* A non-null kernel object comes with its server entered: the interest is read first, then the
       server is left. */
    if (object) tev_ExitServer(kept->server, _painters_Painter__TEVType);
    say(interested ? "kept" : "released");
  }
}

void server_painters_Painter_plot(painters_Painter self, shapes_Point* p, CORBA_Environment* env) {
  (void)self;
  (void)p;
  (void)env;
}

/* Answers the painter itself, so that the reply carries a reference to it. */
shapes_Canvas server_painters_Painter_paint(painters_Painter self, shapes_Point* where,
                                            CORBA_Environment* env) {
  (void)where;
  (void)env;
  return self;
}

void server_shapes_Canvas_plot(shapes_Canvas self, shapes_Point* p, CORBA_Environment* env) {
  server_painters_Painter_plot(self, p, env);
}

void painter_owner_serve(int out_fd, int command_fd) {
  char record_marking[] = "sunrpcrm", tcp[] = "tcp_127.0.0.1_0";
  char* tinfo[] = {record_marking, tcp, NULL};
  owner_out = out_fd;
  painters__InitializeServer();
  tev_Server server = TEV_C_InitializeServer(NULL, NULL, "sunrpc", tinfo, NULL, tev_TRUE);
  if (!server) exit(3);
  kept = painters_Painter__CreateTrue("kept", server, NULL);
  if (!kept) exit(4);
  /* The noter is set once kept exists, and the handle is written before TEV_C_Run, so it is the
     reader's first line. */
  tev_SetNoter(note, tev_RegisterLanguage("ANSI-C"));
  say(TEV_C_SBHOfObject(kept));
  tev_RegisterInputSource(command_fd, command, NULL);
  TEV_C_Run();
}
