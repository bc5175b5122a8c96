/* The true methods of roles.Echo. */
#include <stdlib.h>
#include <string.h>

#include "roles.h"
#include "roles_server.h"

/* Running total shared by the note and notes methods. It lives as long as the process and nothing
   here resets it, so a caller sees the sum of the values noted so far. */
static CORBA_long notes_seen = 0;

/* The in-out *ig is read before it is overwritten: 1.5 with g = 0.5 becomes 3.5. With a = -2, c =
   5 and n true the result is 7 + 1000 = 1007. */
tev_longcardinal server_roles_Echo_scalars(roles_Echo self, CORBA_short a, tev_longinteger c,
                                           CORBA_float g, CORBA_boolean n, roles_Colour o,
                                           roles_Colour* oo, CORBA_float* ig,
                                           CORBA_Environment* env) {
  (void)self;
  (void)env;
  *oo = o == roles_blue ? roles_red : roles_blue;
  *ig = *ig * 2 + g;
  /* The subtraction is signed and is cast afterwards, so a c below a wraps to a large unsigned
     value. */
  return (tev_longcardinal)(c - a) + (n ? 1000u : 0u);
}

/* Returns a new CORBA string that the receiver must free. CORBA_string_alloc adds room for the
   terminator itself, so only the two lengths are passed. */
static char* joined(const char* a, const char* b) {
  char* text = CORBA_string_alloc((CORBA_unsigned_long)(strlen(a) + strlen(b)));
  strcpy(text, a);
  strcat(text, b);
  return text;
}

roles_Text server_roles_Echo_strings(roles_Echo self, roles_Brief s, roles_Text* t, roles_Text* u,
                                     CORBA_Environment* env) {
  (void)self;
  (void)env;
  *t = joined("out:", s);
  /* The longer string is built before the old one is freed, because joined still reads *u. */
  char* grown = joined(*u, "!");
  CORBA_free(*u);
  *u = grown;
  return joined(s, s);
}

roles_Numbers* server_roles_Echo_records(roles_Echo self, roles_Point* p, roles_Point* q,
                                         roles_Point* r, CORBA_Environment* env) {
  (void)self;
  (void)env;
  q->x = p->x * 2;
  q->y = (CORBA_short)(p->y * 2);
  r->x += 1;
  /* Arithmetic on a short is done in int, hence the cast back. */
  r->y = (CORBA_short)(r->y - 1);
  roles_Numbers* numbers = roles_Numbers__alloc();
  numbers->_maximum = 2;
  numbers->_length = 2;
  numbers->_buffer = CORBA_sequence_long_allocbuf(2);
  numbers->_buffer[0] = p->x;
  numbers->_buffer[1] = p->y;
  return numbers;
}

/* A value of which outside 1 to 4 leaves env untouched, so the call returns normally. */
void server_roles_Echo_raise(roles_Echo self, CORBA_long which, CORBA_Environment* env) {
  (void)self;
  switch (which) {
    case 1:
      roles__BindExceptionValue(env, ex_roles_Refused, joined("no", ""));
      break;
    case 2:
      roles__BindExceptionValue(env, ex_roles_Tinted, roles_blue);
      break;
    case 3:
      roles__BindExceptionValue(env, ex_roles_Counted, (CORBA_long)7);
      break;
    case 4:
      roles__BindExceptionValue(env, ex_roles_Plain);
      break;
    default:
      break;
  }
}

roles_Echo server_roles_Echo_itself(roles_Echo self, CORBA_Environment* env) {
  (void)env;
  return self;
}

void server_roles_Echo_note(roles_Echo self, CORBA_long v, CORBA_Environment* env) {
  (void)self;
  (void)env;
  notes_seen += v;
}

CORBA_long server_roles_Echo_notes(roles_Echo self, CORBA_Environment* env) {
  (void)self;
  (void)env;
  return notes_seen;
}

void roles_serve(int handle_fd) {
  char record_marking[] = "sunrpcrm", tcp[] = "tcp_127.0.0.1_0";
  char* tinfo[] = {record_marking, tcp, NULL};
  roles__InitializeServer();
  tev_Server server = TEV_C_InitializeServer(NULL, NULL, "sunrpc", tinfo, NULL, tev_TRUE);
  if (!server) exit(3);
  roles_Echo echo = roles_Echo__CreateTrue("echo", server, NULL);
  if (!echo) exit(4);
  const char* handle = TEV_C_SBHOfObject(echo);
  /* The handle must go out before the main loop starts, since the loop keeps control from then on. */
  roles_write_handle(handle_fd, handle);
  TEV_C_Run();
}
