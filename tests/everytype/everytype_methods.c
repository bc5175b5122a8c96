/* The true methods of kinds.tdf and shapes.tdf as README.md states them.

   The true stubs free every argument and result after the reply, so whatever a method hands
   back is fresh heap storage, and an InOut value it replaces has its old contents freed or
   moved into another answer. */
#include "everytype_methods.h"

#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static atomic_int bad_pokes;

/* ---- fresh storage that the stubs free with tev_free ---- */

static void* fresh(size_t size) {
  void* block = tev_must_malloc(size ? size : 1);
  memset(block, 0, size ? size : 1);
  return block;
}

static char* text_copy(const char* text) {
  if (!text) return NULL;
  char* copy = CORBA_string_alloc((CORBA_unsigned_long)strlen(text));
  strcpy(copy, text);
  return copy;
}

static char* text_reversed(const char* text) {
  const size_t n = text ? strlen(text) : 0;
  char* reversed = CORBA_string_alloc((CORBA_unsigned_long)n);
  for (size_t k = 0; k < n; ++k) reversed[k] = text[n - 1 - k];
  reversed[n] = '\0';
  return reversed;
}

static char* text_joined(const char* a, const char* between, const char* b) {
  const size_t n = strlen(a ? a : "") + strlen(between) + strlen(b ? b : "");
  char* joined = CORBA_string_alloc((CORBA_unsigned_long)n);
  strcpy(joined, a ? a : "");
  strcat(joined, between);
  strcat(joined, b ? b : "");
  return joined;
}

static char* decimal(long long value) {
  char digits[32];
  snprintf(digits, sizeof digits, "%lld", value);
  return text_copy(digits);
}

/* Wide texts end with a 0 unit. */
static tev_character* wide_joined(const tev_character* a, const tev_character* b, int reverse_a) {
  const size_t na = _TEV_C_SafeWStrlen(a), nb = _TEV_C_SafeWStrlen(b);
  tev_character* joined = fresh((na + nb + 1) * sizeof *joined);
  for (size_t k = 0; k < na; ++k) joined[k] = reverse_a ? a[na - 1 - k] : a[k];
  for (size_t k = 0; k < nb; ++k) joined[na + k] = b[k];
  return joined;
}

static void* buffer_copy(const void* from, size_t count, size_t size) {
  if (count == 0 || !from) return NULL;
  void* to = fresh(count * size);
  memcpy(to, from, count * size);
  return to;
}

#define SEQUENCE_COPY(to, from)                      \
  ((to)->_length = (to)->_maximum = (from)->_length, \
   (to)->_buffer = buffer_copy((from)->_buffer, (from)->_length, sizeof *(from)->_buffer))

static void cell_copy(kinds_Cell* to, const kinds_Cell* from);

static void cells_copy(kinds_Cells* to, const kinds_Cells* from) {
  to->_length = to->_maximum = from->_length;
  to->_buffer = from->_length ? fresh(from->_length * sizeof(kinds_Cell)) : NULL;
  for (unsigned long k = 0; k < from->_length; ++k) cell_copy(&to->_buffer[k], &from->_buffer[k]);
}

static kinds_Link link_copy(kinds_Link from) {
  if (!from) return NULL;
  kinds_Link to = fresh(sizeof *to);
  cell_copy(to, from);
  return to;
}

static void cell_copy(kinds_Cell* to, const kinds_Cell* from) {
  to->_int = from->_int;
  to->label = text_copy(from->label);
  to->next = link_copy(from->next);
  cells_copy(&to->kids, &from->kids);
}

static void cell_make(kinds_Cell* to, CORBA_long n, char* label) {
  memset(to, 0, sizeof *to);
  to->_int = n;
  to->label = label;
}

static void choice_copy(kinds_Choice* to, const kinds_Choice* from) {
  to->_d = from->_d;
  switch (from->_d) {
    case kinds_red:
      to->_u.num = from->_u.num;
      break;
    case kinds_green:
      to->_u.text = text_copy(from->_u.text);
      break;
    default:
      cells_copy(&to->_u.cells, &from->_u.cells);
      break;
  }
}

/* Takes the contents of from, which is left empty. */
#define MOVE(to, from) ((to) = (from), memset(&(from), 0, sizeof(from)))

/* ---- Base, Left, Right ---- */

