/* The true methods of kinds.tdf and shapes.tdf that the server targets run. Each answers with
   what it was sent where it can: a value passed by pointer is moved into the result (and the
   stub then frees an empty value), so that a reply carries the peer's own values back. */
#include <string.h>

#include "kinds.h"
#include "shapes.h"

/* Pastes the type's name into that of its allocator, so `type` must be the bare type name and
   `from` must point to a value of that type. Gives NULL when the allocation fails. */
#define MOVED(type, from) (type*)moved(CORBA_sequence_##type##_allocbuf(1), (from), sizeof(type))

/* The bytes are copied with the pointers in them, and clearing the source leaves each pointer a
   single owner; otherwise freeing both the argument and the result would release it twice. If
   there is no room to move into, the source keeps its values. */
static void* moved(void* into, void* from, size_t size) {
  if (!into) return NULL;
  memcpy(into, from, size);
  memset(from, 0, size);
  return into;
}

/* NULL counts as the empty string, so a NULL result means only that the allocation failed. */
static char* copied(const char* text) {
  if (!text) text = "";
  char* copy = CORBA_string_alloc((CORBA_unsigned_long)strlen(text));
  if (copy) strcpy(copy, text);
  return copy;
}

static tev_character* copied_wide(const tev_character* text) {
  static const tev_character none[] = {0};
  if (!text) text = none;
  /* n counts the characters before the zero and n + 1 includes it: for 'w', 0x263a, 'd' it ends at
     3, and four characters are copied. */
  size_t n = 0;
  while (text[n]) ++n;
  /* The allocator counts bytes, hence the multiplication by the character's size. */
  tev_character* copy =
      (tev_character*)CORBA_string_alloc((CORBA_unsigned_long)((n + 1) * sizeof(tev_character)));
  if (copy) memcpy(copy, text, (n + 1) * sizeof(tev_character));
  return copy;
}

/* i chooses the outcome, so an input can reach each of them: 0, 1 and 2 raise an exception with a
   short, an enumeration and a float value, and any other number returns normally. The exceptions
   return before the OUT values are set. */
tev_longinteger server_kinds_Diamond_scalars(
    kinds_Diamond self, CORBA_octet b, CORBA_boolean z, tev_character k, CORBA_char j,
    CORBA_short a, CORBA_long i, tev_longinteger l, CORBA_unsigned_short d, CORBA_unsigned_long e,
    tev_longcardinal f, CORBA_double h, CORBA_float g, kinds_Colour c, kinds_Colour* oc,
    kinds_Colour* ic, CORBA_float* ig, CORBA_char* oj, CORBA_Environment* env) {
  (void)self, (void)z, (void)k, (void)d, (void)e, (void)f, (void)h;
  if (i == 0) {
    kinds__BindExceptionValue(env, ex_kinds_Small, a);
    return 0;
  }
  if (i == 1) {
    kinds__BindExceptionValue(env, ex_kinds_Hue, c);
    return 0;
  }
  if (i == 2) {
    kinds__BindExceptionValue(env, ex_kinds_Half, g);
    return 0;
  }
  *oc = c;
  *ic = *ic == kinds_red ? kinds_blue : kinds_red;
  *ig = g;
  *oj = j;
  /* The sum is made without a sign because signed overflow is undefined, while this wraps. With l
     = -(1 << 40) and b = 200 it gives -1099511627576. */
  return (tev_longinteger)((tev_longcardinal)l + (tev_longcardinal)b);
}

/* u and iw are left as they came, so the peer's own strings go back in their places. s is copied
   twice, as *t and the result are separate strings to be freed separately. */
kinds_Brief server_kinds_Diamond_strings(kinds_Diamond self, kinds_Brief s, kinds_Text* t,
                                         kinds_Brief* u, kinds_Wide w, kinds_Wide* ow,
                                         kinds_Wide* iw, CORBA_Environment* env) {
  (void)self, (void)u, (void)iw;
  (void)env;
  *t = copied(s);
  *ow = copied_wide(w);
  return copied(s);
}

kinds_Cells* server_kinds_Diamond_sequences(kinds_Diamond self, kinds_Numbers* n, kinds_Numbers** o,
                                            kinds_Numbers* p, kinds_Bytes* bs, kinds_Colours* cs,
                                            CORBA_Environment* env) {
  (void)self, (void)p, (void)bs, (void)cs, (void)env;
  *o = MOVED(kinds_Numbers, n);
  kinds_Cells* cells = CORBA_sequence_kinds_Cells_allocbuf(1);
  /* All zero is an empty sequence: no length and no buffer. n has by now been moved whole into *o. */
  if (cells) memset(cells, 0, sizeof *cells);
  return cells;
}

