/* Variable arguments passed the way surrogate stubs pass them: each value with its own C type.
   Values that the recorder keeps pointers to outlive the call. */
#include "signature_caller.h"

typedef enum { demo_red = 0, demo_green = 3 } demo_colour;

struct demo_record {
  CORBA_long x;
};

/* Returns the record's own x, so the result shows which record the function was called with: 77
   for the in record, 5 for the in-out one. */
static tev_cardinal demo_record_size(tev_Call call, struct demo_record* value, tev_Error* err) {
  (void)call;
  (void)err;
  return (tev_cardinal)value->x;
}

void pass_every_in_kind(void) {
  CORBA_short a = -2;
  CORBA_long b = -70000;
  tev_longinteger c = -(1ll << 40);
  CORBA_unsigned_short d = 65535;
  CORBA_unsigned_long e = 0xfffffffeu;
  tev_longcardinal f = 1ull << 63;
  CORBA_float g = 1.5f;
  CORBA_double h = -2.25;
  /* The bytes all differ, so a shifted or reversed copy shows at either end. */
  tev_longreal i = {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}};
  CORBA_char j = 'x';
  tev_character k = 0x263a;
  CORBA_octet m = 0xff;
  CORBA_boolean n = tev_TRUE;
  demo_colour o = demo_green;
  TEV_C_OBJECT p = (TEV_C_OBJECT)&b;
  CORBA_char* q = "text";
  static tev_character r[] = {0x41, 0};
  static struct demo_record z = {77};
  /* Some letters take two arguments: p adds a class, q and r a limit, z a size function. The 18
     letters therefore consume 22 arguments. The casts on the limits matter because variable
     arguments are not converted to the type the reader expects. */
  record_in_values("abcdefghijkmnopqrz", a, b, c, d, e, f, g, h, i, j, k, m, n, o, p, demo_class, q,
                   (tev_cardinal)0x40, r, (tev_cardinal)0x0, &z, demo_record_size);
}

void pass_every_in_out_kind(void) {
  CORBA_short a = -2;
  tev_longinteger c = -(1ll << 40);
  CORBA_float g = 1.5f;
  tev_longreal i = {{16, 15}};
  CORBA_boolean n = tev_TRUE;
  demo_colour o = demo_green;
  TEV_C_OBJECT p = (TEV_C_OBJECT)&a;
  CORBA_char* q = "in-out";
  static struct demo_record z = {5};
  /* Q passes the address of the string pointer, whereas Z passes the record's address itself. */
  record_in_values("ACGINOPQZ", &a, &c, &g, &i, &n, &o, &p, demo_class, &q, (tev_cardinal)0x10, &z,
                   demo_record_size);
}

void pass_outs(void) {
  CORBA_double result;
  CORBA_char* s = 0;
  struct demo_record* y = 0;
  /* The final * has no argument of its own. */
  record_out_targets("hQy*", &result, &s, (tev_cardinal)0x40, &y, demo_record_size);
}