kinds_Text server_kinds_Diamond_name(kinds_Diamond self, CORBA_Environment* env) {
  (void)env;
  return text_copy(kinds_Diamond__GetUserData(self));
}

void server_kinds_Diamond_ping(kinds_Diamond self, CORBA_Environment* env) {
  (void)self, (void)env;
}

kinds_Cell* server_kinds_Diamond_left(kinds_Diamond self, kinds_Cell* x, kinds_Cell** y,
                                      kinds_Cell* z, CORBA_Environment* env) {
  (void)self;
  if (x->_int == 0) {
    kinds__BindExceptionValue(env, ex_kinds_Plain);
    return NULL;
  }
  if (x->_int < 0) {
    kinds_Cell detail;
    MOVE(detail, *x);
    kinds__BindExceptionValue(env, ex_kinds_Detail, &detail);
    return NULL;
  }
  *y = fresh(sizeof **y);
  cell_copy(*y, x);
  kinds_Cell* result = fresh(sizeof *result);
  cell_copy(result, x);
  result->_int = x->_int + 1;

  kinds_Cell* old = fresh(sizeof *old);
  MOVE(*old, *z);
  z->_int = old->_int * 2;
  z->label = text_copy(x->label);
  z->next = old;
  z->kids._length = z->kids._maximum = old->kids._length + x->kids._length;
  z->kids._buffer = z->kids._length ? fresh(z->kids._length * sizeof(kinds_Cell)) : NULL;
  for (unsigned long k = 0; k < old->kids._length; ++k)
    cell_copy(&z->kids._buffer[k], &old->kids._buffer[k]);
  for (unsigned long k = 0; k < x->kids._length; ++k)
    cell_copy(&z->kids._buffer[old->kids._length + k], &x->kids._buffer[k]);
  return result;
}

static void choice_next(kinds_Choice* to, const kinds_Choice* from) {
  memset(to, 0, sizeof *to);
  switch (from->_d) {
    case kinds_red:
      to->_d = kinds_green;
      to->_u.text = decimal(from->_u.num);
      break;
    case kinds_green:
      to->_d = kinds_blue;
      to->_u.cells._length = to->_u.cells._maximum = 1;
      to->_u.cells._buffer = fresh(sizeof(kinds_Cell));
      cell_make(&to->_u.cells._buffer[0], (CORBA_long)strlen(from->_u.text ? from->_u.text : ""),
                text_copy(from->_u.text ? from->_u.text : ""));
      break;
    default:
      to->_d = kinds_red;
      to->_u.num = (CORBA_long)from->_u.cells._length;
      break;
  }
}

kinds_Choice* server_kinds_Diamond_right(kinds_Diamond self, kinds_Choice* x, kinds_Choice** y,
                                         kinds_Choice* z, CORBA_Environment* env) {
  (void)self;
  if (x->_d == kinds_green && x->_u.text && strcmp(x->_u.text, "odd") == 0) {
    kinds_Choice odd;
    MOVE(odd, *z);
    kinds__BindExceptionValue(env, ex_kinds_Odd, &odd);
    return NULL;
  }
  *y = fresh(sizeof **y);
  choice_copy(*y, x);
  kinds_Choice* result = fresh(sizeof *result);
  choice_next(result, z);
  /* The result is z as it came; z becomes its successor. */
  kinds_Choice swap = *result;
  *result = *z;
  *z = swap;
  return result;
}

/* ---- Diamond ---- */

static kinds_Colour next_colour(kinds_Colour c) {
  return c == kinds_red ? kinds_green : c == kinds_green ? kinds_blue : kinds_red;
}

