/* The true methods of kinds.tdf and shapes.tdf, served in a child process. The methods that the
   calls test makes compute from their arguments or raise; the others only link the server. */
#include <stdlib.h>
#include <string.h>

#include "kinds.h"
#include "kinds_server.h"
#include "shapes.h"

static char* copied(const char* text) {
  char* copy = CORBA_string_alloc((CORBA_unsigned_long)strlen(text));
  strcpy(copy, text);
  return copy;
}

tev_longinteger server_kinds_Diamond_scalars(
    kinds_Diamond self, CORBA_octet b, CORBA_boolean z, tev_character k, CORBA_char j,
    CORBA_short a, CORBA_long i, tev_longinteger l, CORBA_unsigned_short d, CORBA_unsigned_long e,
    tev_longcardinal f, CORBA_double h, CORBA_float g, kinds_Colour c, kinds_Colour* oc,
    kinds_Colour* ic, CORBA_float* ig, CORBA_char* oj, CORBA_Environment* env) {
  (void)self;
  if (i == 0) {
    kinds__BindExceptionValue(env, ex_kinds_Small, a);
    return 0;
  }
  if (i == 1) {
    kinds__BindExceptionValue(env, ex_kinds_Hue, c);
    return 0;
  }
  *oc = c;
  *ic = *ic == kinds_red ? kinds_blue : kinds_red;
  *ig = *ig * 2 + g;
  *oj = (CORBA_char)(j + 1);
  return l + i + a + b + (z ? 1000 : 0) + k + d + (tev_longinteger)e + (tev_longinteger)f +
         (tev_longinteger)h;
}

kinds_Cell* server_kinds_Diamond_left(kinds_Diamond self, kinds_Cell* x, kinds_Cell** y,
                                      kinds_Cell* z, CORBA_Environment* env) {
  (void)self, (void)y, (void)z;
  if (x->_int == 0) {
    kinds__BindExceptionValue(env, ex_kinds_Plain);
  } else {
    kinds_Cell detail = {0};
    detail._int = -x->_int;
    detail.label = copied(x->label ? x->label : "");
    kinds__BindExceptionValue(env, ex_kinds_Detail, &detail);
  }
  return NULL;
}

kinds_Diamond server_kinds_Diamond_objects(kinds_Diamond self, kinds_Base b, kinds_Left* o,
                                           kinds_Right* io, shapes_Canvas canvas,
                                           CORBA_Environment* env) {
  (void)b, (void)o, (void)io, (void)canvas;
  kinds__BindExceptionValue(env, ex_kinds_Culprit, (kinds_Base)self);
  return NULL;
}

kinds_Text server_kinds_Diamond_name(kinds_Diamond self, CORBA_Environment* env) {
  (void)self, (void)env;
  return copied("diamond");
}

