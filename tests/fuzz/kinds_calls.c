/* The calls of the client targets: every method of the every-type interface with arguments
   that fill each kind. A reply of any shape must come back as a result or an exception.
   INOUT values start in storage of ours, which is not freed; the values that a reply puts in
   their place are. */
#include "kinds_calls.h"

#include <string.h>

/* kinds_Cell__Free releases what the cell points to and CORBA_free the cell itself, in that order,
   since the first still reads the cell. A call that ends in an exception may leave no cell, hence
   the test. free_choice and free_everything follow the same pattern. */
static void free_cell(kinds_Cell* cell) {
  if (!cell) return;
  kinds_Cell__Free(cell);
  CORBA_free(cell);
}

static void free_choice(kinds_Choice* choice) {
  if (!choice) return;
  kinds_Choice__Free(choice);
  CORBA_free(choice);
}

static void free_everything(kinds_Everything* value) {
  if (!value) return;
  kinds_Everything__Free(value);
  CORBA_free(value);
}

/* The sixth argument after the object, 7, keeps clear of 0, 1 and 2, for which
   server_kinds_Diamond_scalars raises an exception. No value here owns heap storage, so nothing is
   freed. */
static void call_scalars(kinds_Diamond d, CORBA_Environment* env) {
  kinds_Colour oc = kinds_red, ic = kinds_green;
  CORBA_float ig = 1.25f;
  CORBA_char oj = 0;
  (void)kinds_Diamond_scalars(d, 200, tev_TRUE, 0x263a, 'j', -3, 7, -(1LL << 40), 60000,
                              4000000000u, 1ULL << 50, 2.5, 0.5f, kinds_blue, &oc, &ic, &ig, &oj,
                              env);
}

static void call_strings(kinds_Diamond d, CORBA_Environment* env) {
  tev_character wide[] = {'w', 0x263a, 'd', 0};
  char brief[] = "brief";
  /* The stub frees an INOUT string it replaces, so these are of the heap. */
  kinds_Text t = NULL;
  /* CORBA_string_alloc adds the terminator's place itself, so 4 is exactly enough for "inou". */
  kinds_Brief u = CORBA_string_alloc(4);
  kinds_Wide ow = NULL;
  /* The length counts bytes: room for four characters, which is what sizeof wide copies below, the
     closing zero included. */
  kinds_Wide iw = (kinds_Wide)CORBA_string_alloc(4 * sizeof(tev_character));
  if (u) strcpy(u, "inou");
  if (iw) memcpy(iw, wide, sizeof wide);
  kinds_Brief r = kinds_Diamond_strings(d, brief, &t, &u, wide, &ow, &iw, env);
  /* Only brief and wide are on the stack; the result and the four variables hold heap strings or
     NULL by now, whether ours or the reply's. */
  CORBA_free(r);
  CORBA_free(t);
  CORBA_free(u);
  CORBA_free(ow);
  CORBA_free(iw);
}

static void call_sequences(kinds_Diamond d, CORBA_Environment* env) {
  CORBA_long numbers[] = {-1, 0, 1 << 30};
  CORBA_octet bytes[] = {0, 1, 255};
  kinds_Colour colours[] = {kinds_red, kinds_blue};
  /* The fields are maximum, length and buffer. The buffers are arrays on the stack, so a sequence
     may go to its __Free function only after its buffer has been replaced. */
  kinds_Numbers n = {3, 3, numbers};
  kinds_Numbers* o = NULL;
  CORBA_long nine[] = {9};
  kinds_Numbers p = {1, 1, nine};
  kinds_Bytes bs = {3, 3, bytes};
  kinds_Colours cs = {2, 2, colours};
  kinds_Cells* r = kinds_Diamond_sequences(d, &n, &o, &p, &bs, &cs, env);
  /* The result and the OUT sequence are heap records: contents first, then the record. p and cs
     below are records on the stack, so they get only the first step. */
  if (r) kinds_Cells__Free(r), CORBA_free(r);
  if (o) kinds_Numbers__Free(o), CORBA_free(o);
  /* Each holds the reply's values once read, whatever became of the rest of the call. */
  if (p._buffer != nine) kinds_Numbers__Free(&p);
  if (cs._buffer != colours) kinds_Colours__Free(&cs);
}

static void call_arrays(kinds_Diamond d, CORBA_Environment* env) {
  kinds_Grid g = {{1, 2, 3}, {-4, -5, -6}}, h = {{0}}, i = {{7, 8, 9}, {10, 11, 12}};
  kinds_Tag t = {1, 2, 3, 4};
  char n0[] = "zero", n1[] = "one", n2[] = "";
  kinds_Names names = {n0, n1, n2};
  /* Empty names go out as NULL, so that whatever takes their place is the reply's. */
  kinds_Names onames = {NULL, NULL, NULL};
  kinds_Pair_slice* pair = NULL;
  /* An array comes back as a pointer to its first element, while kinds_Pair__Free takes a pointer
     to the whole array; hence the casts below. */
  kinds_Pair_slice* r = kinds_Diamond_arrays(d, g, h, i, t, names, &pair, onames, env);
  if (r) kinds_Pair__Free((kinds_Pair*)r), CORBA_free(r);
  if (pair) kinds_Pair__Free((kinds_Pair*)pair), CORBA_free(pair);
  /* Releases the strings that the reply put in, not the array, which is on the stack. names keeps
     pointing at n0 to n2 and must not be freed this way. */
  kinds_Names__Free(&onames);
}