kinds_Pair_slice* server_kinds_Diamond_arrays(kinds_Diamond self, kinds_Grid g, kinds_Grid h,
                                              kinds_Grid i, kinds_Tag t, kinds_Names names,
                                              kinds_Pair_slice** pair, kinds_Names onames,
                                              CORBA_Environment* env) {
  (void)self, (void)i, (void)t, (void)onames, (void)env;
  /* h is a pointer inside the function, so the size has to come from the type; sizeof h would be
     that of a pointer. */
  memcpy(h, g, sizeof(kinds_Grid));
  /* made[0] becomes the OUT pair and made[1] the result. Each has its own copies of the first two
     names, because the two are freed independently. */
  kinds_Pair_slice* made[2];
  for (int k = 0; k < 2; ++k) {
    made[k] = CORBA_sequence_kinds_Cell_allocbuf(2);
    if (made[k]) {
      /* Leaves the link and the children of both cells empty, so that only the labels need
         setting. */
      memset(made[k], 0, 2 * sizeof(kinds_Cell));
      made[k][0].label = copied(names[0]);
      made[k][1].label = copied(names[1]);
    }
  }
  *pair = made[0];
  return made[1];
}

kinds_Link server_kinds_Diamond_optionals(kinds_Diamond self, kinds_Maybe m, kinds_Maybe* n,
                                          kinds_Maybe* o, kinds_MaybeMaybe mm, kinds_Link link,
                                          kinds_Link* ilink, CORBA_Environment* env) {
  (void)self, (void)o, (void)mm, (void)ilink, (void)env;
  *n = NULL;
  /* *n stays NULL when m is absent or the allocation fails; the assignment inside the condition
     covers both, and only a real element is written to. */
  if (m && (*n = CORBA_sequence_long_bufalloc(1))) **n = *m;
  /* Only the first cell is copied; the rest of the chain follows through its pointer, and link is
     left empty. */
  return link ? MOVED(kinds_Cell, link) : NULL;
}

kinds_Signed* server_kinds_Diamond_unions(kinds_Diamond self, kinds_Signed* s, kinds_Flag* f,
                                          CORBA_Environment* env) {
  (void)self, (void)f, (void)env;
  /* Moving clears s with its discriminator, so an arm has to be chosen again afterwards. */
  kinds_Signed* result = MOVED(kinds_Signed, s);
  s->_d = -1; /* an arm that owns nothing, for the stub to free */
  return result;
}

/* Once moved, io is all zero, and that is what goes back in its INOUT place; its former values
   travel in *o, and those of e in the result. */
kinds_Everything* server_kinds_Diamond_everything(kinds_Diamond self, kinds_Everything* e,
                                                  kinds_Everything** o, kinds_Everything* io,
                                                  CORBA_Environment* env) {
  (void)self, (void)env;
  *o = MOVED(kinds_Everything, io);
  return MOVED(kinds_Everything, e);
}

kinds_Diamond server_kinds_Diamond_objects(kinds_Diamond self, kinds_Base b, kinds_Left* o,
                                           kinds_Right* io, shapes_Canvas canvas,
                                           CORBA_Environment* env) {
  (void)b, (void)io, (void)canvas;
  /* A null reference is answered with an exception that carries the object itself as its value;
     otherwise the object goes back twice, as *o and as the result. */
  if (!b) {
    kinds__BindExceptionValue(env, ex_kinds_Culprit, (kinds_Base)self);
    return NULL;
  }
  *o = (kinds_Left)self;
  return self;
}

shapes_Label server_kinds_Diamond_imported(kinds_Diamond self, shapes_Point* p, kinds_Where* where,
                                           shapes_Points** q, shapes_Label l, kinds_Alias* alias,
                                           CORBA_Environment* env) {
  (void)self, (void)alias;
  /* The exception belongs to shapes, so it is bound with that interface's function although the
     method is of kinds. *q is not set on this path. */
  if (p->x == -1) {
    shapes__BindExceptionValue(env, ex_shapes_OffCanvas, where);
    return NULL;
  }
  *q = CORBA_sequence_shapes_Points_allocbuf(1);
  /* The sequence goes back empty, and *q stays NULL if there was no room for it. */
  if (*q) memset(*q, 0, sizeof **q);
  return copied(l);
}

void server_kinds_Diamond_poke(kinds_Diamond self, CORBA_long v, CORBA_Environment* env) {
  (void)self, (void)v, (void)env;
}

