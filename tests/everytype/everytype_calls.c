/* The calls of the every-type suite and the checks of what comes back, as README.md states them.

   In values live in static storage. InOut values start on the stack: a reply overwrites them
   without freeing what was there, so after a call an InOut value that differs from its copy
   taken before holds storage of the reply, which is freed; one that does not still holds the
   static values. InOut strings are the exception: the stub frees the old one itself, so they
   start on the heap. */
#include "everytype_calls.h"

#include <stdarg.h>
#include <string.h>

/* ---- checks ---- */

typedef struct Check {
  /* Borrowed, not copied; the callers pass string literals or a name held in a static or
     still-live case. It prefixes each failure line. */
  const char* call;
  /* May be NULL: failures are then still counted, but nothing is printed. */
  FILE* report;
  /* Becomes the return value of the call_ functions, where 0 means the call behaved as expected. */
  int failures;
} Check;

/* Starts a call's record with no failures. The returned struct is a plain copy with nothing to
   free. */
static Check check_of(const char* call, const EverytypeTarget* target) {
  Check check = {call, target->report, 0};
  return check;
}

/* Records one failure and, if there is a report, writes it as one line: the call's name, a colon,
   the formatted message and a newline. */
static void fail(Check* check, const char* format, ...) {
  /* Counted before the report is looked at, so the result is the same with and without a report. */
  ++check->failures;
  if (!check->report) return;
  va_list ap;
  va_start(ap, format);
  fprintf(check->report, "%s: ", check->call);
  vfprintf(check->report, format, ap);
  fputc('\n', check->report);
  va_end(ap);
}

/* Gives the messages a printable text when the environment holds no exception id, since NULL must
   not reach a %s. */
static const char* exception_name(CORBA_Environment* env) {
  const char* id = CORBA_exception_id(env);
  return id ? id : "(none)";
}

/* The exception value has the system layout only when the major code says so. For a user exception
   it points at that exception's own data, which must not be read as this struct, so the answer is
   then 0. */
static unsigned long minor_of(CORBA_Environment* env) {
  const TEV_C_SystemExceptionValue* value = CORBA_exception_value(env);
  return env->_major == TEV_C_SYSTEM_EXCEPTION && value ? value->minor : 0;
}

/* True when the call succeeded. */
static int succeeded(Check* check, const char* what, CORBA_Environment* env) {
  /* On failure the exception is described but stays in env. The caller still reads or frees it. */
  if (TEV_C_SUCCESSFUL(env)) return 1;
  fail(check, "%s failed with %s (major %lu, minor %lu)", what, exception_name(env),
       (unsigned long)env->_major, minor_of(env));
  return 0;
}

/* True when the call raised the user exception id. */
static int raised(Check* check, const char* what, CORBA_Environment* env, TEV_C_ExceptionCode id) {
  /* Ids are compared by address, not by text, so id has to be the ex_ constant of the stubs. A
     string with the same letters at another address would count as a different exception. */
  if (env->_major == TEV_C_USER_EXCEPTION && CORBA_exception_id(env) == id) return 1;
  fail(check, "%s: expected %s, got %s (major %lu, minor %lu)", what, id, exception_name(env),
       (unsigned long)env->_major, minor_of(env));
  return 0;
}

/* A value the stub allocated, freed with what it owns; NULL is no value. */
#define FREE_ALLOCATED(name, type) \
  static void name(type* value) {  \
    if (!value) return;            \
    type##__Free(value);           \
    CORBA_free(value);             \
  }
/* Each line here makes one function that first frees what the value owns and then the block
   itself. The order matters, because __Free has to read the pointers inside the block. Values on
   the stack must not go through these; they get __Free alone. */
FREE_ALLOCATED(free_cell, kinds_Cell)
FREE_ALLOCATED(free_choice, kinds_Choice)
FREE_ALLOCATED(free_numbers, kinds_Numbers)
FREE_ALLOCATED(free_cells, kinds_Cells)
FREE_ALLOCATED(free_everything, kinds_Everything)
FREE_ALLOCATED(free_odds, kinds_Odds)
#undef FREE_ALLOCATED

static void failed_cleanly(Check* check, const char* what, CORBA_Environment* env) {
  /* Which system exception it is does not matter. Success and user exceptions both count as
     failures here. */
  if (env->_major == TEV_C_SYSTEM_EXCEPTION) return;
  fail(check, "%s: expected a system exception, got %s (major %lu)", what, exception_name(env),
       (unsigned long)env->_major);
}

/* The shared comparison for the integer, boolean, character and enum values up to 64 signed bits.
   Arguments widen to long long without loss, so one format fits them. */
static void expect_int(Check* check, const char* what, long long got, long long want) {
  if (got != want) fail(check, "%s is %lld, expected %lld", what, got, want);
}

/* Separate from expect_int because unsigned 64-bit values above 9223372036854775807 do not fit
   long long: 18446744073709551615 would be shown as -1. */
static void expect_u64(Check* check, const char* what, unsigned long long got,
                       unsigned long long want) {
  if (got != want) fail(check, "%s is %llu, expected %llu", what, got, want);
}

/* Compares exactly, with no tolerance, since values are expected back unchanged or as sums that
   binary floating point holds exactly. Floats widen to double without loss, and 17 digits are
   enough to tell any two doubles apart in the message. */
static void expect_real(Check* check, const char* what, double got, double want) {
  if (got != want) fail(check, "%s is %.17g, expected %.17g", what, got, want);
}

/* NULL means an absent string and differs from an empty one. Two NULLs match; one NULL against ""
   is reported as absent against present. */
static void expect_text(Check* check, const char* what, const char* got, const char* want) {
  if (!got || !want) {
    if (got != want)
      fail(check, "%s is %s, expected %s", what, got ? "present" : "absent",
           want ? "present" : "absent");
    return;
  }
  if (strcmp(got, want) != 0) fail(check, "%s is \"%s\", expected \"%s\"", what, got, want);
}

/* Compares 16-bit strings, which strcmp cannot do: the zero byte in a unit such as 0x0048 would
   end it early. */
static void expect_wide(Check* check, const char* what, const tev_character* got,
                        const tev_character* want) {
  /* Equal lengths are established first, so the loop below stays inside both strings. */
  const tev_cardinal n = _TEV_C_SafeWStrlen(got), m = _TEV_C_SafeWStrlen(want);
  if (n != m) {
    fail(check, "%s has %lu units, expected %lu", what, (unsigned long)n, (unsigned long)m);
    return;
  }
  for (tev_cardinal k = 0; k < n; ++k)
    if (got[k] != want[k]) {
      /* Stops at the first unit that differs, so one shifted string gives one line and not one per
         unit. */
      fail(check, "%s[%lu] is 0x%x, expected 0x%x", what, (unsigned long)k, got[k], want[k]);
      return;
    }
}

/* Compares presence alone and reads neither value. A caller that goes on to compare contents must
   first test that both pointers are set, as a mismatch is reported here but does not stop the
   caller. */
static void expect_present(Check* check, const char* what, const void* got, const void* want) {
  if (!got != !want)
    fail(check, "%s is %s, expected %s", what, got ? "present" : "absent",
         want ? "present" : "absent");
}

/* what + suffix, for the paths of nested values. */
typedef struct Path {
  /* A fixed buffer passed by value, so that building a path allocates nothing and needs no
     cleanup. Longer paths are cut off, which affects the message but not the comparison. */
  char text[160];
} Path;

/* The result is a temporary. Callers use its text directly as an argument, where it lives until
   the called function returns; a pointer to it must not be kept beyond that statement. */
static Path path_of(const char* what, const char* format, ...) {
  Path path;
  /* snprintf returns the length the whole text would need, not what it wrote. For "z.kids" that is
     6, which leaves 154 bytes for the suffix and its terminator. */
  const int n = snprintf(path.text, sizeof path.text, "%s", what);
  va_list ap;
  va_start(ap, format);
  /* If what alone fills the buffer, the suffix is dropped. Without this test the subtraction of
     sizes would wrap to a huge number and the write would start past the end. */
  if (n >= 0 && (size_t)n < sizeof path.text)
    vsnprintf(path.text + n, sizeof path.text - (size_t)n, format, ap);
  va_end(ap);
  return path;
}

/* Declared ahead because cells and their kids are compared by two functions that call each other. */
static void expect_cell(Check* check, const char* what, const kinds_Cell* got,
                        const kinds_Cell* want);

/* Compares element by element after the lengths. Both arguments must be set; a sequence that may
   be absent as a whole is tested by the caller. */
static void expect_cells(Check* check, const char* what, const kinds_Cells* got,
                         const kinds_Cells* want) {
  /* With different lengths the elements are not compared, since the index could run past the
     shorter buffer. */
  if (got->_length != want->_length) {
    fail(check, "%s has %lu elements, expected %lu", what, got->_length, want->_length);
    return;
  }
  /* An empty sequence may have a NULL buffer, as LEAF gives it; the loop then does not run and the
     buffer is not touched. */
  for (unsigned long k = 0; k < got->_length; ++k)
    expect_cell(check, path_of(what, "[%lu]", k).text, &got->_buffer[k], &want->_buffer[k]);
}

/* Compares a whole tree: the next chain by calling itself, the kids through expect_cells. The path
   grows on the way down, so a message can read z.next.kids[0].label. The expected values must be
   free of cycles, or the recursion would not end. */