static void call_optionals(kinds_Diamond d, CORBA_Environment* env) {
  CORBA_long m = 5, mm = 6;
  kinds_Maybe n = NULL;
  kinds_Maybe o = CORBA_sequence_long_bufalloc(1);
  if (o) *o = 8;
  char label[] = "link", deeper[] = "deeper";
  /* link and inner form a chain of two cells, wholly on the stack and only read by the call, so
     neither is freed. */
  kinds_Cell inner = {2, deeper, NULL, {0, 0, NULL}};
  kinds_Cell link = {1, label, &inner, {0, 0, NULL}};
  kinds_Link ilink = NULL;
  /* Remembers our own element, as o may point to another after the call. */
  kinds_Maybe sent = o;
  kinds_Link r = kinds_Diamond_optionals(d, &m, &n, &o, &mm, &link, &ilink, env);
  free_cell(r);
  CORBA_free(n);
  if (o != sent) CORBA_free(sent); /* replaced by the reply's without being freed */
  /* When o still equals sent, this frees our element for the first and only time; otherwise it
     frees the reply's. */
  CORBA_free(o);
  free_cell(ilink);
}

static void call_unions(kinds_Diamond d, CORBA_Environment* env) {
  char plus[] = "plus";
  kinds_Signed s;
  /* The discriminator has to agree with the member of _u that is set, as it tells the stub which
     one to send: 1 goes with plus here, and tev_FALSE with off below. */
  s._d = 1;
  s._u.plus = plus;
  kinds_Flag f;
  f._d = tev_FALSE;
  char off[] = "off";
  f._u.off = off;
  kinds_Signed* r = kinds_Diamond_unions(d, &s, &f, env);
  if (r) kinds_Signed__Free(r), CORBA_free(r);
  /* An unchanged tag and pointer mean that f still holds our stack string, which must not be
     freed. The tag is tested first because off is the member in use only under tev_FALSE. */
  if (f._d != tev_FALSE || f._u.off != off) kinds_Flag__Free(&f);
}

/* Stores the pointers it is given without copying, so the caller's arrays must outlive the call
   and the record must not be freed while it holds them. brief is used twice, for s and for the
   text of choice. */
static void sample_everything(kinds_Everything* e, tev_character* wide, char* brief,
                              CORBA_octet* bytes, char** names) {
  /* Gives every element not set below a defined value, such as the other five of grid and the
     other three of tag. */
  memset(e, 0, sizeof *e);
  e->b = 1;
  e->z = tev_TRUE;
  e->k = 0x263a;
  e->j = 'j';
  e->a = -2;
  e->i = -70000;
  /* The values need the full width of their types: -(1 << 40) does not fit in 32 bits, 65000 only
     fits in 16 bits without a sign, and 1 << 63 sets just the top bit. */
  e->l = -(1LL << 40), e->d = 65000, e->e = 4000000000u, e->f = 1ULL << 63;
  e->h = -2.5e300, e->g = 1.25f, e->c = kinds_green, e->w = wide, e->s = brief;
  e->bytes._maximum = e->bytes._length = 2, e->bytes._buffer = bytes;
  e->grid[1][2] = 7;
  e->tag[3] = 9;
  e->names[0] = names[0], e->names[1] = names[1], e->names[2] = names[2];
  e->where.x = 3, e->where.y = -3;
  e->choice._d = kinds_green;
  e->choice._u.text = brief;
}

static void call_everything(kinds_Diamond d, CORBA_Environment* env) {
  tev_character wide[] = {'w', 0};
  char brief[] = "b", n0[] = "a", n1[] = "bb", n2[] = "ccc";
  char* names[] = {n0, n1, n2};
  CORBA_octet bytes[] = {7, 8};
  kinds_Everything e, io;
  /* e and io share the same arrays, which works because neither owns them. */
  sample_everything(&e, wide, brief, bytes, names);
  sample_everything(&io, wide, brief, bytes, names);
  kinds_Everything* o = NULL;
  kinds_Everything* r = kinds_Diamond_everything(d, &e, &o, &io, env);
  free_everything(r);
  free_everything(o);
  /* w stands for the whole record: a pointer other than wide is taken as the sign that the reply's
     values have replaced ours. */
  if (io.w != wide) kinds_Everything__Free(&io);
}

static void call_objects(kinds_Diamond d, shapes_Canvas canvas, CORBA_Environment* env) {
  kinds_Left o = NULL;
  /* The diamond also serves as the kinds_Right that goes in, and as the first argument, where a
     null reference would make the server's method raise an exception. */
  kinds_Right io = d;
  (void)kinds_Diamond_objects(d, d, &o, &io, canvas, env);
}