/* The number in x chooses the outcome: 0 raises an exception without a value, 1 one that carries
   x, and any other, such as the 5 of call_left, moves z into *y and x into the result. */
kinds_Cell* server_kinds_Diamond_left(kinds_Diamond self, kinds_Cell* x, kinds_Cell** y,
                                      kinds_Cell* z, CORBA_Environment* env) {
  (void)self, (void)z;
  if (x->_int == 0) {
    kinds__BindExceptionValue(env, ex_kinds_Plain);
    return NULL;
  }
  if (x->_int == 1) {
    kinds_Cell detail = *x;
    /* detail has taken over the pointers of x, so x is emptied to keep them from being freed with
       it too. */
    memset(x, 0, sizeof *x);
    kinds__BindExceptionValue(env, ex_kinds_Detail, &detail);
    return NULL;
  }
  *y = MOVED(kinds_Cell, z);
  return MOVED(kinds_Cell, x);
}

/* Like the normal path of server_kinds_Diamond_left, with no exception: both moves leave their
   source empty, so z goes back cleared. */
kinds_Choice* server_kinds_Diamond_right(kinds_Diamond self, kinds_Choice* x, kinds_Choice** y,
                                         kinds_Choice* z, CORBA_Environment* env) {
  (void)self, (void)env;
  *y = MOVED(kinds_Choice, z);
  return MOVED(kinds_Choice, x);
}

kinds_Text server_kinds_Diamond_name(kinds_Diamond self, CORBA_Environment* env) {
  (void)self, (void)env;
  /* A heap copy rather than the literal, since the result is freed. */
  return copied("diamond");
}

void server_kinds_Diamond_ping(kinds_Diamond self, CORBA_Environment* env) {
  (void)self, (void)env;
}

/* The methods of the other types, whose objects the targets do not serve. */
kinds_Text server_kinds_Base_name(kinds_Base self, CORBA_Environment* env) {
  /* The diamond's method makes no use of self, so passing an object of another type on does no
     harm; the same holds for the other methods that forward here. */
  return server_kinds_Diamond_name(self, env);
}
void server_kinds_Base_ping(kinds_Base self, CORBA_Environment* env) {
  (void)self, (void)env;
}
kinds_Text server_kinds_Left_name(kinds_Left self, CORBA_Environment* env) {
  return server_kinds_Diamond_name(self, env);
}
void server_kinds_Left_ping(kinds_Left self, CORBA_Environment* env) {
  (void)self, (void)env;
}
kinds_Cell* server_kinds_Left_left(kinds_Left self, kinds_Cell* x, kinds_Cell** y, kinds_Cell* z,
                                   CORBA_Environment* env) {
  return server_kinds_Diamond_left(self, x, y, z, env);
}
kinds_Text server_kinds_Right_name(kinds_Right self, CORBA_Environment* env) {
  return server_kinds_Diamond_name(self, env);
}
void server_kinds_Right_ping(kinds_Right self, CORBA_Environment* env) {
  (void)self, (void)env;
}
kinds_Choice* server_kinds_Right_right(kinds_Right self, kinds_Choice* x, kinds_Choice** y,
                                       kinds_Choice* z, CORBA_Environment* env) {
  return server_kinds_Diamond_right(self, x, y, z, env);
}
CORBA_unsigned_long server_kinds_Only_count(kinds_Only self, CORBA_Environment* env) {
  (void)self, (void)env;
  return 3;
}

/* c is moved into *b and goes back cleared, a becomes the result and g the OUT sequence. img keeps
   whatever it came with. */
kinds_Odds* server_kinds_Extra_odd(kinds_Extra self, kinds_Odds* a, kinds_Odds** b, kinds_Odds* c,
                                   kinds_Grids* g, kinds_Grids** og, kinds_MaybeGrid mg,
                                   kinds_MaybeGrid* img, kinds_MaybeText* omt,
                                   CORBA_Environment* env) {
  (void)self, (void)mg, (void)img, (void)env;
  *og = MOVED(kinds_Grids, g);
  *omt = copied("odd");
  *b = MOVED(kinds_Odds, c);
  return MOVED(kinds_Odds, a);
}

void server_shapes_Canvas_plot(shapes_Canvas self, shapes_Point* p, CORBA_Environment* env) {
  (void)self;
  /* Any negative x raises the exception with the point as its value; zero and above return
     normally. */
  if (p->x < 0) shapes__BindExceptionValue(env, ex_shapes_OffCanvas, p);
}