tev_longinteger server_kinds_Diamond_scalars(
    kinds_Diamond self, CORBA_octet b, CORBA_boolean z, tev_character k, CORBA_char j,
    CORBA_short a, CORBA_long i, tev_longinteger l, CORBA_unsigned_short d, CORBA_unsigned_long e,
    tev_longcardinal f, CORBA_double h, CORBA_float g, kinds_Colour c, kinds_Colour* oc,
    kinds_Colour* ic, CORBA_float* ig, CORBA_char* oj, CORBA_Environment* env) {
  (void)self;
  switch (i) {
    case 0:
      kinds__BindExceptionValue(env, ex_kinds_Small, a);
      return 0;
    case 1:
      kinds__BindExceptionValue(env, ex_kinds_Hue, c);
      return 0;
    case 2:
      kinds__BindExceptionValue(env, ex_kinds_Count, (CORBA_long)d);
      return 0;
    case 3:
      kinds__BindExceptionValue(env, ex_kinds_Half, g);
      return 0;
    default:
      break;
  }
  *oc = c;
  *ic = next_colour(*ic);
  *ig = *ig * 2 + g;
  *oj = (CORBA_char)(unsigned char)((unsigned char)j + 1);
  /* Unsigned, so that the sum wraps instead of overflowing. */
  const tev_longcardinal sum = (tev_longcardinal)l + (tev_longcardinal)(tev_longinteger)i +
                               (tev_longcardinal)(tev_longinteger)a + b + k + d + e + f +
                               (z ? 1000u : 0u) + (tev_longcardinal)(tev_longinteger)(h * 2);
  return (tev_longinteger)sum;
}

kinds_Brief server_kinds_Diamond_strings(kinds_Diamond self, kinds_Brief s, kinds_Text* t,
                                         kinds_Brief* u, kinds_Wide w, kinds_Wide* ow,
                                         kinds_Wide* iw, CORBA_Environment* env) {
  (void)self;
  if (s && strcmp(s, "why") == 0) {
    kinds__BindExceptionValue(env, ex_kinds_Why, text_copy("because"));
    return NULL;
  }
  *t = text_joined(s, "/", *u);
  char* reversed = text_reversed(*u);
  CORBA_free(*u);
  *u = reversed;
  *ow = wide_joined(w, NULL, 1);
  tev_character* joined = wide_joined(w, *iw, 0);
  CORBA_free(*iw);
  *iw = joined;
  return text_reversed(s);
}

kinds_Cells* server_kinds_Diamond_sequences(kinds_Diamond self, kinds_Numbers* n, kinds_Numbers** o,
                                            kinds_Numbers* p, kinds_Bytes* bs, kinds_Colours* cs,
                                            CORBA_Environment* env) {
  (void)self, (void)env;
  *o = fresh(sizeof **o);
  SEQUENCE_COPY(*o, n);
  for (unsigned long k = 0; k < n->_length; ++k) (*o)->_buffer[k] = n->_buffer[n->_length - 1 - k];
  for (unsigned long k = 0; k < p->_length; ++k)
    p->_buffer[k] = (CORBA_long)((CORBA_unsigned_long)p->_buffer[k] + 1u);
  for (unsigned long k = 0; k < cs->_length / 2; ++k) {
    const kinds_Colour c = cs->_buffer[k];
    cs->_buffer[k] = cs->_buffer[cs->_length - 1 - k];
    cs->_buffer[cs->_length - 1 - k] = c;
  }
  kinds_Cells* result = fresh(sizeof *result);
  result->_length = result->_maximum = bs->_length;
  result->_buffer = bs->_length ? fresh(bs->_length * sizeof(kinds_Cell)) : NULL;
  for (unsigned long k = 0; k < bs->_length; ++k)
    cell_make(&result->_buffer[k], bs->_buffer[k], text_copy(""));
  return result;
}

kinds_Pair_slice* server_kinds_Diamond_arrays(kinds_Diamond self, kinds_Grid g, kinds_Grid h,
                                              kinds_Grid i, kinds_Tag t, kinds_Names names,
                                              kinds_Pair_slice** pair, kinds_Names onames,
                                              CORBA_Environment* env) {
  (void)self;
  if (t[0] == 0 && t[1] == 0 && t[2] == 0 && t[3] == 0) {
    kinds_Grid square;
    for (int r = 0; r < 2; ++r)
      for (int c = 0; c < 3; ++c) square[r][c] = (CORBA_short)-g[r][c];
    kinds__BindExceptionValue(env, ex_kinds_Square, square);
    return NULL;
  }
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 3; ++c) {
      h[r][c] = (CORBA_short)(g[r][c] + 1);
      i[r][c] = (CORBA_short)(i[r][c] + g[r][c]);
    }
  *pair = fresh(2 * sizeof(kinds_Cell));
  cell_make(&(*pair)[0], t[0] * 256 + t[1], text_copy(names[0]));
  cell_make(&(*pair)[1], t[2] * 256 + t[3], text_copy(names[1]));
  char* first = onames[0];
  onames[0] = onames[1];
  onames[1] = onames[2];
  onames[2] = first;
  kinds_Pair_slice* result = fresh(2 * sizeof(kinds_Cell));
  cell_make(&result[0], g[0][0], text_copy(names[2]));
  cell_make(&result[1], g[1][2], text_copy(names[0]));
  return result;
}