static void expect_cell(Check* check, const char* what, const kinds_Cell* got,
                        const kinds_Cell* want) {
  expect_int(check, path_of(what, ".int").text, got->_int, want->_int);
  expect_text(check, path_of(what, ".label").text, got->label, want->label);
  expect_present(check, path_of(what, ".next").text, got->next, want->next);
  /* When just one side has a next cell, expect_present has already reported it and there is
     nothing to descend into. */
  if (got->next && want->next)
    expect_cell(check, path_of(what, ".next").text, got->next, want->next);
  expect_cells(check, path_of(what, ".kids").text, &got->kids, &want->kids);
}

/* The optional form of expect_cell: two NULL links match, and contents are compared when both are
   there. */
static void expect_link(Check* check, const char* what, kinds_Link got, kinds_Link want) {
  expect_present(check, what, got, want);
  if (got && want) expect_cell(check, what, got, want);
}

/* Compares a union: the discriminant first, then the one arm it selects. */
static void expect_choice(Check* check, const char* what, const kinds_Choice* got,
                          const kinds_Choice* want) {
  /* After a mismatch the arms hold different types, so reading the expected arm from got could
     take a number for a pointer. Hence the early return. */
  if (got->_d != want->_d) {
    fail(check, "%s has discriminant %d, expected %d", what, (int)got->_d, (int)want->_d);
    return;
  }
  switch (want->_d) {
    case kinds_red:
      expect_int(check, path_of(what, ".num").text, got->_u.num, want->_u.num);
      break;
    case kinds_green:
      expect_text(check, path_of(what, ".text").text, got->_u.text, want->_u.text);
      break;
    /* Reached by kinds_blue, the remaining discriminant in the values of this suite. */
    default:
      expect_cells(check, path_of(what, ".cells").text, &got->_u.cells, &want->_u.cells);
      break;
  }
}

/* A grid has two rows of three columns. The parameters point at the first row, so the bounds are
   fixed here and not taken from the argument. */
static void expect_grid(Check* check, const char* what, kinds_Grid_slice* got,
                        kinds_Grid_slice* want) {
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 3; ++c)
      expect_int(check, path_of(what, "[%d][%d]", r, c).text, got[r][c], want[r][c]);
}

/* An optional number is a pointer, with NULL for none. An absent number therefore differs from a
   present 0. */
static void expect_maybe(Check* check, const char* what, const CORBA_long* got,
                         const CORBA_long* want) {
  expect_present(check, what, got, want);
  if (got && want) expect_int(check, what, *got, *want);
}

/* Compares the string binding handles and not the pointers, so two local objects that stand for
   the same remote one are equal. NIL equals nothing, not even another NIL. */
static int same_object(TEV_C_OBJECT a, TEV_C_OBJECT b) {
  const char* ha = a ? TEV_C_SBHOfObject(a) : NULL;
  const char* hb = b ? TEV_C_SBHOfObject(b) : NULL;
  return ha && hb && strcmp(ha, hb) == 0;
}

/* The handle must name want's object, and the object must answer name() as want's does. */
static void expect_object(Check* check, const char* what, TEV_C_OBJECT got, TEV_C_OBJECT want,
                          const char* name) {
  /* Tested first because the handle of got is needed below, both to compare and to print. */
  if (!got) {
    fail(check, "%s is NIL", what);
    return;
  }
  if (!same_object(got, want)) {
    fail(check, "%s is %s, expected %s", what, TEV_C_SBHOfObject(got), TEV_C_SBHOfObject(want));
    return;
  }
  /* With a NULL name the check ends at the handles and makes no call to the object. expect_odds
     uses it this way. */
  if (!name) return;
  /* This call has its own environment, so the one of the call under test, which may still own the
     exception value being checked, stays untouched. */
  CORBA_Environment env = {0};
  kinds_Text answer = kinds_Base_name(got, &env);
  if (succeeded(check, path_of(what, ".name()").text, &env))
    expect_text(check, path_of(what, ".name()").text, answer, name);
  /* The answer belongs to the caller and was needed for the comparison above, so it is released
     last. */
  CORBA_free(answer);
  CORBA_exception_free(&env);
}

/* ---- values ---- */

#define LEAF(n, t)    \
  {                   \
    (n), (t), NULL, { \
      0, 0, NULL      \
    }                 \
  }
/* Fills maximum, length and buffer from an array, with maximum equal to length. Despite the name
   it serves sequences of any element type. The argument must be a true array: for a pointer,
   sizeof would give the wrong count. */
#define CELLS(array) \
  { sizeof(array) / sizeof *(array), sizeof(array) / sizeof *(array), (array) }
/* An empty sequence that owns no storage. Reading its buffer is allowed for none of its zero
   elements, which is why the checks look at the length first. */
#define NO_CELLS \
  { 0, 0, NULL }

/* Frees an InOut value that a reply replaced. */
#define FREE_IF_REPLACED(value, before, free_fn)                            \
  do {                                                                      \
    if (memcmp(&(value), &(before), sizeof(value)) != 0) free_fn(&(value)); \
  } while (0)

/* ---- Base ---- */

static int call_ping(const EverytypeTarget* target) {
  /* A call without arguments or results, so the exception state is all there is to check.
     everytype_ping runs it again after calls that are meant to fail. */
  Check check = check_of("ping", target);
  CORBA_Environment env = {0};
  kinds_Base_ping(target->diamond, &env);
  succeeded(&check, "ping", &env);
  CORBA_exception_free(&env);
  return check.failures;
}

/* Got and want are the same object here, so the handle comparison holds by itself for any object
   that is set. What is tested is that the remote name() answers "diamond" and "other". */
static int call_name(const EverytypeTarget* target) {
  Check check = check_of("name", target);
  expect_object(&check, "D", target->diamond, target->diamond, "diamond");
  expect_object(&check, "E", target->other, target->other, "other");
  return check.failures;
}

/* ---- scalars ---- */

typedef struct Scalars {
  /* The fields stand in the order in which they are passed to the stub. The initialisers of this
     struct are positional, so moving a field means changing each of them. */
  CORBA_octet b;
  CORBA_boolean z;
  tev_character k;
  CORBA_char j;
  CORBA_short a;
  CORBA_long i;
  tev_longinteger l;
  CORBA_unsigned_short d;
  CORBA_unsigned_long e;
  tev_longcardinal f;
  CORBA_double h;
  CORBA_float g;
  /* ic and ic's companion ig are the values the two InOut arguments start with; scalars() copies
     them into the answer before the call. */
  kinds_Colour c, ic;
  CORBA_float ig;
} Scalars;

typedef struct ScalarsAnswer {
  /* Gathers the Out and InOut values and the return value of one call, so that they can be
     compared with a constant in one step. */
  kinds_Colour oc, ic;
  CORBA_float ig;
  CORBA_char oj;
  tev_longinteger result;
} ScalarsAnswer;

/* Unpacks the struct into the long argument list. The answer means something only if env shows
   success, which the caller has to test. */
static ScalarsAnswer scalars(const EverytypeTarget* target, const Scalars* s,
                             CORBA_Environment* env) {
  /* The InOut fields start as what is sent. The pure Out fields get harmless starting values, so
     that no indeterminate value is read after a call that failed. */
  ScalarsAnswer answer = {kinds_red, s->ic, s->ig, 0, 0};
  answer.result = kinds_Diamond_scalars(target->diamond, s->b, s->z, s->k, s->j, s->a, s->i, s->l,
                                        s->d, s->e, s->f, s->h, s->g, s->c, &answer.oc, &answer.ic,
                                        &answer.ig, &answer.oj, env);
  return answer;
}

/* The 64-bit values lie beyond 32 bits and 4000000000 lies beyond the signed 32-bit range, so a
   value cut short or given the wrong sign on the way changes the result. */
static const Scalars usual_scalars = {200,
                                      tev_TRUE,
                                      0x263a,
                                      'j',
                                      -3,
                                      7,
                                      (tev_longinteger)1 << 40,
                                      60000,
                                      4000000000u,
                                      (tev_longcardinal)1 << 50,
                                      2.25,
                                      0.5f,
                                      kinds_green,
                                      kinds_blue,
                                      1.25f};

/* Compares all five outputs, so one wrong value does not hide another. */
static void expect_scalars_answer(Check* check, const ScalarsAnswer* got,
                                  const ScalarsAnswer* want) {
  expect_int(check, "oc", got->oc, want->oc);
  expect_int(check, "ic", got->ic, want->ic);
  expect_real(check, "ig", got->ig, want->ig);
  /* Plain char is signed on some platforms and unsigned on others. Going through unsigned char
     makes 0xff compare and print as 255 on both. */
  expect_int(check, "oj", (unsigned char)got->oj, (unsigned char)want->oj);
  expect_int(check, "result", got->result, want->result);
}

/* Runs one scalars call that has to succeed. After a failure the outputs are not compared, which
   leaves one message about the cause and not five about its effects. */
static int scalars_call(const EverytypeTarget* target, const char* name, const Scalars* sent,
                        const ScalarsAnswer* want) {
  Check check = check_of(name, target);
  CORBA_Environment env = {0};
  const ScalarsAnswer got = scalars(target, sent, &env);
  if (succeeded(&check, "scalars", &env)) expect_scalars_answer(&check, &got, want);
  CORBA_exception_free(&env);
  return check.failures;
}

static int call_scalars(const EverytypeTarget* target) {
  /* Compared with what is sent, the wanted oj is the next character: 'j' gives 'k'. */
  const ScalarsAnswer want = {kinds_green, kinds_red, 3.0f, 'k', 1127003418541394LL};
  return scalars_call(target, "scalars", &usual_scalars, &want);
}