static void call_imported(kinds_Diamond d, CORBA_Environment* env) {
  /* x is not -1, the value for which server_kinds_Diamond_imported raises an exception. */
  shapes_Point p = {1, 2};
  kinds_Where where = {3, 4};
  shapes_Points* q = NULL;
  char label[] = "label", kid[] = "kid";
  kinds_Cell kids[] = {{5, kid, NULL, {0, 0, NULL}}};
  kinds_Alias alias = {4, label, NULL, {1, 1, kids}};
  shapes_Label r = kinds_Diamond_imported(d, &p, &where, &q, label, &alias, env);
  CORBA_free(r);
  if (q) shapes_Points__Free(q), CORBA_free(q);
}

static void call_left(kinds_Diamond d, CORBA_Environment* env) {
  char lx[] = "x", kid[] = "kid";
  kinds_Cell kids[] = {{6, kid, NULL, {0, 0, NULL}}};
  /* 5 avoids 0 and 1, which make server_kinds_Diamond_left raise its two exceptions. The cell
     holds a sequence of one child. */
  kinds_Cell x = {5, lx, NULL, {1, 1, kids}};
  kinds_Cell* y = NULL;
  char lz[] = "z";
  kinds_Cell z = {7, lz, NULL, {0, 0, NULL}};
  kinds_Cell* r = kinds_Left_left(d, &x, &y, &z, env);
  free_cell(r);
  free_cell(y);
  /* The label tells whose cell z is: still lz means that nothing in it came from the heap. */
  if (z.label != lz) kinds_Cell__Free(&z);
}

static void call_right(kinds_Diamond d, CORBA_Environment* env) {
  kinds_Choice x;
  x._d = kinds_red;
  x._u.num = 42;
  kinds_Choice z;
  z._d = kinds_green;
  char text[] = "text";
  z._u.text = text;
  kinds_Choice* y = NULL;
  kinds_Choice* r = kinds_Right_right(d, &x, &y, &z, env);
  free_choice(r);
  free_choice(y);
  /* As in call_unions, the tag and the pointer must both be ours for z to be left alone. */
  if (z._d != kinds_green || z._u.text != text) kinds_Choice__Free(&z);
}

static void call_odd(kinds_Extra extra, CORBA_Environment* env) {
  kinds_Grid grids[1] = {{{1, 2, 3}, {4, 5, 6}}};
  char mt[] = "mt";
  kinds_Odds a;
  memset(&a, 0, sizeof a);
  /* a.g, g and the optional grid all refer to the one array grids, which stays ours. */
  a.g._maximum = a.g._length = 1, a.g._buffer = grids;
  a.mt = mt;
  a.o = extra;
  kinds_Odds c;
  memset(&c, 0, sizeof c);
  c.o = extra;
  kinds_Grids g = {1, 1, grids};
  kinds_Odds* b = NULL;
  kinds_Grids* og = NULL;
  kinds_MaybeGrid img = NULL;
  kinds_MaybeText omt = NULL;
  kinds_Odds* r = kinds_Extra_odd(extra, &a, &b, &c, &g, &og, &grids[0], &img, &omt, env);
  if (r) kinds_Odds__Free(r), CORBA_free(r);
  if (b) kinds_Odds__Free(b), CORBA_free(b);
  if (og) kinds_Grids__Free(og), CORBA_free(og);
  /* A string and a grid of numbers hold no further pointers, so CORBA_free alone releases them. */
  CORBA_free(omt);
  CORBA_free(img);
  kinds_Odds__Free(&c); /* ours held nothing to free; the reply's, when read, does */
}

void kinds_call(unsigned which, kinds_Diamond d, shapes_Canvas canvas, kinds_Extra extra,
                CORBA_Environment* env) {
  /* The negative x makes server_shapes_Canvas_plot answer with its exception, so call 14 exercises
     that path. */
  shapes_Point p = {-1, 1};
  /* Any number is accepted: 17, for instance, makes call 1. The numbers follow the order of the
     C++ table in surrogates_cxx.cpp. */
  switch (which % KINDS_CALL_COUNT) {
    case 0:
      call_scalars(d, env);
      break;
    case 1:
      call_strings(d, env);
      break;
    case 2:
      call_sequences(d, env);
      break;
    case 3:
      call_arrays(d, env);
      break;
    case 4:
      call_optionals(d, env);
      break;
    case 5:
      call_unions(d, env);
      break;
    case 6:
      call_everything(d, env);
      break;
    case 7:
      call_objects(d, canvas, env);
      break;
    case 8:
      call_imported(d, env);
      break;
    case 9:
      kinds_Diamond_poke(d, 3, env);
      break;
    case 10:
      call_left(d, env);
      break;
    case 11:
      call_right(d, env);
      break;
    case 12:
      CORBA_free(kinds_Base_name(d, env));
      break;
    case 13:
      kinds_Base_ping(d, env);
      break;
    case 14:
      shapes_Canvas_plot(canvas, &p, env);
      break;
    /* Only 15 arrives here, as the remainder is below 16 and 0 to 14 have their cases. */
    default:
      call_odd(extra, env);
      break;
  }
}