static CORBA_long* integer_copy(CORBA_long value) {
  CORBA_long* copy = fresh(sizeof *copy);
  *copy = value;
  return copy;
}

kinds_Link server_kinds_Diamond_optionals(kinds_Diamond self, kinds_Maybe m, kinds_Maybe* n,
                                          kinds_Maybe* o, kinds_MaybeMaybe mm, kinds_Link link,
                                          kinds_Link* ilink, CORBA_Environment* env) {
  (void)self;
  if (!m) {
    kinds__BindExceptionValue(env, ex_kinds_Perhaps, *o);
    *o = NULL; /* moved into the exception */
    return NULL;
  }
  *n = mm ? integer_copy(*mm) : NULL;
  if (*o) {
    CORBA_free(*o);
    *o = NULL;
  } else {
    *o = integer_copy(*m);
  }
  kinds_Link reversed = NULL;
  for (kinds_Link cell = link; cell; cell = cell->next) {
    kinds_Link copy = fresh(sizeof *copy);
    copy->_int = cell->_int;
    copy->label = text_copy(cell->label);
    cells_copy(&copy->kids, &cell->kids);
    copy->next = reversed;
    reversed = copy;
  }
  kinds_Link head = fresh(sizeof *head);
  cell_make(head, *m, text_copy("head"));
  head->next = *ilink;
  *ilink = head;
  return reversed;
}

kinds_Signed* server_kinds_Diamond_unions(kinds_Diamond self, kinds_Signed* s, kinds_Flag* f,
                                          CORBA_Environment* env) {
  (void)self, (void)env;
  kinds_Signed* result = fresh(sizeof *result);
  if (s->_d == -1) {
    result->_d = 1;
    result->_u.plus = decimal(s->_u.minus);
  } else {
    result->_d = -1;
    result->_u.minus = (CORBA_long)strlen(s->_u.plus ? s->_u.plus : "");
  }
  if (f->_d) {
    f->_d = tev_FALSE;
    f->_u.off = text_copy("on");
  } else {
    const double length = (double)strlen(f->_u.off ? f->_u.off : "");
    CORBA_free(f->_u.off);
    f->_d = tev_TRUE;
    f->_u.on = length + 0.25;
  }
  return result;
}

static void everything_copy(kinds_Everything* to, const kinds_Everything* from) {
  *to = *from;
  to->w = wide_joined(from->w, NULL, 0);
  to->s = text_copy(from->s);
  SEQUENCE_COPY(&to->bytes, &from->bytes);
  for (int k = 0; k < 3; ++k) to->names[k] = text_copy(from->names[k]);
  choice_copy(&to->choice, &from->choice);
}

kinds_Everything* server_kinds_Diamond_everything(kinds_Diamond self, kinds_Everything* e,
                                                  kinds_Everything** o, kinds_Everything* io,
                                                  CORBA_Environment* env) {
  (void)self, (void)env;
  *o = fresh(sizeof **o);
  everything_copy(*o, e);
  kinds_Everything* result = fresh(sizeof *result);
  MOVE(*result, *io);
  everything_copy(io, e);
  return result;
}

static int same_object(TEV_C_OBJECT a, TEV_C_OBJECT b) {
  const char* ha = TEV_C_SBHOfObject(a);
  const char* hb = TEV_C_SBHOfObject(b);
  return ha && hb && strcmp(ha, hb) == 0;
}

kinds_Diamond everytype_other_diamond;

kinds_Diamond server_kinds_Diamond_objects(kinds_Diamond self, kinds_Base b, kinds_Left* o,
                                           kinds_Right* io, shapes_Canvas canvas,
                                           CORBA_Environment* env) {
  (void)canvas;
  if (same_object(b, everytype_other_diamond)) {
    kinds__BindExceptionValue(env, ex_kinds_Culprit, b);
    return NULL;
  }
  if (same_object(*io, everytype_other_diamond)) {
    shapes_Point where = {-1, 1};
    kinds__BindExceptionValue(env, ex_shapes_OffCanvas, &where);
    return NULL;
  }
  /* b is a Base; the contract hands it back as a Left, which every object served here is. */
  *o = b;
  return self;
}