static int call_scalars_extremes(const EverytypeTarget* target) {
  /* Limits of the integer types. The minimum values are written as -max - 1 because C has no
     negative literals: 9223372036854775808 would have to fit long long before the minus applied,
     and it does not. */
  const Scalars sent = {255,
                        tev_FALSE,
                        0xffff,
                        '\xff',
                        -32768,
                        -2147483647 - 1,
                        -9223372036854775807LL - 1,
                        65535,
                        4294967295u,
                        18446744073709551615ULL,
                        -0.75,
                        -1.5f,
                        kinds_blue,
                        kinds_green,
                        -0.25f};
  /* The wanted oj shows the wrap of an 8-bit character: one past '\xff' is '\0'. */
  const ScalarsAnswer want = {kinds_blue, kinds_blue, -2.0f, '\0', -9223372034707193606LL};
  return scalars_call(target, "scalars_extremes", &sent, &want);
}

static int call_scalars_raises(const EverytypeTarget* target) {
  Check check = check_of("scalars_raises", target);
  /* The i that is sent selects the exception that has to come back. Each of the four carries a
     value of a different type. */
  const struct {
    CORBA_long i;
    TEV_C_ExceptionCode id;
  } cases[] = {{0, ex_kinds_Small}, {1, ex_kinds_Hue}, {2, ex_kinds_Count}, {3, ex_kinds_Half}};
  for (size_t n = 0; n < sizeof cases / sizeof *cases; ++n) {
    Scalars sent = usual_scalars;
    /* The rest stays as in the usual call, and the expected values can be found among what is
       sent: -3 is a, 60000 is d and 0.5 is g. The c is set to blue for Hue, as the usual one is
       green. */
    sent.i = cases[n].i;
    sent.c = kinds_blue;
    CORBA_Environment env = {0};
    (void)scalars(target, &sent, &env);
    /* Points into storage that env owns, so it has to be read before CORBA_exception_free at the
       end of the round. */
    const void* value = CORBA_exception_value(&env);
    if (raised(&check, cases[n].id, &env, cases[n].id)) {
      if (!value) {
        fail(&check, "%s has no value", cases[n].id);
      } else if (cases[n].i == 0) {
        /* The value is untyped, and each branch casts it to the type of its own exception. The row
           in cases and the cast here have to change together. */
        expect_int(&check, "Small", *(const CORBA_short*)value, -3);
      } else if (cases[n].i == 1) {
        expect_int(&check, "Hue", *(const kinds_Colour*)value, kinds_blue);
      } else if (cases[n].i == 2) {
        expect_int(&check, "Count", *(const CORBA_long*)value, 60000);
      } else {
        expect_real(&check, "Half", *(const CORBA_float*)value, 0.5);
      }
    }
    CORBA_exception_free(&env);
  }
  return check.failures;
}

/* ---- left ---- */

static kinds_Cell six = LEAF(6, "six");
/* An empty label, which has to come back as "" and not as absent. */
static kinds_Cell three_blank = LEAF(3, "");
static kinds_Cell nine = LEAF(9, "nine");
/* The second kid has a kid of its own, so x is three levels deep. */
static kinds_Cell x_kids[] = {LEAF(1, "k1"), {2, "k2", NULL, {1, 1, &three_blank}}};
/* Uses both ways a cell refers to others: next points at six, and kids holds two cells. */
static kinds_Cell left_x = {5, "five", &six, CELLS(x_kids)};
/* What the InOut z holds when it is sent. Its kid nine turns up again in z_kids_after. */
static kinds_Cell left_z = {21, "zed", NULL, {1, 1, &nine}};
static kinds_Cell z_kids_after[] = {
    LEAF(9, "nine"), LEAF(1, "k1"), {2, "k2", NULL, {1, 1, &three_blank}}};
/* The expected z: x's label "five", the old z as its next cell, and the old z's kid nine followed
   by x's two kids. Its number is 42 where 21 was sent. */
static kinds_Cell left_z_after = {42, "five", &left_z, CELLS(z_kids_after)};

static int call_left(const EverytypeTarget* target) {
  Check check = check_of("left", target);
  CORBA_Environment env = {0};
  /* Both are shallow copies that share the static cells. z_before keeps the old bytes, so that a z
     replaced by the reply can be told from one that still points at static data. */
  kinds_Cell z = left_z, z_before = z;
  kinds_Cell* y = NULL;
  kinds_Cell* result = kinds_Left_left(target->diamond, &left_x, &y, &z, &env);
  if (succeeded(&check, "left", &env)) {
    /* Also a shallow copy: the expected result is x with its number raised from 5 to 6, while the
       next cell and kids are those of left_x. It must not be freed. */
    kinds_Cell want = left_x;
    want._int = 6;
    expect_present(&check, "result", result, &want);
    /* Tested on its own because a missing result has been reported above and cannot be compared. */
    if (result) expect_cell(&check, "result", result, &want);
    expect_present(&check, "y", y, &left_x);
    if (y) expect_cell(&check, "y", y, &left_x);
    expect_cell(&check, "z", &z, &left_z_after);
  }
  /* Done after success and failure alike; the helper accepts the NULL that a failed call may
     leave. */
  free_cell(result);
  free_cell(y);
  /* z itself is on the stack, so its contents are freed but not the struct. Freeing it
     unconditionally would hand static cells to the allocator. */
  FREE_IF_REPLACED(z, z_before, kinds_Cell__Free);
  CORBA_exception_free(&env);
  return check.failures;
}

static kinds_Cell minus_five = LEAF(-5, "");
static kinds_Cell seven = LEAF(7, "seven");
/* Has a next cell and a kid, so the Detail exception has to carry a nested value back. */
static kinds_Cell left_negative = {-4, "neg", &minus_five, {1, 1, &seven}};
static kinds_Cell zero_why = LEAF(0, "why");
static kinds_Cell zero_blank = LEAF(0, "");

/* Two values of x that must raise: the number 0 with the label "why" gives Plain, which carries
   nothing, and a negative number gives Detail, which carries a cell. */
static int call_left_raises(const EverytypeTarget* target) {
  Check check = check_of("left_raises", target);
  kinds_Cell* xs[] = {&zero_why, &left_negative};
  for (size_t n = 0; n < 2; ++n) {
    CORBA_Environment env = {0};
    kinds_Cell z = zero_blank, z_before = z;
    kinds_Cell* y = NULL;
    kinds_Cell* result = kinds_Left_left(target->diamond, xs[n], &y, &z, &env);
    /* The value is looked at only when the right exception came. Otherwise raised() has already
       reported the call. */
    if (n == 0 && raised(&check, "left", &env, ex_kinds_Plain) && CORBA_exception_value(&env))
      fail(&check, "Plain has a value");
    if (n == 1 && raised(&check, "left", &env, ex_kinds_Detail)) {
      /* The cell belongs to env and is expected to equal the x that was sent. It is not freed
         separately. */
      const kinds_Cell* detail = CORBA_exception_value(&env);
      expect_present(&check, "Detail", detail, xs[n]);
      if (detail) expect_cell(&check, "Detail", detail, xs[n]);
    }
    /* With an exception both pointers have to be NULL, y still from its initialiser. The cleanup
       below runs all the same, so nothing stays allocated if this check fails. */
    if (result || y) fail(&check, "an exception came with results");
    free_cell(result);
    free_cell(y);
    FREE_IF_REPLACED(z, z_before, kinds_Cell__Free);
    CORBA_exception_free(&env);
  }
  return check.failures;
}

/* ---- right ---- */

static kinds_Cell hello_cell[] = {LEAF(5, "hello")};
/* Two cells, whose count is what call_right expects back as a number. */
static kinds_Cell ab_cells[] = {LEAF(1, "a"), LEAF(2, "b")};
static kinds_Cell eight_cell[] = {LEAF(8, "eight")};

static int call_right(const EverytypeTarget* target) {
  Check check = check_of("right", target);
  /* Each round sends a different arm and expects z to move to another. The number -17 becomes the
     text "-17", the text "hello" becomes one cell with its length 5 and the text, and two cells
     become the number 2. */
  const struct {
    kinds_Choice sent, z_after;
  } cases[] = {
      {{kinds_red, {.num = -17}}, {kinds_green, {.text = "-17"}}},
      {{kinds_green, {.text = "hello"}}, {kinds_blue, {.cells = CELLS(hello_cell)}}},
      {{kinds_blue, {.cells = CELLS(ab_cells)}}, {kinds_red, {.num = 2}}},
  };
  for (size_t n = 0; n < sizeof cases / sizeof *cases; ++n) {
    CORBA_Environment env = {0};
    /* z starts as the same value as the argument, and both share static storage. y and result have
       to equal what was sent, while z has to change. */
    kinds_Choice sent = cases[n].sent, z = sent, z_before = z;
    kinds_Choice* y = NULL;
    kinds_Choice* result = kinds_Right_right(target->diamond, &sent, &y, &z, &env);
    if (succeeded(&check, "right", &env)) {
      expect_present(&check, "y", y, &sent);
      if (y) expect_choice(&check, "y", y, &sent);
      expect_present(&check, "result", result, &sent);
      if (result) expect_choice(&check, "result", result, &sent);
      expect_choice(&check, "z", &z, &cases[n].z_after);
    }
    free_choice(y);
    free_choice(result);
    /* For an unchanged z this skips the free, which would otherwise reach string literals or
       static cells. */
    FREE_IF_REPLACED(z, z_before, kinds_Choice__Free);
    CORBA_exception_free(&env);
  }
  return check.failures;
}