/* Not called. */
void server_kinds_Diamond_ping(kinds_Diamond self, CORBA_Environment* env) {
  (void)self, (void)env;
}
kinds_Choice* server_kinds_Diamond_right(kinds_Diamond self, kinds_Choice* x, kinds_Choice** y,
                                         kinds_Choice* z, CORBA_Environment* env) {
  (void)self, (void)x, (void)y, (void)z, (void)env;
  return NULL;
}
kinds_Brief server_kinds_Diamond_strings(kinds_Diamond self, kinds_Brief s, kinds_Text* t,
                                         kinds_Brief* u, kinds_Wide w, kinds_Wide* ow,
                                         kinds_Wide* iw, CORBA_Environment* env) {
  (void)self, (void)s, (void)t, (void)u, (void)w, (void)ow, (void)iw, (void)env;
  return NULL;
}
kinds_Cells* server_kinds_Diamond_sequences(kinds_Diamond self, kinds_Numbers* n, kinds_Numbers** o,
                                            kinds_Numbers* p, kinds_Bytes* bs, kinds_Colours* cs,
                                            CORBA_Environment* env) {
  (void)self, (void)n, (void)o, (void)p, (void)bs, (void)cs, (void)env;
  return NULL;
}
kinds_Pair_slice* server_kinds_Diamond_arrays(kinds_Diamond self, kinds_Grid g, kinds_Grid h,
                                              kinds_Grid i, kinds_Tag t, kinds_Names names,
                                              kinds_Pair_slice** pair, kinds_Names onames,
                                              CORBA_Environment* env) {
  (void)self, (void)g, (void)h, (void)i, (void)t, (void)names, (void)pair, (void)onames;
  (void)env;
  return NULL;
}
kinds_Link server_kinds_Diamond_optionals(kinds_Diamond self, kinds_Maybe m, kinds_Maybe* n,
                                          kinds_Maybe* o, kinds_MaybeMaybe mm, kinds_Link link,
                                          kinds_Link* ilink, CORBA_Environment* env) {
  (void)self, (void)m, (void)n, (void)o, (void)mm, (void)link, (void)ilink, (void)env;
  return NULL;
}
kinds_Signed* server_kinds_Diamond_unions(kinds_Diamond self, kinds_Signed* s, kinds_Flag* f,
                                          CORBA_Environment* env) {
  (void)self, (void)s, (void)f, (void)env;
  return NULL;
}
kinds_Everything* server_kinds_Diamond_everything(kinds_Diamond self, kinds_Everything* e,
                                                  kinds_Everything** o, kinds_Everything* io,
                                                  CORBA_Environment* env) {
  (void)self, (void)e, (void)o, (void)io, (void)env;
  return NULL;
}
shapes_Label server_kinds_Diamond_imported(kinds_Diamond self, shapes_Point* p, kinds_Where* where,
                                           shapes_Points** q, shapes_Label l, kinds_Alias* alias,
                                           CORBA_Environment* env) {
  (void)self, (void)p, (void)where, (void)q, (void)l, (void)alias, (void)env;
  return NULL;
}
void server_kinds_Diamond_poke(kinds_Diamond self, CORBA_long v, CORBA_Environment* env) {
  (void)self, (void)v, (void)env;
}
kinds_Text server_kinds_Base_name(kinds_Base self, CORBA_Environment* env) {
  (void)self, (void)env;
  return NULL;
}
void server_kinds_Base_ping(kinds_Base self, CORBA_Environment* env) {
  (void)self, (void)env;
}
kinds_Text server_kinds_Left_name(kinds_Left self, CORBA_Environment* env) {
  (void)self, (void)env;
  return NULL;
}
void server_kinds_Left_ping(kinds_Left self, CORBA_Environment* env) {
  (void)self, (void)env;
}
kinds_Cell* server_kinds_Left_left(kinds_Left self, kinds_Cell* x, kinds_Cell** y, kinds_Cell* z,
                                   CORBA_Environment* env) {
  (void)self, (void)x, (void)y, (void)z, (void)env;
  return NULL;
}
kinds_Text server_kinds_Right_name(kinds_Right self, CORBA_Environment* env) {
  (void)self, (void)env;
  return NULL;
}
void server_kinds_Right_ping(kinds_Right self, CORBA_Environment* env) {
  (void)self, (void)env;
}
kinds_Choice* server_kinds_Right_right(kinds_Right self, kinds_Choice* x, kinds_Choice** y,
                                       kinds_Choice* z, CORBA_Environment* env) {
  (void)self, (void)x, (void)y, (void)z, (void)env;
  return NULL;
}
CORBA_unsigned_long server_kinds_Only_count(kinds_Only self, CORBA_Environment* env) {
  (void)self, (void)env;
  return 0;
}
kinds_Odds* server_kinds_Extra_odd(kinds_Extra self, kinds_Odds* a, kinds_Odds** b, kinds_Odds* c,
                                   kinds_Grids* g, kinds_Grids** og, kinds_MaybeGrid mg,
                                   kinds_MaybeGrid* img, kinds_MaybeText* omt,
                                   CORBA_Environment* env) {
  (void)self, (void)a, (void)b, (void)c, (void)g, (void)og, (void)mg, (void)img, (void)omt;
  (void)env;
  return NULL;
}
void server_shapes_Canvas_plot(shapes_Canvas self, shapes_Point* p, CORBA_Environment* env) {
  (void)self, (void)p, (void)env;
}

void kinds_serve(int handle_fd) {
  char record_marking[] = "sunrpcrm", tcp[] = "tcp_127.0.0.1_0";
  char* tinfo[] = {record_marking, tcp, NULL};
  /* A failed assertion ends the server, so that the client's call fails rather than waits. */
  tev_SetAssertionFailureAction(3);
  tev_SetCheckFailureAction(3);
  tev_SetMemFailureAction(3);
  kinds__InitializeServer();
  shapes__InitializeServer();
  tev_Server server = TEV_C_InitializeServer(NULL, NULL, "sunrpc", tinfo, NULL, tev_TRUE);
  if (!server) exit(3);
  kinds_Diamond diamond = kinds_Diamond__CreateTrue("diamond", server, NULL);
  if (!diamond) exit(4);
  shapes_Canvas canvas = shapes_Canvas__CreateTrue("canvas", server, NULL);
  if (!canvas) exit(5);
  /* Binding handles hold no spaces. */
  const char* diamond_handle = TEV_C_SBHOfObject(diamond);
  const char* canvas_handle = TEV_C_SBHOfObject(canvas);
  char* line = malloc(strlen(diamond_handle) + strlen(canvas_handle) + 2);
  if (!line) exit(6);
  strcpy(line, diamond_handle);
  strcat(line, " ");
  strcat(line, canvas_handle);
  kinds_write_handle(handle_fd, line);
  free(line);
  TEV_C_Run();
}