shapes_Label server_kinds_Diamond_imported(kinds_Diamond self, shapes_Point* p, kinds_Where* where,
                                           shapes_Points** q, shapes_Label l, kinds_Alias* alias,
                                           CORBA_Environment* env) {
  (void)self, (void)env;
  *q = fresh(sizeof **q);
  (*q)->_length = (*q)->_maximum = 3;
  (*q)->_buffer = fresh(3 * sizeof(shapes_Point));
  (*q)->_buffer[0] = *p;
  (*q)->_buffer[1] = *where;
  (*q)->_buffer[2].x = alias->_int;
  (*q)->_buffer[2].y = (CORBA_long)strlen(l ? l : "");
  return text_reversed(l);
}

void server_kinds_Diamond_poke(kinds_Diamond self, CORBA_long v, CORBA_Environment* env) {
  (void)self, (void)env;
  if (v == 17) return;
  fprintf(stderr, "poke: got %ld, expected 17\n", (long)v);
  ++bad_pokes;
}

int everytype_bad_pokes(void) {
  return bad_pokes;
}

/* The inherited methods reach the Diamond's functions through its own blocks; the blocks of the
   supertypes still name these. */
kinds_Text server_kinds_Base_name(kinds_Base self, CORBA_Environment* env) {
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

/* ---- Only, Extra, Canvas ---- */

CORBA_unsigned_long server_kinds_Only_count(kinds_Only self, CORBA_Environment* env) {
  (void)self, (void)env;
  return 7;
}

static void grids_copy(kinds_Grids* to, const kinds_Grids* from) {
  SEQUENCE_COPY(to, from);
}

static kinds_MaybeGrid maybe_grid_copy(kinds_MaybeGrid from) {
  if (!from) return NULL;
  kinds_MaybeGrid to = fresh(sizeof *to);
  memcpy(to, from, sizeof *to);
  return to;
}

static void odds_copy(kinds_Odds* to, const kinds_Odds* from) {
  grids_copy(&to->g, &from->g);
  for (int k = 0; k < 2; ++k) to->m[k] = from->m[k] ? integer_copy(*from->m[k]) : NULL;
  to->mg = maybe_grid_copy(from->mg);
  if (from->mn) {
    to->mn = fresh(sizeof *to->mn);
    SEQUENCE_COPY(to->mn, from->mn);
  }
  to->mt = text_copy(from->mt);
  SEQUENCE_COPY(&to->bs, &from->bs);
  to->o = from->o;
}

kinds_Odds* server_kinds_Extra_odd(kinds_Extra self, kinds_Odds* a, kinds_Odds** b, kinds_Odds* c,
                                   kinds_Grids* g, kinds_Grids** og, kinds_MaybeGrid mg,
                                   kinds_MaybeGrid* img, kinds_MaybeText* omt,
                                   CORBA_Environment* env) {
  (void)self;
  if (a->mt && strcmp(a->mt, "oddity") == 0) {
    kinds_Odds oddity;
    MOVE(oddity, *c);
    kinds__BindExceptionValue(env, ex_kinds_Oddity, &oddity);
    return NULL;
  }
  *b = fresh(sizeof **b);
  odds_copy(*b, a);
  kinds_Odds* result = fresh(sizeof *result);
  MOVE(*result, *c);
  odds_copy(c, a);
  *og = fresh(sizeof **og);
  grids_copy(*og, g);
  for (unsigned long k = 0; k < g->_length; ++k)
    memcpy((*og)->_buffer[k], g->_buffer[g->_length - 1 - k], sizeof(kinds_Grid));
  CORBA_free(*img);
  *img = maybe_grid_copy(mg);
  *omt = text_copy(a->mt);
  return result;
}

void server_shapes_Canvas_plot(shapes_Canvas self, shapes_Point* p, CORBA_Environment* env) {
  (void)self;
  if (p->x < 0 || p->y < 0) shapes__BindExceptionValue(env, ex_shapes_OffCanvas, p);
}