/* The text "odd" raises Odd. The value that comes with it is expected to be the z that was sent,
   three fields of it nested in a cell, and not the text. */
static int call_right_raises(const EverytypeTarget* target) {
  Check check = check_of("right_raises", target);
  CORBA_Environment env = {0};
  kinds_Choice odd = {kinds_green, {.text = "odd"}};
  const kinds_Choice eight = {kinds_blue, {.cells = CELLS(eight_cell)}};
  kinds_Choice z = eight, z_before = z;
  kinds_Choice* y = NULL;
  kinds_Choice* result = kinds_Right_right(target->diamond, &odd, &y, &z, &env);
  if (raised(&check, "right", &env, ex_kinds_Odd)) {
    const kinds_Choice* value = CORBA_exception_value(&env);
    expect_present(&check, "Odd", value, &eight);
    /* Compared before the environment is released, since the choice and its cells belong to the
       exception. */
    if (value) expect_choice(&check, "Odd", value, &eight);
  }
  free_choice(y);
  free_choice(result);
  FREE_IF_REPLACED(z, z_before, kinds_Choice__Free);
  CORBA_exception_free(&env);
  return check.failures;
}

/* ---- strings ---- */

static tev_character* wide_on_heap(const tev_character* units) {
  /* The length leaves out the terminator, so one more unit is allocated and copied. The copy must
     be on the heap because the stub frees an InOut string when it replaces it. The result is NULL
     when there is no memory. */
  const tev_cardinal n = _TEV_C_SafeWStrlen(units);
  tev_character* copy = CORBA_sequence_tev_character_allocbuf(n + 1);
  if (copy) memcpy(copy, units, (n + 1) * sizeof *copy);
  return copy;
}

/* Holds what one strings call sends and what it has to answer. The wide arrays have room for seven
   units and a terminator; units not listed in an initialiser are zero and so end the string. */
typedef struct StringsCase {
  const char* name;
  /* Not const because the stub's parameter is not. The cases point it at string literals, so it
     must not be written through. */
  char* s;
  const char* u;
  tev_character w[8], iw[8];
  /* the answer */
  const char* result;
  const char* t;
  const char* u_after;
  tev_character ow[8], iw_after[8];
} StringsCase;

/* Runs one case from start to cleanup. The case itself stays unchanged, because the strings the
   call may replace are copied first. */
static int strings_call(const EverytypeTarget* target, const StringsCase* c) {
  Check check = check_of(c->name, target);
  CORBA_Environment env = {0};
  kinds_Text t = NULL;
  /* On the heap for the same reason as iw below: a literal passed here would be freed by the stub. */
  kinds_Brief u = TEV_C_Strdup(c->u);
  kinds_Wide ow = NULL, iw = wide_on_heap(c->iw);
  tev_character w[8];
  /* The case is const and the stub takes a modifiable array, so it gets a copy on the stack. */
  memcpy(w, c->w, sizeof w);
  kinds_Brief result = kinds_Diamond_strings(target->diamond, c->s, &t, &u, w, &ow, &iw, &env);
  if (!c->result) {
    if (raised(&check, "strings", &env, ex_kinds_Why)) {
      /* The exception value is the address of a string, not the string, so one more dereference is
         needed to get the text. */
      const kinds_Brief* why = CORBA_exception_value(&env);
      expect_text(&check, "Why", why ? *why : NULL, "because");
    }
  } else if (succeeded(&check, "strings", &env)) {
    expect_text(&check, "result", result, c->result);
    expect_text(&check, "t", t, c->t);
    expect_text(&check, "u", u, c->u_after);
    expect_wide(&check, "ow", ow, c->ow);
    expect_wide(&check, "iw", iw, c->iw_after);
  }
  CORBA_free(result);
  CORBA_free(t);
  /* u and iw are released without comparing them with what was sent: they are on the heap whether
     the reply replaced them or not. */
  CORBA_free(u);
  CORBA_free(ow);
  CORBA_free(iw);
  CORBA_exception_free(&env);
  return check.failures;
}

static int call_strings(const EverytypeTarget* target) {
  /* The expected answers can be read off the input. The result is s backwards, t is s, a slash and
     the old u, u comes back reversed, ow is w reversed and iw is w followed by the old iw. The
     literals are split after \xe9 because a hex escape takes in all hex digits that follow, and c,
     b and a are hex digits. */
  static const StringsCase c = {"strings",
                                "abc\xe9",
                                "uvwxyz",
                                {0x48, 0xe9, 0x263a, 0xffff},
                                {0x31, 0x32},
                                "\xe9"
                                "cba",
                                "abc\xe9"
                                "/uvwxyz",
                                "zyxwvu",
                                {0xffff, 0x263a, 0xe9, 0x48},
                                {0x48, 0xe9, 0x263a, 0xffff, 0x31, 0x32}};
  return strings_call(target, &c);
}

static int call_strings_empty(const EverytypeTarget* target) {
  /* Empty strings have to come back as empty and not as NULL, which expect_text tells apart. What
     is left of t is the slash between two empty parts. */
  static const StringsCase c = {"strings_empty", "", "", {0}, {0}, "", "/", "", {0}, {0}};
  return strings_call(target, &c);
}

static int call_strings_raises(const EverytypeTarget* target) {
  /* The text "why" asks for the exception, and the NULL result tells strings_call to expect it. */
  static const StringsCase c = {"strings_raises", "why", "", {0}, {0}, NULL, NULL, NULL, {0}, {0}};
  return strings_call(target, &c);
}

/* Sends nine characters where the call has to refuse them with a system exception, so no answer is
   compared. It does not go through strings_call, which knows success and Why but not this outcome. */
static int call_strings_limit(const EverytypeTarget* target) {
  Check check = check_of("strings_limit", target);
  CORBA_Environment env = {0};
  kinds_Text t = NULL;
  kinds_Brief u = TEV_C_Strdup("");
  /* A single zero unit is the empty wide string; it still goes on the heap, like any InOut string. */
  kinds_Wide ow = NULL, iw = wide_on_heap((const tev_character[]){0});
  tev_character w[] = {0};
  kinds_Brief result =
      kinds_Diamond_strings(target->diamond, "123456789", &t, &u, w, &ow, &iw, &env);
  failed_cleanly(&check, "a Brief of 9", &env);
  CORBA_free(result);
  CORBA_free(t);
  CORBA_free(u);
  CORBA_free(ow);
  CORBA_free(iw);
  CORBA_exception_free(&env);
  /* The ping adds its own failures, so the test also shows that the object can still be called
     after the refused one. */
  return check.failures + everytype_ping(target);
}

/* ---- sequences ---- */

static void expect_numbers(Check* check, const char* what, const kinds_Numbers* got,
                           const CORBA_long* want, unsigned long count) {
  /* An Out sequence is a pointer the stub sets, so it can be missing altogether. That differs from
     a sequence of length 0. */
  if (!got) {
    fail(check, "%s is missing", what);
    return;
  }
  if (got->_length != count) {
    fail(check, "%s has %lu elements, expected %lu", what, got->_length, count);
    return;
  }
  /* The first difference ends the comparison. With the 20000 numbers of the big case, a line for
     each would flood the report. */
  for (unsigned long k = 0; k < count; ++k)
    if (got->_buffer[k] != want[k]) {
      fail(check, "%s[%lu] is %ld, expected %ld", what, k, (long)got->_buffer[k], (long)want[k]);
      return;
    }
}

static void expect_colours(Check* check, const char* what, const kinds_Colours* got,
                           const kinds_Colour* want, unsigned long count) {
  /* got is not tested for NULL: the caller passes the address of its own InOut variable. */
  if (got->_length != count) {
    fail(check, "%s has %lu elements, expected %lu", what, got->_length, count);
    return;
  }
  for (unsigned long k = 0; k < count; ++k)
    expect_int(check, path_of(what, "[%lu]", k).text, got->_buffer[k], want[k]);
}

/* The sent sequences and the expected answers of one call. Fields left out of an initialiser are
   zero, which makes the sequences empty and the pointers NULL. */
typedef struct SequencesCase {
  const char* name;
  kinds_Numbers n, p;
  kinds_Bytes bs;
  kinds_Colours cs;
  /* what a datagram cannot carry, which then fails cleanly; NULL for a call that fits */
  const char* too_big;
  /* the answer */
  const CORBA_long* o;
  const CORBA_long* p_after;
  const kinds_Colour* cs_after;
  kinds_Cells result;
} SequencesCase;

/* What comes back as o, p and cs is as long as what went as n, p and cs. */
static int sequences_call(const EverytypeTarget* target, const SequencesCase* c) {
  /* Runs one case and leaves it unchanged, though the copies share its buffers. */
  Check check = check_of(c->name, target);
  /* p_before records length and buffer as sent. The buffer may be on the caller's stack, so p may
     be freed only if the reply gave it another one. */
  kinds_Numbers n = c->n, p = c->p, p_before = p;
  kinds_Bytes bs = c->bs;
  kinds_Colours cs = c->cs, cs_before = cs;
  kinds_Numbers* o = NULL;
  CORBA_Environment env = {0};
  kinds_Cells* result = kinds_Diamond_sequences(target->diamond, &n, &o, &p, &bs, &cs, &env);
  /* Being too big counts only over a datagram. On other transports the same case has to succeed
     and is compared in full. */
  if (target->datagram && c->too_big) {
    failed_cleanly(&check, c->too_big, &env);
  } else if (succeeded(&check, "sequences", &env)) {
    /* The expected lengths come from the case and not from the local copies, because p and cs have
       been overwritten by the reply at this point. */
    expect_numbers(&check, "o", o, c->o, c->n._length);
    expect_numbers(&check, "p", &p, c->p_after, c->p._length);
    expect_colours(&check, "cs", &cs, c->cs_after, c->cs._length);
    if (!result)
      fail(&check, "no result");
    else
      expect_cells(&check, "result", result, &c->result);
  }
  free_numbers(o);
  free_cells(result);
  FREE_IF_REPLACED(p, p_before, kinds_Numbers__Free);
  FREE_IF_REPLACED(cs, cs_before, kinds_Colours__Free);
  CORBA_exception_free(&env);
  /* After a big case a ping checks that the object still answers, whether the big call was refused
     or went through. */
  return check.failures + (c->too_big ? everytype_ping(target) : 0);
}

