/* The true methods of interop.tdf. The other ORB's peer program does the same, so that one list
   of checks holds for either server. */
#include "interop_server.h"

#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "interop.h"

/* Answers calls on two Peer objects of one IIOP server and publishes the first as IOR text.
   interop_serve drives the run: it sets the failure actions, has interop_start_server create the
   server and both objects, writes the IOR to a descriptor and enters the main loop, from which the
   methods are called. Both objects exist before the loop starts, because whoami answers with the
   second. Texts and records are answered in newly allocated memory, and last_note carries state
   from a note call to later noted calls. */
static char* joined(const char* a, const char* b) {
  /* CORBA_string_alloc adds the room for the terminator itself, so the plain sum of the lengths is
     enough. */
  char* text = CORBA_string_alloc((CORBA_unsigned_long)(strlen(a) + strlen(b)));
  strcpy(text, a);
  strcat(text, b);
  return text;
}

/* NULL until the first note call; afterwards a string owned here and replaced by each further
   call. It is shared by both objects. */
static char* last_note;
static interop_Peer main_object, other;

interop_Text server_interop_Base_shout(interop_Base self, interop_Text t, CORBA_Environment* env) {
  (void)self, (void)env;
  return joined(t, "!");
}

interop_Text server_interop_Peer_shout(interop_Peer self, interop_Text t, CORBA_Environment* env) {
  return server_interop_Base_shout(self, t, env);
}

CORBA_long server_interop_Peer_text_length(interop_Peer self, interop_Text t,
                                           CORBA_Environment* env) {
  (void)self, (void)env;
  return (CORBA_long)strlen(t);
}

interop_Point* server_interop_Peer_move(interop_Peer self, interop_Point* p, CORBA_long dx,
                                        CORBA_Environment* env) {
  (void)self, (void)env;
  interop_Point* moved = malloc(sizeof *moved);
  moved->x = p->x + dx;
  moved->y = p->y;
  /* A new string even though only a quote is added, so the answer never shares memory with the
     argument. */
  moved->name = joined(p->name, "'");
  return moved;
}

CORBA_long server_interop_Peer_sum(interop_Peer self, interop_Numbers* n, CORBA_long* count,
                                   CORBA_Environment* env) {
  (void)self, (void)env;
  CORBA_long total = 0;
  /* For {1, 11, 21, 31} the total is 64 and the count 4; an empty sequence gives 0 and 0. */
  for (unsigned long i = 0; i < n->_length; ++i) total += n->_buffer[i];
  *count = (CORBA_long)n->_length;
  return total;
}

/* Radius doubles, a label gains "+", and points go up by one under their own discriminant. */
interop_Shape* server_interop_Peer_reshape(interop_Peer self, interop_Shape* s,
                                           CORBA_Environment* env) {
  (void)self, (void)env;
  interop_Shape* out = calloc(1, sizeof *out);
  /* The discriminant is kept as received, so a default arm sent under 7 comes back under 7, not
     under some other default value. */
  out->_d = s->_d;
  if (s->_d == 1) {
    out->_u.radius = s->_u.radius * 2;
  } else if (s->_d == 2) {
    out->_u.label = joined(s->_u.label, "+");
  } else {
    const unsigned long n = s->_u.points._length;
    /* The buffer holds exactly n elements, so maximum and length are the same. */
    out->_u.points._maximum = out->_u.points._length = n;
    out->_u.points._buffer = CORBA_sequence_long_bufalloc((CORBA_unsigned_long)n);
    for (unsigned long i = 0; i < n; ++i) out->_u.points._buffer[i] = s->_u.points._buffer[i] + 1;
  }
  return out;
}

void server_interop_Peer_refuse(interop_Peer self, CORBA_long code, CORBA_Environment* env) {
  (void)self;
  /* Code 0 returns normally; any other code becomes the value of the exception. */
  if (code != 0) interop__BindExceptionValue(env, ex_interop_Refused, code);
}

void server_interop_Peer_note(interop_Peer self, interop_Text t, CORBA_Environment* env) {
  (void)self, (void)env;
  CORBA_free(last_note);
  /* The text is copied because the argument belongs to the call, while the note has to outlast it. */
  last_note = joined(t, "");
}

interop_Text server_interop_Peer_noted(interop_Peer self, CORBA_Environment* env) {
  (void)self, (void)env;
  /* Answers a copy, so that freeing the answer leaves last_note intact. Before any note the answer
     is an empty string. */
  return joined(last_note ? last_note : "", "");
}

interop_Peer server_interop_Peer_same(interop_Peer self, interop_Peer p, CORBA_Environment* env) {
  (void)self, (void)env;
  return p;
}

/* Another object than the one called, so that the caller learns its type anew. */
interop_Base server_interop_Peer_whoami(interop_Peer self, CORBA_Environment* env) {
  (void)self, (void)env;
  return other;
}

TEV_C_OBJECT interop_start_server(void) {
  char tcp[] = "tcp_127.0.0.1_0";
  char* tinfo[] = {tcp, NULL};
  interop__Initialize();
  interop__InitializeServer();
  tev_Server server = TEV_C_InitializeServer(NULL, NULL, "iiop", tinfo, NULL, tev_TRUE);
  if (!server) return NULL;
  main_object = interop_Peer__CreateTrue("main", server, NULL);
  if (!main_object) return NULL;
  other = interop_Peer__CreateTrue("other", server, NULL);
  return other ? main_object : NULL;
}

char* interop_ior_of(TEV_C_OBJECT object) {
  tev_Object kernel_object = _TEV_C_KernelObjOfObj(object);
  if (!kernel_object) return NULL;
  tev_Error err = TEV_INIT_NO_ERR;
  char* ior = tev_IOROfObject(kernel_object, &err);
  /* The IOR is taken before this exit, while the object's server is still entered. The early
     return above has no kernel object and so nothing to exit. */
  tev_ExitServer(tev_ServerOfObject(kernel_object), TEV_C_ClassRecordOfInstance(object));
  tev_FreeErrp(&err);
  return ior;
}

void interop_serve(int fd) {
  /* A failed assertion ends the server, so that the caller fails rather than waits. */
  tev_SetAssertionFailureAction(3);
  tev_SetCheckFailureAction(3);
  tev_SetMemFailureAction(3);
  /* The exit status tells the stage that failed: 3 for the start, 4 for the IOR, 5 for writing it. */
  if (!interop_start_server()) exit(3);
  char* ior = interop_ior_of(main_object);
  if (!ior) exit(4);
  const size_t n = strlen(ior);
  /* A short write counts as a failure, since a truncated IOR would be useless to the reader; the
     newline marks its end. */
  if (write(fd, ior, n) != (ssize_t)n || write(fd, "\n", 1) != 1) exit(5);
  tev_free(ior);
  TEV_C_Run();
}