static int call_sequences(const EverytypeTarget* target) {
  /* Includes both limits of a 32-bit number. The wanted o is this sequence backwards, so the
     minimum comes first and 1 last. */
  static CORBA_long n_values[] = {1, -2, 2147483647, -2147483647 - 1};
  static CORBA_octet bs_values[] = {0, 255, 7};
  /* Each number is expected back raised by one: 0, 41 and -1 give 1, 42 and 0. */
  CORBA_long p_values[] = {0, 41, -1};
  kinds_Colour cs_values[] = {kinds_red, kinds_blue, kinds_green};
  const CORBA_long o_want[] = {-2147483647 - 1, 2147483647, -2, 1}, p_want[] = {1, 42, 0};
  const kinds_Colour cs_want[] = {kinds_green, kinds_blue, kinds_red};
  /* One cell for each byte sent, with the byte as its number and an empty label. The 255 would
     show as -1 if bytes were taken as signed. */
  kinds_Cell cells_want[] = {LEAF(0, ""), LEAF(255, ""), LEAF(7, "")};
  const SequencesCase c = {.name = "sequences",
                           .n = CELLS(n_values),
                           .p = CELLS(p_values),
                           .bs = CELLS(bs_values),
                           .cs = CELLS(cs_values),
                           .o = o_want,
                           .p_after = p_want,
                           .cs_after = cs_want,
                           .result = CELLS(cells_want)};
  return sequences_call(target, &c);
}

static int call_sequences_empty(const EverytypeTarget* target) {
  /* Every sequence goes and comes back empty. */
  const SequencesCase c = {.name = "sequences_empty"};
  return sequences_call(target, &c);
}

/* At four bytes each, these numbers make the 80000 bytes named in the case below. */
enum { big_count = 20000 };

static int call_sequences_big(const EverytypeTarget* target) {
  /* Both arrays are on the heap and stay owned by this function: one is sent as an In value, the
     other is only compared with. */
  CORBA_long* values = CORBA_sequence_long_allocbuf(big_count);
  CORBA_long* reversed = CORBA_sequence_long_allocbuf(big_count);
  /* Stays 1 if memory runs out, so a test that could not run counts as failed. */
  int failures = 1;
  if (!values || !reversed) {
    Check check = check_of("sequences_big", target);
    fail(&check, "no memory");
  } else {
    for (CORBA_long k = 0; k < big_count; ++k) {
      values[k] = k;
      /* The numbers backwards: index 0 holds 19999 and index 19999 holds 0. */
      reversed[k] = big_count - 1 - k;
    }
    /* p, bs and cs are left empty, so n alone makes the call big, and the expected result is an
       empty sequence. */
    const SequencesCase c = {.name = "sequences_big",
                             .n = {big_count, big_count, values},
                             .too_big = "80000 bytes over a datagram",
                             .o = reversed};
    failures = sequences_call(target, &c);
  }
  CORBA_free(values);
  CORBA_free(reversed);
  return failures;
}

/* ---- arrays ---- */

static kinds_Grid array_g = {{1, -2, 3}, {-32768, 32767, 6}};
/* One name is empty and sits between two others, so a lost or shifted element shows. */
static kinds_Names array_names = {"zero", "", "two"};

/* A pair that the stub allocated arrives as a pointer to its first cell, while __Free takes the
   whole array, hence the cast. The contents go first, then the block. NULL is accepted. */
static void free_pair(kinds_Pair_slice* pair) {
  if (!pair) return;
  kinds_Pair__Free((kinds_Pair*)pair);
  CORBA_free(pair);
}

static void free_replaced_names(kinds_Names names, const kinds_Names before) {
  /* Each name is an allocation of its own, so the decision is made for each. A pointer equal to
     the one before still refers to a string literal and must not be freed. */
  for (int k = 0; k < 3; ++k)
    if (names[k] != before[k]) CORBA_free(names[k]);
}

static int call_arrays(const EverytypeTarget* target) {
  Check check = check_of("arrays", target);
  /* h and i are arrays of the caller, which the call fills in place, so there is nothing to free
     for them. The Out pair differs: it arrives through a pointer. */
  kinds_Grid h = {{0}}, i = {{10, 20, 30}, {40, 50, 60}};
  kinds_Tag t = {1, 2, 254, 255};
  kinds_Names onames = {"a", "bb", "ccc"}, onames_before;
  /* Arrays cannot be assigned in C. The three pointers are copied, not the texts, because
     free_replaced_names compares pointers. */
  memcpy(onames_before, onames, sizeof onames);
  kinds_Pair_slice* pair = NULL;
  CORBA_Environment env = {0};
  kinds_Pair_slice* result =
      kinds_Diamond_arrays(target->diamond, array_g, h, i, t, array_names, &pair, onames, &env);
  if (succeeded(&check, "arrays", &env)) {
    /* Each element of array_g plus one, in 16 bits: 32767 becomes -32768. */
    kinds_Grid h_want = {{2, -1, 4}, {-32767, -32768, 7}};
    /* The sum of array_g and the i sent, in 16 bits: 1 + 10 is 11, and 32767 + 50 is 32817, which
       wraps to -32719. */
    kinds_Grid i_want = {{11, 18, 33}, {-32728, -32719, 66}};
    /* The numbers are the tag's bytes taken in twos, high byte first: 1 * 256 + 2 is 258 and 254 *
       256 + 255 is 65279. The labels are the first two names. */
    const kinds_Cell pair_want[] = {LEAF(258, "zero"), LEAF(65279, "")};
    /* The numbers are the first and last elements of array_g, the labels the last and first names. */
    const kinds_Cell result_want[] = {LEAF(1, "two"), LEAF(6, "zero")};
    /* The names sent, moved one place to the left, with the first one at the end. */
    const char* onames_want[] = {"bb", "ccc", "a"};
    expect_grid(&check, "h", h, h_want);
    expect_grid(&check, "i", i, i_want);
    for (int k = 0; k < 2; ++k) {
      if (pair) expect_cell(&check, path_of("pair", "[%d]", k).text, &pair[k], &pair_want[k]);
      if (result)
        expect_cell(&check, path_of("result", "[%d]", k).text, &result[k], &result_want[k]);
    }
    if (!pair || !result) fail(&check, "pair or result missing");
    for (int k = 0; k < 3; ++k)
      expect_text(&check, path_of("onames", "[%d]", k).text, onames[k], onames_want[k]);
    /* Freed inside the success branch, unlike pair: after a failed call this pointer must not be
       used. */
    free_pair(result);
  }
  free_pair(pair);
  free_replaced_names(onames, onames_before);
  CORBA_exception_free(&env);
  return check.failures;
}

static int call_arrays_raises(const EverytypeTarget* target) {
  Check check = check_of("arrays_raises", target);
  /* The tag of zeros below is what sets this call apart from the one that succeeds; array_g and
     array_names are the same. */
  kinds_Grid h = {{0}}, i = {{0}};
  kinds_Tag t = {0, 0, 0, 0};
  kinds_Names onames = {"a", "bb", "ccc"}, onames_before;
  memcpy(onames_before, onames, sizeof onames);
  kinds_Pair_slice* pair = NULL;
  CORBA_Environment env = {0};
  kinds_Pair_slice* result =
      kinds_Diamond_arrays(target->diamond, array_g, h, i, t, array_names, &pair, onames, &env);
  if (raised(&check, "arrays", &env, ex_kinds_Square)) {
    /* array_g with each sign turned, in 16 bits. 32768 does not fit, so -32768 stays as it is. */
    kinds_Grid want = {{-1, 2, -3}, {-32768, -32767, -6}};
    /* The grid is storage of the exception, compared in place and released with env. */
    kinds_Grid_slice* square = CORBA_exception_value(&env);
    if (square)
      expect_grid(&check, "Square", square, want);
    else
      fail(&check, "Square has no value");
  }
  /* After a failure the stub has freed its array result already. */
  if (TEV_C_SUCCESSFUL(&env)) free_pair(result);
  free_pair(pair);
  free_replaced_names(onames, onames_before);
  CORBA_exception_free(&env);
  return check.failures;
}

/* ---- optionals ---- */

static CORBA_long minus_one = -1, three = 3, five = 5, nine_value = 9, eleven = 11;
static kinds_Cell chain_c = LEAF(3, "c");
static kinds_Cell chain_b = {2, "b", &chain_c, NO_CELLS};
static kinds_Cell four_d = LEAF(4, "d");
/* The head of a chain of three: a, b, c. Its kid four_d stays with cell a when the chain is
   reversed, as reversed_a shows. */
static kinds_Cell chain_a = {1, "a", &chain_b, {1, 1, &four_d}};
static kinds_Cell reversed_a = {1, "a", NULL, {1, 1, &four_d}};
static kinds_Cell reversed_b = {2, "b", &reversed_a, NO_CELLS};
/* The expected result for chain_a: the same cells linked the other way round, c, b, a. */
static kinds_Cell reversed_c = {3, "c", &reversed_b, NO_CELLS};
static kinds_Cell seven_i = LEAF(7, "i");
/* The expected ilink when 3 and seven_i are sent: a new head whose number is m and whose next cell
   is the old ilink. head_minus_one is the same with no old link. */
static kinds_Cell head_three = {3, "head", &seven_i, NO_CELLS};
static kinds_Cell head_minus_one = LEAF(-1, "head");

typedef struct OptionalsCase {
  /* An absent m means that the call has to raise Perhaps; the answers below are then ignored. */
  kinds_Maybe m, o, mm;
  kinds_Link link, ilink;
  /* the answer */
  kinds_Maybe n_after, o_after;
  /* NULL in any of the expected answers means that the value has to be absent. */
  kinds_Link result, ilink_after;
} OptionalsCase;

/* Adds its failures to the caller's check and returns nothing, so one test can run several cases. */
static void optionals_call(Check* check, const EverytypeTarget* target, const OptionalsCase* c) {
  CORBA_Environment env = {0};
  /* Comparing pointers is enough to see a replaced optional value, as the value is the pointer.
     What is sent refers to static numbers and cells. */
  kinds_Maybe n = NULL, o = c->o, o_before = o;
  kinds_Link ilink = c->ilink, ilink_before = ilink;
  kinds_Link result =
      kinds_Diamond_optionals(target->diamond, c->m, &n, &o, c->mm, c->link, &ilink, &env);
  if (!c->m) {
    if (raised(check, "optionals", &env, ex_kinds_Perhaps)) {
      /* Two levels of pointer with different meanings. NULL at the outer level is an exception
         without a value, which is an error; NULL inside is an absent number, which is right if no
         o was sent. */
      const kinds_Maybe* perhaps = CORBA_exception_value(&env);
      if (perhaps)
        expect_maybe(check, "Perhaps", *perhaps, c->o);
      else
        fail(check, "Perhaps has no value");
    }
  } else if (succeeded(check, "optionals", &env)) {
    expect_maybe(check, "n", n, c->n_after);
    expect_maybe(check, "o", o, c->o_after);
    expect_link(check, "result", result, c->result);
    expect_link(check, "ilink", ilink, c->ilink_after);
  }
  /* Takes the address of the link, because the optional type is itself a pointer. No CORBA_free
     follows, since the variable is on the stack. */
  kinds_Link__Free(&result);
  kinds_Maybe__Free(&n);
  /* Without the comparison this would free a static number whenever the reply left o alone. */
  if (o != o_before) kinds_Maybe__Free(&o);
  if (ilink != ilink_before) kinds_Link__Free(&ilink);
  CORBA_exception_free(&env);
}

static int call_optionals(const EverytypeTarget* target) {
  Check check = check_of("optionals", target);
  /* In order: m is 3, o absent, mm 9, then the chain and the old ilink. The expected n is the mm
     sent and the expected o is the m sent, so o goes from absent to present. */
  const OptionalsCase c = {&three,      NULL,   &nine_value, &chain_a,   &seven_i,
                           &nine_value, &three, &reversed_c, &head_three};
  optionals_call(&check, target, &c);
  return check.failures;
}

static int call_optionals_absent(const EverytypeTarget* target) {
  Check check = check_of("optionals_absent", target);
  /* Here o goes the other way, from 5 to absent. With mm and link absent, n and the result have to
     be absent too, while ilink goes from absent to a single cell. */
  const OptionalsCase c = {&minus_one, &five, NULL, NULL, NULL, NULL, NULL, NULL, &head_minus_one};
  optionals_call(&check, target, &c);
  return check.failures;
}

static int call_optionals_raises(const EverytypeTarget* target) {
  Check check = check_of("optionals_raises", target);
  /* The fields not listed are NULL. The two cases differ in o: Perhaps has to carry 11 in one and
     an absent number in the other. */
  const OptionalsCase with_value = {NULL, &eleven};
  const OptionalsCase without = {NULL, NULL};
  optionals_call(&check, target, &with_value);
  optionals_call(&check, target, &without);
  return check.failures;
}

/* ---- unions ---- */

static int call_unions(const EverytypeTarget* target) {
  Check check = check_of("unions", target);
  /* Each round moves both unions to their other arm. First the number -123456 becomes its text and
     the real 2.5 the text "on"; then the text "four" becomes 4 and the eight letters become 8.25. */
  const struct {
    kinds_Signed s, result;
    kinds_Flag f, f_after;
  } cases[] = {
      {{-1, {.minus = -123456}},
       {1, {.plus = "-123456"}},
       {tev_TRUE, {.on = 2.5}},
       {tev_FALSE, {.off = "on"}}},
      {{1, {.plus = "four"}},
       {-1, {.minus = 4}},
       {tev_FALSE, {.off = "abcdefgh"}},
       {tev_TRUE, {.on = 8.25}}},
  };
  for (size_t n = 0; n < sizeof cases / sizeof *cases; ++n) {
    CORBA_Environment env = {0};
    /* A copy, because the stub takes a pointer it could write through while the table is const. */
    kinds_Signed s = cases[n].s;
    kinds_Flag f = cases[n].f, f_before = f;
    kinds_Signed* result = kinds_Diamond_unions(target->diamond, &s, &f, &env);
    if (succeeded(&check, "unions", &env)) {
      const kinds_Signed* want = &cases[n].result;
      const kinds_Flag* f_want = &cases[n].f_after;
      if (!result) {
        /* The order of the tests matters: the result has to exist, then its discriminant has to
           match, and only then is an arm read. */
        fail(&check, "no result");
      } else if (result->_d != want->_d) {
        fail(&check, "result has discriminant %d, expected %d", result->_d, want->_d);
      } else if (want->_d == -1) {
        expect_int(&check, "result.minus", result->_u.minus, want->_u.minus);
      } else {
        expect_text(&check, "result.plus", result->_u.plus, want->_u.plus);
      }
      /* The discriminant is a boolean, true for the real number and false for the text, and it is
         compared before the arm for the same reason as above. */
      if (f._d != f_want->_d)
        fail(&check, "f has discriminant %d, expected %d", f._d, f_want->_d);
      else if (f._d)
        expect_real(&check, "f.on", f._u.on, f_want->_u.on);
      else
        expect_text(&check, "f.off", f._u.off, f_want->_u.off);
    }
    /* Written out because there is no helper for this type; the contents go before the block. */
    if (result) {
      kinds_Signed__Free(result);
      CORBA_free(result);
    }
    FREE_IF_REPLACED(f, f_before, kinds_Flag__Free);
    CORBA_exception_free(&env);
  }
  return check.failures;
}

/* ---- everything ---- */

static tev_character wide_e[] = {0x41, 0x263a, 0}, wide_none[] = {0};
/* Used for a byte sequence whose length differs from that of the empty one in everything_io. */
static CORBA_octet bytes_e[] = {1, 2, 3};

/* Holds limits of the integer types and a value in each field. -0.1 has no exact binary form, so
   the exact comparison shows any rounding on the way. */
static const kinds_Everything everything_e = {255,
                                              tev_TRUE,
                                              0x4e2d,
                                              'x',
                                              -32768,
                                              2147483647,
                                              -9223372036854775807LL - 1,
                                              65535,
                                              4294967295u,
                                              18446744073709551615ULL,
                                              -0.1,
                                              3.25f,
                                              kinds_blue,
                                              wide_e,
                                              "brief",
                                              CELLS(bytes_e),
                                              {{1, 2, 3}, {4, 5, 6}},
                                              {9, 8, 7, 6},
                                              {"n0", "n1", "n2"},
                                              {-1, 2},
                                              {kinds_green, {.text = "pick"}}};

/* Differs from everything_e in each field, mostly by being zero, empty or small, so a field that
   was not exchanged shows up in the comparison. */
static const kinds_Everything everything_io = {1,
                                               tev_FALSE,
                                               0x41,
                                               '\0',
                                               1,
                                               -1,
                                               1,
                                               0,
                                               0,
                                               0,
                                               0.5,
                                               -0.5f,
                                               kinds_red,
                                               wide_none,
                                               "",
                                               NO_CELLS,
                                               {{0}},
                                               {0, 0, 0, 0},
                                               {"", "", ""},
                                               {0, 0},
                                               {kinds_red, {.num = -9}}};

/* Compares field by field and goes on after a difference, so a single run lists all the fields
   that are wrong. Comparing the structs as bytes would not do, as strings and sequences are
   pointers. */
static void expect_everything(Check* check, const char* what, const kinds_Everything* got,
                              const kinds_Everything* want) {
  if (!got) {
    fail(check, "%s is missing", what);
    return;
  }
  expect_int(check, path_of(what, ".b").text, got->b, want->b);
  expect_int(check, path_of(what, ".z").text, got->z, want->z);
  expect_int(check, path_of(what, ".k").text, got->k, want->k);
  expect_int(check, path_of(what, ".j").text, (unsigned char)got->j, (unsigned char)want->j);
  expect_int(check, path_of(what, ".a").text, got->a, want->a);
  expect_int(check, path_of(what, ".i").text, got->i, want->i);
  expect_int(check, path_of(what, ".l").text, got->l, want->l);
  expect_int(check, path_of(what, ".d").text, got->d, want->d);
  expect_int(check, path_of(what, ".e").text, got->e, want->e);
  /* Needs the unsigned comparison: the value sent is the largest 64-bit number. */
  expect_u64(check, path_of(what, ".f").text, got->f, want->f);
  expect_real(check, path_of(what, ".h").text, got->h, want->h);
  expect_real(check, path_of(what, ".g").text, got->g, want->g);
  expect_int(check, path_of(what, ".c").text, got->c, want->c);
  expect_wide(check, path_of(what, ".w").text, got->w, want->w);
  expect_text(check, path_of(what, ".s").text, got->s, want->s);
  /* The lengths are compared first, and memcmp is skipped for an empty sequence, whose buffer may
     be NULL. */
  if (got->bytes._length != want->bytes._length ||
      (want->bytes._length &&
       memcmp(got->bytes._buffer, want->bytes._buffer, want->bytes._length) != 0))
    fail(check, "%s.bytes differ", what);
  /* The casts take away const, which expect_grid does not have in its parameters. It reads the
     grids without changing them. */
  expect_grid(check, path_of(what, ".grid").text, (kinds_Grid_slice*)got->grid,
              (kinds_Grid_slice*)want->grid);
  if (memcmp(got->tag, want->tag, sizeof got->tag) != 0) fail(check, "%s.tag differs", what);
  for (int k = 0; k < 3; ++k)
    expect_text(check, path_of(what, ".names[%d]", k).text, got->names[k], want->names[k]);
  expect_int(check, path_of(what, ".where.x").text, got->where.x, want->where.x);
  expect_int(check, path_of(what, ".where.y").text, got->where.y, want->where.y);
  expect_choice(check, path_of(what, ".choice").text, &got->choice, &want->choice);
}

static int call_everything(const EverytypeTarget* target) {
  Check check = check_of("everything", target);
  CORBA_Environment env = {0};
  /* Shallow copies of the constants. Their strings and sequences are static, so e is not freed and
     io is freed only if replaced. */
  kinds_Everything e = everything_e, io = everything_io, io_before = io;
  kinds_Everything* o = NULL;
  kinds_Everything* result = kinds_Diamond_everything(target->diamond, &e, &o, &io, &env);
  if (succeeded(&check, "everything", &env)) {
    /* The three answers exchange the values: o and io have to equal the e sent, and the result has
       to equal the io sent. */
    expect_everything(&check, "o", o, &everything_e);
    expect_everything(&check, "result", result, &everything_io);
    expect_everything(&check, "io", &io, &everything_e);
  }
  free_everything(o);
  free_everything(result);
  FREE_IF_REPLACED(io, io_before, kinds_Everything__Free);
  CORBA_exception_free(&env);
  return check.failures;
}

/* ---- objects ---- */

/* The call raised OffCanvas with the point (x, y). */
static void expect_off_canvas(Check* check, const char* what, CORBA_Environment* env, int x,
                              int y) {
  /* The value is a point only if the exception is OffCanvas, so a different one ends the check
     after raised() has reported it. */
  if (!raised(check, what, env, ex_shapes_OffCanvas)) return;
  const shapes_Point* where = CORBA_exception_value(env);
  if (!where) {
    fail(check, "OffCanvas has no value");
    return;
  }
  expect_int(check, "OffCanvas.x", where->x, x);
  expect_int(check, "OffCanvas.y", where->y, y);
}

static int call_objects(const EverytypeTarget* target) {
  Check check = check_of("objects", target);
  CORBA_Environment env = {0};
  /* Starts as NIL, so expect_object reports it if the call does not set it. */
  kinds_Left o = NULL;
  kinds_Right io = target->diamond;
  kinds_Diamond result =
      kinds_Diamond_objects(target->diamond, target->diamond, &o, &io, target->canvas, &env);
  if (succeeded(&check, "objects", &env)) {
    /* All three have to name the diamond. Each check also calls name() on the object that came
       back, which shows that it can be used and not just compared. */
    expect_object(&check, "result", result, target->diamond, "diamond");
    expect_object(&check, "o", o, target->diamond, "diamond");
    expect_object(&check, "io", io, target->diamond, "diamond");
  }
  CORBA_exception_free(&env);
  return check.failures;
}

/* Two calls with different exceptions: the first passes other as the first argument and expects
   Culprit, the second passes it as io and expects OffCanvas. */
static int call_objects_raises(const EverytypeTarget* target) {
  Check check = check_of("objects_raises", target);
  CORBA_Environment env = {0};
  kinds_Left o = NULL;
  kinds_Right io = target->diamond;
  (void)kinds_Diamond_objects(target->diamond, target->other, &o, &io, target->canvas, &env);
  if (raised(&check, "objects", &env, ex_kinds_Culprit))
    expect_object(&check, "Culprit", CORBA_exception_value(&env), target->other, "other");
  /* Comes after the check of Culprit, whose value is an object held by env, and before env is used
     for the next call. */
  CORBA_exception_free(&env);

  /* Set again on purpose: in the second call io is what differs from call_objects. */
  io = target->other;
  (void)kinds_Diamond_objects(target->diamond, target->diamond, &o, &io, target->canvas, &env);
  expect_off_canvas(&check, "objects", &env, -1, 1);
  CORBA_exception_free(&env);
  return check.failures;
}

/* ---- imported ---- */

static int call_imported(const EverytypeTarget* target) {
  Check check = check_of("imported", target);
  CORBA_Environment env = {0};
  shapes_Point p = {1, -1};
  kinds_Where where = {2147483647, -2147483647 - 1};
  kinds_Alias alias = LEAF(77, "alias");
  shapes_Points* q = NULL;
  shapes_Label result =
      kinds_Diamond_imported(target->diamond, &p, &where, &q, "sixteen-chars-16", &alias, &env);
  if (succeeded(&check, "imported", &env)) {
    /* The expected points are p, then where, then one made from the alias: its number 77 and the
       16 characters of the label. */
    const shapes_Point want[] = {{1, -1}, {2147483647, -2147483647 - 1}, {77, 16}};
    expect_text(&check, "result", result, "61-srahc-neetxis");
    /* A missing q is reported as having 0 points. The length has to be 3 before the loop reads
       three elements. */
    if (!q || q->_length != 3) {
      fail(&check, "q has %lu points, expected 3", q ? q->_length : 0);
    } else {
      for (int k = 0; k < 3; ++k) {
        expect_int(&check, path_of("q", "[%d].x", k).text, q->_buffer[k].x, want[k].x);
        expect_int(&check, path_of("q", "[%d].y", k).text, q->_buffer[k].y, want[k].y);
      }
    }
  }
  /* Outside the success branch, so that a q that came with a failure is freed as well. */
  if (q) {
    shapes_Points__Free(q);
    CORBA_free(q);
  }
  CORBA_free(result);
  CORBA_exception_free(&env);
  return check.failures;
}

/* ---- poke, count, plot ---- */

static int call_poke(const EverytypeTarget* target) {
  Check check = check_of("poke", target);
  CORBA_Environment env = {0};
  kinds_Diamond_poke(target->diamond, 17, &env);
  /* A datagram may be lost and an asynchronous call is never resent, so none is sent. */
  if (target->datagram)
    failed_cleanly(&check, "an asynchronous call over a datagram", &env);
  else
    succeeded(&check, "poke", &env);
  CORBA_exception_free(&env);
  /* An asynchronous call brings no answer, so its success says little about the server. The ping
     that follows needs an answer and has to work on each transport. */
  return check.failures + everytype_ping(target);
}

static int call_count(const EverytypeTarget* target) {
  Check check = check_of("count", target);
  /* Calls twice and expects 7 both times, so the first call must not change what the second one
     answers. */
  for (int n = 0; n < 2; ++n) {
    CORBA_Environment env = {0};
    const CORBA_unsigned_long count = kinds_Only_count(target->only, &env);
    if (succeeded(&check, "count", &env)) expect_int(&check, "count", count, 7);
    CORBA_exception_free(&env);
  }
  return check.failures;
}

static int call_plot(const EverytypeTarget* target) {
  Check check = check_of("plot", target);
  CORBA_Environment env = {0};
  /* The points differ in the sign of x alone. The negative one has to come back inside OffCanvas
     unchanged. */
  shapes_Point inside = {3, 4}, outside = {-3, 4};
  shapes_Canvas_plot(target->canvas, &inside, &env);
  succeeded(&check, "plot inside", &env);
  /* Clears env before it is used again, so the second check does not see a leftover of the first
     call. */
  CORBA_exception_free(&env);
  shapes_Canvas_plot(target->canvas, &outside, &env);
  expect_off_canvas(&check, "plot outside", &env, -3, 4);
  CORBA_exception_free(&env);
  return check.failures;
}

/* ---- odd ---- */

static kinds_Grid grids_a[] = {{{1, 2, 3}, {4, 5, 6}}, {{-1, -2, -3}, {-4, -5, -6}}};
/* Backwards this gives grids_og. The equal grids at the end and the negative one in front make the
   direction visible: the negative grid has to come last. */
static kinds_Grid grids_g[] = {
    {{-1, -2, -3}, {-4, -5, -6}}, {{1, 2, 3}, {4, 5, 6}}, {{1, 2, 3}, {4, 5, 6}}};
static kinds_Grid grids_og[] = {
    {{1, 2, 3}, {4, 5, 6}}, {{1, 2, 3}, {4, 5, 6}}, {{-1, -2, -3}, {-4, -5, -6}}};
static kinds_Grid grid_1 = {{1, 2, 3}, {4, 5, 6}}, grid_2 = {{-1, -2, -3}, {-4, -5, -6}};
static CORBA_long numbers_12[] = {1, 2};
/* A sequence with static storage; its address serves as the optional mn in odd_call. */
static kinds_Numbers mn_12 = CELLS(numbers_12);
static CORBA_long minus_five_value = -5;

/* Accepts a missing sequence as got and reports it as 0 grids. The lengths have to agree before
   elements are read. */
static void expect_grids(Check* check, const char* what, const kinds_Grids* got,
                         const kinds_Grids* want) {
  if (!got || got->_length != want->_length) {
    fail(check, "%s has %lu grids, expected %lu", what, got ? got->_length : 0, want->_length);
    return;
  }
  for (unsigned long k = 0; k < want->_length; ++k)
    expect_grid(check, path_of(what, "[%lu]", k).text, got->_buffer[k], want->_buffer[k]);
}

static void expect_maybe_grid(Check* check, const char* what, kinds_MaybeGrid got,
                              kinds_MaybeGrid want) {
  expect_present(check, what, got, want);
  /* The optional value points at a whole grid; the dereference gives the array, which then passes
     as a pointer to its first row. */
  if (got && want) expect_grid(check, what, *got, *want);
}

/* Compares the struct whose parts are themselves optional, repeated or objects. Absent parts are
   compared as absent, so a NULL in want is a valid expectation. */
static void expect_odds(Check* check, const char* what, const kinds_Odds* got,
                        const kinds_Odds* want) {
  if (!got) {
    fail(check, "%s is missing", what);
    return;
  }
  expect_grids(check, path_of(what, ".g").text, &got->g, &want->g);
  for (int k = 0; k < 2; ++k)
    expect_maybe(check, path_of(what, ".m[%d]", k).text, got->m[k], want->m[k]);
  expect_maybe_grid(check, path_of(what, ".mg").text, got->mg, want->mg);
  expect_present(check, path_of(what, ".mn").text, got->mn, want->mn);
  /* expect_numbers takes the expected side as buffer and length, so want's sequence is taken apart
     here, which is possible only if it is present. */
  if (got->mn && want->mn)
    expect_numbers(check, path_of(what, ".mn").text, got->mn, want->mn->_buffer, want->mn->_length);
  expect_text(check, path_of(what, ".mt").text, got->mt, want->mt);
  if (got->bs._length != want->bs._length) {
    fail(check, "%s.bs has %lu objects, expected %lu", what, got->bs._length, want->bs._length);
  } else {
    /* Objects are compared by handle without a name, so no further remote calls are made for them. */
    for (unsigned long k = 0; k < want->bs._length; ++k)
      expect_object(check, path_of(what, ".bs[%lu]", k).text, got->bs._buffer[k],
                    want->bs._buffer[k], NULL);
  }
  expect_object(check, path_of(what, ".o").text, got->o, want->o, NULL);
}

/* Serves both the succeeding and the raising test. The text mt decides which: "oddity" has to
   raise, and other text has to succeed. */
static int odd_call(const EverytypeTarget* target, const char* name, const char* mt) {
  Check check = check_of(name, target);
  const int raises = strcmp(mt, "oddity") == 0;
  /* On the stack, so a refers to this frame and must not be used after the function returns. */
  kinds_Base bases[] = {target->diamond, target->other};
  /* The full value: grids, one number of two, a grid, numbers, a text and two objects. The cast
     drops const because the field is a plain char pointer; the text is not freed here. */
  kinds_Odds a = {CELLS(grids_a), {&five, NULL}, &grid_2,      &mn_12,
                  (char*)mt,      CELLS(bases),  target->other};
  /* Nearly empty, and with the other of its two numbers present, so it cannot be taken for a. */
  const kinds_Odds c_in = {NO_CELLS,       {NULL, &minus_five_value}, NULL, NULL, NULL, NO_CELLS,
                           target->diamond};
  kinds_Odds c = c_in, c_before = c_in;
  kinds_Grids g = CELLS(grids_g), no_grids = NO_CELLS;
  /* The succeeding call starts without a grid and expects one; the raising call starts with a
     static one, which must not be freed. */
  kinds_MaybeGrid img = raises ? &grid_2 : NULL, img_before = img;
  kinds_Odds* b = NULL;
  kinds_Grids* og = NULL;
  kinds_MaybeText omt = NULL;
  CORBA_Environment env = {0};
  kinds_Odds* result = kinds_Extra_odd(target->extra, &a, &b, &c, raises ? &no_grids : &g, &og,
                                       raises ? NULL : &grid_1, &img, &omt, &env);
  if (raises) {
    /* Oddity has to carry the c that was sent. expect_odds also handles an exception without a
       value, which it reports as missing. */
    if (raised(&check, "odd", &env, ex_kinds_Oddity))
      expect_odds(&check, "Oddity", CORBA_exception_value(&env), &c_in);
  } else if (succeeded(&check, "odd", &env)) {
    const kinds_Grids og_want = CELLS(grids_og);
    /* The values change places: b and c have to equal a, and the result has to equal the c sent.
       og is g backwards, and img is the optional grid passed in. */
    expect_odds(&check, "b", b, &a);
    expect_odds(&check, "result", result, &c_in);
    expect_odds(&check, "c", &c, &a);
    expect_grids(&check, "og", og, &og_want);
    expect_maybe_grid(&check, "img", img, &grid_1);
    expect_text(&check, "omt", omt, "mt");
  }
  free_odds(b);
  free_odds(result);
  /* The objects and numbers c starts with are not its own, so it is freed only after the reply has
     replaced it. */
  FREE_IF_REPLACED(c, c_before, kinds_Odds__Free);
  if (og) {
    kinds_Grids__Free(og);
    CORBA_free(og);
  }
  /* The type is a pointer, so comparing pointers shows the replacement, as with the optional
     values above. */
  if (img != img_before) kinds_MaybeGrid__Free(&img);
  CORBA_free(omt);
  CORBA_exception_free(&env);
  return check.failures;
}

static int call_odd(const EverytypeTarget* target) {
  return odd_call(target, "odd", "mt");
}

static int call_odd_raises(const EverytypeTarget* target) {
  return odd_call(target, "odd_raises", "oddity");
}

/* ---- the table ---- */

const EverytypeCall everytype_calls[] = {
    {"ping", call_ping},
    {"name", call_name},
    {"scalars", call_scalars},
    {"scalars_extremes", call_scalars_extremes},
    {"scalars_raises", call_scalars_raises},
    {"left", call_left},
    {"left_raises", call_left_raises},
    {"right", call_right},
    {"right_raises", call_right_raises},
    {"strings", call_strings},
    {"strings_empty", call_strings_empty},
    {"strings_raises", call_strings_raises},
    {"strings_limit", call_strings_limit},
    {"sequences", call_sequences},
    {"sequences_empty", call_sequences_empty},
    {"sequences_big", call_sequences_big},
    {"arrays", call_arrays},
    {"arrays_raises", call_arrays_raises},
    {"optionals", call_optionals},
    {"optionals_absent", call_optionals_absent},
    {"optionals_raises", call_optionals_raises},
    {"unions", call_unions},
    {"everything", call_everything},
    {"objects", call_objects},
    {"objects_raises", call_objects_raises},
    {"imported", call_imported},
    {"poke", call_poke},
    {"count", call_count},
    {"plot", call_plot},
    {"odd", call_odd},
    {"odd_raises", call_odd_raises},
    {NULL, NULL},
};

/* Makes the ping available outside the table as well. Returns the number of failures, so callers
   can add it to their own. */
int everytype_ping(const EverytypeTarget* target) {
  return call_ping(target);
}

/* Fills target from five handles in a fixed order: diamond, other, canvas, extra, only. Returns
   how many gave no object, so 0 is success and 5 is the worst. The report is borrowed and may be
   NULL; it has to stay open as long as target is used. */
int everytype_open(EverytypeTarget* target, char* const handles[5], int datagram, FILE* report) {
  /* Both interfaces are initialised before the first handle is turned into one of their objects. */
  kinds__Initialize();
  shapes__Initialize();
  /* Has to come before the fields are set, as it clears them all. */
  memset(target, 0, sizeof *target);
  target->datagram = datagram;
  target->report = report;
  CORBA_Environment env = {0};
  target->diamond = kinds_Diamond__CreateFromSBH(handles[0], &env);
  /* Clears env after each attempt, so that a handle that fails does not affect the next. The
     exception itself is dropped; the failure shows as a NULL object below. */
  CORBA_exception_free(&env);
  /* Made as the same type as diamond, so it can stand in wherever a call takes one. */
  target->other = kinds_Diamond__CreateFromSBH(handles[1], &env);
  CORBA_exception_free(&env);
  target->canvas = shapes_Canvas__CreateFromSBH(handles[2], &env);
  CORBA_exception_free(&env);
  target->extra = kinds_Extra__CreateFromSBH(handles[3], &env);
  CORBA_exception_free(&env);
  target->only = kinds_Only__CreateFromSBH(handles[4], &env);
  CORBA_exception_free(&env);
  /* In the same order as handles, because the loop uses one index for both when it reports. */
  const TEV_C_OBJECT objects[5] = {target->diamond, target->other, target->canvas, target->extra,
                                   target->only};
  int missing = 0;
  for (int k = 0; k < 5; ++k)
    if (!objects[k]) {
      /* Counts on after the first missing object, so one run names all the handles that do not
         work. They are numbered from 1 in the message. */
      ++missing;
      if (report) fprintf(report, "open: handle %d (%s) gives no object\n", k + 1, handles[k]);
    }
  return missing;
}
