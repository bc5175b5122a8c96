// The every-type client in C++: makes every call of the suite's contract (README.md) on the
// objects whose binding handles it is given, checks every value that comes back and frees what
// it owns. Exits 1 when a check failed.
//
// usage: everytype_client_cxx [--datagram] DIAMOND OTHER CANVAS EXTRA ONLY
// --datagram says that the handles reach the server over UDP.
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "values_cxx.hh"

using namespace everytype;

namespace {

// Counts failed checks over the whole run; main turns any count above zero into exit status 1.
int failures = 0;
// The name of the running call, set by main before each one so that messages can tell which call
// failed.
const char* current = "";

// Records a failure and carries on, so one run shows as many problems as possible. The condition
// is returned so that callers can skip checks that depend on it.
bool check(bool condition, const char* what, int line) {
  if (!condition) {
    std::fprintf(stderr, "everytype_client_cxx: %s: check failed at line %d: %s\n", current, line,
                 what);
    ++failures;
  }
  return condition;
}
// A condition with commas inside braces needs its own parentheses, as in CHECK((a.ow ==
// Wide{...})), or the preprocessor splits it into several arguments.
#define CHECK(condition) check((condition), #condition, __LINE__)

// A template because each interface has its own status type: both kindsStatus and shapesStatus
// pass through here.
template <class Status>
bool succeeded(const Status& status, int line) {
  if (status.returnCode == tev::Success) return true;
  std::fprintf(stderr, "everytype_client_cxx: %s: call failed at line %d: %s (%lu)\n", current,
               line, status.returnCode, static_cast<unsigned long>(status.values.anyvalue));
  ++failures;
  return false;
}
#define SUCCEEDED(status) succeeded((status), __LINE__)

// The call raised code with a value that holds(*value) accepts. The value is freed, and what it
// owns too when free_owned is given.
template <class Status, class T, class Holds, class Free = std::nullptr_t>
void raised_with(const Status& status, const char* code, T*& value, const char* name, int line,
                 Holds holds, Free free_owned = nullptr) {
  // The code is compared first, because the value is only meaningful for the exception that was
  // raised. After a mismatch nothing is read or freed.
  if (!check(status.returnCode == code, name, line)) return;
  if (!check(value != nullptr, "the exception has a value", line)) return;
  check(holds(*value), "the exception's value", line);
  // What the value owns goes before the value itself, since free_owned still has to read it.
  // Without a free function this line is dropped at compile time.
  if constexpr (!std::is_null_pointer_v<Free>) free_owned(value);
  std::free(value);
}
// The name of the value member is pasted together from the code: kinds_E_Detail reads
// values.kinds_E_Detail_Value. The rest is variadic because it holds a lambda and sometimes a free
// function.
#define CHECK_RAISED(status, code, ...) \
  raised_with((status), code, (status).values.code##_Value, #code, __LINE__, __VA_ARGS__)

// A call that answers a result and replaces values of the same type: when it succeeded with a
// result, the result is the expected one and each replaced value its own expected one. The result
// is freed, with what it owns. True when the call answered a result, for checks of the rest.
template <class T, class Free>
bool answered(const kindsStatus& status, T* result, const T& expected,
              std::initializer_list<std::pair<const T*, const T*>> replaced, Free free_owned,
              int line) {
  // The result is only looked at after a success, so a failed call counts once and not a second
  // time for its missing result.
  bool ok = succeeded(status, line) && check(result != nullptr, "the call has a result", line);
  if (ok) {
    check(same(*result, expected), "the result", line);
    for (auto [got, want] : replaced) check(same(*got, *want), "a value it gives back", line);
  }
  // Runs after a failure as well, when result may be null. The replaced values are not freed here;
  // they stay with the caller.
  free_owned(result);
  std::free(result);
  return ok;
}
// Variadic so that the braced list of pairs, with its commas, reaches the function whole.
#define ANSWERED(status, result, expected, ...) \
  answered((status), (result), (expected), __VA_ARGS__, __LINE__)

// Filled by main in the order of the command-line handles. main stops if one of them could not be
// bound, so the calls use the pointers without a null check.
struct Objects {
  kinds_T_Diamond* d;
  kinds_T_Diamond* e;
  shapes_T_Canvas* c;
  kinds_T_Extra* x;
  kinds_T_Only* o;
  bool datagrams;  // the transport is UDP, where a large value does not fit
};

// Also made after calls that are expected to be refused, to show that the object still answers.
void ping(const Objects& objects) {
  kindsStatus status{};
  objects.d->ping(&status);
  SUCCEEDED(status);
}

void name(const Objects& objects) {
  // Two objects of the same type with different names, so that handles given in the wrong order
  // are noticed.
  const std::pair<kinds_T_Diamond*, const char*> cases[] = {{objects.d, "diamond"},
                                                            {objects.e, "other"}};
  for (auto [object, expected] : cases) {
    kindsStatus status{};
    char* got = object->name(&status);
    if (SUCCEEDED(status)) CHECK(same_text(got, expected));
    // Freed after a failure too; got may then be null, which free accepts.
    std::free(got);
  }
}

constexpr tev_LongInteger two_to(int n) {
  // The 1 is widened before the shift, since a shift of a 32-bit int by 40 would be undefined.
  return tev_LongInteger{1} << n;
}

// The arguments of one scalars call. The last two members are the starting values of the
// parameters that the call replaces.
struct ScalarCall {
  tev_Byte b;
  tev_Boolean z;
  tev_Character k;
  tev_ShortCharacter j;
  tev_ShortInteger a;
  tev_Integer i;
  tev_LongInteger l;
  tev_ShortCardinal d;
  tev_Cardinal e;
  tev_LongCardinal f;
  tev_Real h;
  tev_ShortReal g;
  kinds_T_Colour c, ic;
  tev_ShortReal ig;
};

tev_LongInteger call_scalars(const Objects& objects, const ScalarCall& s, kindsStatus* status,
                             kinds_T_Colour* oc, kinds_T_Colour* ic, tev_ShortReal* ig,
                             tev_ShortCharacter* oj) {
  *ic = s.ic;
  *ig = s.ig;
  return objects.d->scalars(status, s.b, s.z, s.k, s.j, s.a, s.i, s.l, s.d, s.e, s.f, s.h, s.g, s.c,
                            oc, ic, ig, oj);
}

void scalars(const Objects& objects) {
  // The first row holds ordinary values, the second mostly the limits of each type, such as 65535,
  // INT64_MIN and UINT64_MAX. The lowest 32-bit integer is written as -2147483647 - 1 because
  // 2147483648 does not fit an int before it is negated.
  const struct {
    ScalarCall call;
    kinds_T_Colour oc, ic;
    tev_ShortReal ig;
    tev_ShortCharacter oj;
    tev_LongInteger result;
  } cases[] = {
      {{200, tev_TRUE, 0x263a, 'j', -3, 7, two_to(40), 60000, 4000000000U,
        tev_LongCardinal{1} << 50, 2.25, 0.5F, kinds_T_Colour_green, kinds_T_Colour_blue, 1.25F},
       kinds_T_Colour_green,
       kinds_T_Colour_red,
       3.0F,
       'k',
       1127003418541394LL},
      {{255, tev_FALSE, 0xffff, '\xff', -32768, -2147483647 - 1, INT64_MIN, 65535, 4294967295U,
        UINT64_MAX, -0.75, -1.5F, kinds_T_Colour_blue, kinds_T_Colour_green, -0.25F},
       kinds_T_Colour_blue,
       kinds_T_Colour_blue,
       -2.0F,
       '\0',
       -9223372034707193606LL},
  };
  for (const auto& c : cases) {
    kindsStatus status{};
    kinds_T_Colour oc{}, ic{};
    tev_ShortReal ig = 0;
    tev_ShortCharacter oj = 0;
    const tev_LongInteger result = call_scalars(objects, c.call, &status, &oc, &ic, &ig, &oj);
    // After a failure the outputs hold nothing to compare, so the next row is tried.
    if (!SUCCEEDED(status)) continue;
    CHECK(oc == c.oc);
    CHECK(ic == c.ic);
    // Exact comparison works because 3.0 and -2.0 have exact binary forms.
    CHECK(ig == c.ig);
    CHECK(oj == c.oj);
    CHECK(result == c.result);
  }
}

void scalars_raises(const Objects& objects) {
  const ScalarCall base = {200,
                           tev_TRUE,
                           0x263a,
                           'j',
                           -3,
                           7,
                           two_to(40),
                           60000,
                           4000000000U,
                           tev_LongCardinal{1} << 50,
                           2.25,
                           0.5F,
                           kinds_T_Colour_green,
                           kinds_T_Colour_blue,
                           1.25F};
  // The value of i selects the exception expected: 0 Small, 1 Hue, 2 Count, 3 Half. Each is
  // expected to carry one of the arguments sent: -3 from a, blue from c, 60000 from d and 0.5 from
  // g.
  for (tev_Integer i = 0; i < 4; ++i) {
    ScalarCall call = base;
    call.i = i;
    call.c = kinds_T_Colour_blue;
    kindsStatus status{};
    kinds_T_Colour oc{}, ic{};
    tev_ShortReal ig = 0;
    tev_ShortCharacter oj = 0;
    (void)call_scalars(objects, call, &status, &oc, &ic, &ig, &oj);
    // The code is checked before the value, because a member of values may only be read for the
    // exception that was raised. These values are plain scalars, so there is nothing to free.
    if (i == 0 && CHECK(status.returnCode == kinds_E_Small))
      CHECK(status.values.kinds_E_Small_Value == -3);
    if (i == 1 && CHECK(status.returnCode == kinds_E_Hue))
      CHECK(status.values.kinds_E_Hue_Value == kinds_T_Colour_blue);
    if (i == 2 && CHECK(status.returnCode == kinds_E_Count))
      CHECK(status.values.kinds_E_Count_Value == 60000);
    if (i == 3 && CHECK(status.returnCode == kinds_E_Half))
      CHECK(status.values.kinds_E_Half_Value == 0.5F);
  }
}

void left(const Objects& objects) {
  kinds_T_Cell x = cell(5, "five", on_heap(cell(6, "six")),
                        cells({cell(1, "k1"), cell(2, "k2", nullptr, cells({cell(3, "")}))}));
  kinds_T_Cell z = cell(21, "zed", nullptr, cells({cell(9, "nine")}));
  kinds_T_Cell y{};
  // The result is expected to be x with its tevint raised from 5 to 6, and y to be an unchanged
  // copy of x.
  kinds_T_Cell expected_result = copy(x);
  expected_result.tevint = 6;
  // Built before the call, because z is replaced by it. The expected cell takes the text of x,
  // links to the old z and lists the cells of z before those of x: 9, then 1 and 2.
  kinds_T_Cell expected_z =
      cell(42, "five", on_heap(copy(z)),
           cells({cell(9, "nine"), cell(1, "k1"), cell(2, "k2", nullptr, cells({cell(3, "")}))}));
  kindsStatus status{};
  kinds_T_Cell* result = objects.d->left(&status, &x, &y, &z);
  ANSWERED(status, result, expected_result, {{&y, &x}, {&z, &expected_z}}, kinds_G::Free_Cell);
  // Every value here owns its texts and linked cells separately, since copy and the call give each
  // its own storage; each is therefore freed once.
  for (kinds_T_Cell* c : {&x, &y, &z, &expected_result, &expected_z}) kinds_G::Free_Cell(c);
}

void left_raises(const Objects& objects) {
  {
    // A tevint of 0 is expected to raise Plain, which is checked by its code alone.
    kinds_T_Cell x = cell(0, "why"), z = cell(0, ""), y{};
    kindsStatus status{};
    kinds_T_Cell* result = objects.d->left(&status, &x, &y, &z);
    CHECK(result == nullptr);
    CHECK(status.returnCode == kinds_E_Plain);
    for (kinds_T_Cell* c : {&x, &y, &z}) kinds_G::Free_Cell(c);
  }
  // A negative tevint is expected to raise Detail with the whole cell, so x has a linked cell and
  // a sequence to show that nested parts survive.
  kinds_T_Cell x = cell(-4, "neg", on_heap(cell(-5, "")), cells({cell(7, "seven")}));
  kinds_T_Cell z = cell(0, ""), y{};
  kindsStatus status{};
  kinds_T_Cell* result = objects.d->left(&status, &x, &y, &z);
  CHECK(result == nullptr);
  // x is captured by reference and compared after the call, so it may only be freed below.
  CHECK_RAISED(
      status, kinds_E_Detail, [&](auto& value) { return same(value, x); }, kinds_G::Free_Cell);
  for (kinds_T_Cell* c : {&x, &y, &z}) kinds_G::Free_Cell(c);
}

kinds_T_Choice two_cells() {
  return choice_cells(cells({cell(1, "a"), cell(2, "b")}));
}

void right(const Objects& objects) {
  // Functions instead of values, because sent and z need equal contents in separate storage: the
  // call replaces z, and both are freed.
  const std::function<kinds_T_Choice()> makers[] = {[] { return num(-17); },
                                                    [] { return choice_text("hello"); }, two_cells};
  // What z should become for each maker: the number -17 turns into its text, "hello" into one cell
  // with its length 5, and two cells into their count 2.
  const std::function<kinds_T_Choice()> next[] = {
      [] { return choice_text("-17"); }, [] { return choice_cells(cells({cell(5, "hello")})); },
      [] { return num(2); }};
  for (int n = 0; n < 3; ++n) {
    kinds_T_Choice sent = makers[n](), z = makers[n](), y{}, expected_z = next[n]();
    kindsStatus status{};
    kinds_T_Choice* result = objects.d->right(&status, &sent, &y, &z);
    ANSWERED(status, result, sent, {{&y, &sent}, {&z, &expected_z}}, kinds_G::Free_Choice);
    for (kinds_T_Choice* c : {&sent, &z, &y, &expected_z}) kinds_G::Free_Choice(c);
  }
}

void right_raises(const Objects& objects) {
  // The text "odd" is expected to raise Odd with the value of z, not of sent; the two differ in
  // kind so that a mix-up shows.
  kinds_T_Choice sent = choice_text("odd"), z = choice_cells(cells({cell(8, "eight")})), y{};
  kindsStatus status{};
  kinds_T_Choice* result = objects.d->right(&status, &sent, &y, &z);
  CHECK(result == nullptr);
  CHECK_RAISED(
      status, kinds_E_Odd, [&](auto& value) { return same(value, z); }, kinds_G::Free_Choice);
  for (kinds_T_Choice* c : {&sent, &z, &y}) kinds_G::Free_Choice(c);
}

using Wide = std::vector<tev_Character>;

// What one strings call gave back. The three texts are owned and must go through free_answer; the
// vectors are copies that look after themselves.
struct StringsAnswer {
  kindsStatus status{};
  char* result = nullptr;
  char* t = nullptr;
  char* u = nullptr;
  Wide ow, iw;
};

StringsAnswer call_strings(const Objects& objects, const char* s, const char* u, const Wide& w,
                           const Wide& iw) {
  StringsAnswer answer;
  // On the heap because the call may replace it, and free_answer releases whatever is there
  // afterwards.
  answer.u = text(u);
  kinds_T_Wide sent_w = sequence<_kinds_T_Wide_sequence>(w);
  kinds_T_Wide inout_w = sequence<_kinds_T_Wide_sequence>(iw);
  // The caller provides the output sequence; the call fills it.
  kinds_T_Wide out_w = new _kinds_T_Wide_sequence;
  // A writable copy, as the call takes a pointer to non-const characters.
  std::string brief = s;
  answer.result = objects.d->strings(&answer.status, brief.data(), &answer.t, &answer.u, sent_w,
                                     out_w, inout_w);
  // Copied out before the sequences are freed two lines below.
  answer.ow = elements(out_w);
  answer.iw = elements(inout_w);
  for (kinds_T_Wide seq : {sent_w, inout_w, out_w}) kinds_G::Free_Wide(seq);
  return answer;
}

void free_answer(StringsAnswer& answer) {
  for (char* t : {answer.result, answer.t, answer.u}) std::free(t);
}

void strings(const Objects& objects) {
  StringsAnswer a =
      call_strings(objects, "abc\xe9", "uvwxyz", {0x48, 0xe9, 0x263a, 0xffff}, {0x31, 0x32});
  if (SUCCEEDED(a.status)) {
    // Split in two because a hexadecimal escape takes every hex digit that follows: "\xe9cba"
    // would be read as one oversized character.
    CHECK(same_text(a.result,
                    "\xe9"
                    "cba"));
    // Expected to be s and the old u joined by a slash, while u and ow come back reversed.
    CHECK(same_text(a.t, "abc\xe9/uvwxyz"));
    CHECK(same_text(a.u, "zyxwvu"));
    CHECK((a.ow == Wide{0xffff, 0x263a, 0xe9, 0x48}));
    // The characters of w come first, then the old contents of iw.
    CHECK((a.iw == Wide{0x48, 0xe9, 0x263a, 0xffff, 0x31, 0x32}));
  }
  free_answer(a);
}

void strings_empty(const Objects& objects) {
  StringsAnswer a = call_strings(objects, "", "", {}, {});
  if (SUCCEEDED(a.status)) {
    CHECK(same_text(a.result, ""));
    // Both texts are empty, so only the separator remains.
    CHECK(same_text(a.t, "/"));
    CHECK(same_text(a.u, ""));
    CHECK(a.ow.empty());
    CHECK(a.iw.empty());
  }
  free_answer(a);
}

void strings_raises(const Objects& objects) {
  StringsAnswer a = call_strings(objects, "why", "", {}, {});
  if (CHECK(a.status.returnCode == kinds_E_Why))
    CHECK(same_text(a.status.values.kinds_E_Why_Value, "because"));
  // The text belongs to the client. It is freed only for this code, because for another one the
  // member would not hold it.
  if (a.status.returnCode == kinds_E_Why) std::free(a.status.values.kinds_E_Why_Value);
  free_answer(a);
}

void strings_limit(const Objects& objects) {
  // Nine characters are one too many for this parameter, so a ProtocolError is expected instead of
  // an exception of the interface.
  StringsAnswer a = call_strings(objects, "123456789", "", {}, {});
  CHECK(a.status.returnCode == tev::ProtocolError);
  free_answer(a);
  // The refused call must not have made the connection unusable.
  ping(objects);
}

using Numbers = std::vector<tev_Integer>;
using Colours = std::vector<kinds_T_Colour>;

void call_sequences(const Objects& objects, const Numbers& n, const Numbers& p,
                    const std::vector<tev_Byte>& bs, const Colours& cs,
                    const std::function<void(kindsStatus&, kinds_T_Cells, const Numbers&,
                                             const Numbers&, const Colours&)>& verify) {
  kinds_T_Numbers sent_n = sequence<_kinds_T_Numbers_sequence>(n);
  kinds_T_Numbers out_o = new _kinds_T_Numbers_sequence;
  kinds_T_Numbers inout_p = sequence<_kinds_T_Numbers_sequence>(p);
  kinds_T_Bytes sent_bs = sequence<_kinds_T_Bytes_sequence>(bs);
  kinds_T_Colours inout_cs = sequence<_kinds_T_Colours_sequence>(cs);
  kindsStatus status{};
  kinds_T_Cells result = objects.d->sequences(&status, sent_n, out_o, inout_p, sent_bs, inout_cs);
  // verify gets copies of the sequences but the result itself, which it must not free or keep;
  // that is done below whatever the checks found.
  verify(status, result, elements(out_o), elements(inout_p), elements(inout_cs));
  kinds_G::Free_Cells(result);
  for (kinds_T_Numbers seq : {sent_n, out_o, inout_p}) kinds_G::Free_Numbers(seq);
  kinds_G::Free_Bytes(sent_bs);
  kinds_G::Free_Colours(inout_cs);
}

void sequences(const Objects& objects) {
  call_sequences(
      objects, {1, -2, 2147483647, -2147483647 - 1}, {0, 41, -1}, {0, 255, 7},
      {kinds_T_Colour_red, kinds_T_Colour_blue, kinds_T_Colour_green},
      [](kindsStatus& status, kinds_T_Cells result, const Numbers& o, const Numbers& p,
         const Colours& cs) {
        if (!SUCCEEDED(status)) return;
        // n comes back reversed, including both 32-bit limits.
        CHECK((o == Numbers{-2147483647 - 1, 2147483647, -2, 1}));
        // Each number of p is raised by one: 0, 41, -1 become 1, 42, 0.
        CHECK((p == Numbers{1, 42, 0}));
        CHECK((cs == Colours{kinds_T_Colour_green, kinds_T_Colour_blue, kinds_T_Colour_red}));
        // One cell with an empty text for each byte sent, in the same order.
        kinds_T_Cells expected = cells({cell(0, ""), cell(255, ""), cell(7, "")});
        CHECK(same(result, expected));
        kinds_G::Free_Cells(expected);
      });
}

void sequences_empty(const Objects& objects) {
  call_sequences(objects, {}, {}, {}, {},
                 [](kindsStatus& status, kinds_T_Cells result, const Numbers& o, const Numbers& p,
                    const Colours& cs) {
                   if (!SUCCEEDED(status)) return;
                   CHECK(o.empty() && p.empty() && cs.empty());
                   // An empty sequence is still an object; a null result would be a different
                   // answer.
                   CHECK(result != nullptr && result->Length() == 0);
                 });
}

void sequences_big(const Objects& objects) {
  Numbers n;
  // Even at four bytes apiece 20000 numbers make 80000 bytes, more than one UDP datagram can
  // carry.
  for (tev_Integer v = 0; v < 20000; ++v) n.push_back(v);
  const bool datagrams = objects.datagrams;
  call_sequences(objects, n, {}, {}, {},
                 [&](kindsStatus& status, kinds_T_Cells result, const Numbers& o, const Numbers& p,
                     const Colours& cs) {
                   // Over UDP a ProtocolError is the right outcome, and the remaining checks would
                   // have nothing to look at.
                   if (datagrams) {
                     CHECK(status.returnCode == tev::ProtocolError);
                     return;
                   }
                   if (!SUCCEEDED(status)) return;
                   CHECK((o == Numbers(n.rbegin(), n.rend())));
                   CHECK(p.empty() && cs.empty());
                   CHECK(result != nullptr && result->Length() == 0);
                 });
  ping(objects);
}

struct ArraysCall {
  kinds_T_Grid g, i;
  kinds_T_Tag t;
};

void set_names(kinds_T_Names names, const char* a, const char* b, const char* c) {
  // Overwrites the three pointers without freeing them, so it is meant for arrays that hold no
  // texts yet.
  names[0] = text(a);
  names[1] = text(b);
  names[2] = text(c);
}

void arrays(const Objects& objects) {
  ArraysCall call = {
      {{1, -2, 3}, {-32768, 32767, 6}}, {{10, 20, 30}, {40, 50, 60}}, {1, 2, 254, 255}};
  kinds_T_Names names, onames;
  // The middle name is empty to show that an empty text inside an array survives.
  set_names(names, "zero", "", "two");
  set_names(onames, "a", "bb", "ccc");
  kinds_T_Grid h = {};
  kinds_T_Pair pair = {};
  kindsStatus status{};
  kinds_T_Pair* result = objects.d->arrays(&status, call.g, h, call.i, call.t, names, pair, onames);
  if (SUCCEEDED(status) && CHECK(result != nullptr)) {
    // Each element of g plus one, wrapping at 16 bits: 32767 becomes -32768.
    const kinds_T_Grid expected_h = {{2, -1, 4}, {-32767, -32768, 7}};
    // Each element of i plus the one of g at the same place, wrapping too: 50 + 32767 is 32817,
    // which comes back as -32719.
    const kinds_T_Grid expected_i = {{11, 18, 33}, {-32728, -32719, 66}};
    CHECK(same(h, expected_h));
    CHECK(same(call.i, expected_i));
    // The numbers are the tag bytes taken in pairs, high byte first: 1 * 256 + 2 is 258 and 254 *
    // 256 + 255 is 65279. The texts are the first two names.
    kinds_T_Pair expected_pair = {cell(258, "zero"), cell(65279, "")};
    kinds_T_Pair expected_result = {cell(1, "two"), cell(6, "zero")};
    CHECK(same(pair[0], expected_pair[0]) && same(pair[1], expected_pair[1]));
    CHECK(same((*result)[0], expected_result[0]) && same((*result)[1], expected_result[1]));
    // The names are rotated one place to the left.
    CHECK(same_text(onames[0], "bb") && same_text(onames[1], "ccc") && same_text(onames[2], "a"));
    kinds_G::Free_Pair(expected_pair);
    kinds_G::Free_Pair(expected_result);
  }
  // result points to an array on the heap: first the contents of its cells are freed, then the
  // array. The test is needed because *result is formed here.
  if (result != nullptr) kinds_G::Free_Pair(*result);
  std::free(result);
  kinds_G::Free_Pair(pair);
  kinds_G::Free_Names(names);
  kinds_G::Free_Names(onames);
}

void arrays_raises(const Objects& objects) {
  // A tag of four zeros is what sets this call apart from the one in arrays.
  ArraysCall call = {{{1, -2, 3}, {-32768, 32767, 6}}, {}, {0, 0, 0, 0}};
  kinds_T_Names names, onames;
  set_names(names, "zero", "", "two");
  set_names(onames, "a", "bb", "ccc");
  kinds_T_Grid h = {};
  kinds_T_Pair pair = {};
  kindsStatus status{};
  kinds_T_Pair* result = objects.d->arrays(&status, call.g, h, call.i, call.t, names, pair, onames);
  CHECK(result == nullptr);
  // The negated grid; -32768 has no positive counterpart in 16 bits and wraps back to itself.
  const kinds_T_Grid expected = {{-1, 2, -3}, {-32768, -32767, -6}};
  CHECK_RAISED(status, kinds_E_Square, [&](auto& value) { return same(value, expected); });
  kinds_G::Free_Pair(pair);
  kinds_G::Free_Names(names);
  kinds_G::Free_Names(onames);
}

kinds_T_Maybe maybe(tev_Integer v) {
  // Allocated with new, so it must be released with delete and not with free, unlike the texts and
  // cells.
  return new tev_Integer(v);
}

void optionals(const Objects& objects) {
  tev_Integer m = 3, nine = 9;
  // An optional whose value is itself an optional: the call gets the address of this pointer, and
  // 9 is expected back in n.
  kinds_T_Maybe inner = &nine;
  kinds_T_Link link =
      on_heap(cell(1, "a", on_heap(cell(2, "b", on_heap(cell(3, "c")))), cells({cell(4, "d")})));
  kinds_T_Link ilink = on_heap(cell(7, "i"));
  kinds_T_Maybe n = nullptr, o = nullptr;
  kindsStatus status{};
  kinds_T_Link result = objects.d->optionals(&status, &m, &n, &o, &inner, link, &ilink);
  if (SUCCEEDED(status)) {
    CHECK(n != nullptr && *n == 9);
    CHECK(o != nullptr && *o == 3);
    // The chain a, b, c comes back reversed, while the nested cell d stays with a.
    kinds_T_Link expected = on_heap(
        cell(3, "c", on_heap(cell(2, "b", on_heap(cell(1, "a", nullptr, cells({cell(4, "d")})))))));
    CHECK(same(result, expected));
    // A new head cell with the value of m is put before the cell that was sent.
    kinds_T_Link expected_ilink = on_heap(cell(3, "head", on_heap(cell(7, "i"))));
    CHECK(same(ilink, expected_ilink));
    kinds_G::Free_Link(expected);
    kinds_G::Free_Link(expected_ilink);
  }
  kinds_G::Free_Link(result);
  kinds_G::Free_Link(link);
  kinds_G::Free_Link(ilink);
  // m and nine live on the stack and were only lent to the call; n and o came back as owned
  // values.
  delete n;
  delete o;
}

void optionals_absent(const Objects& objects) {
  tev_Integer m = -1;
  kinds_T_Link ilink = nullptr;
  // o starts with a value so that its change to absent can be seen; n starts and ends absent.
  kinds_T_Maybe n = nullptr, o = maybe(5);
  kindsStatus status{};
  kinds_T_Link result = objects.d->optionals(&status, &m, &n, &o, nullptr, nullptr, &ilink);
  if (SUCCEEDED(status)) {
    CHECK(n == nullptr);
    CHECK(o == nullptr);
    CHECK(result == nullptr);
    kinds_T_Link expected_ilink = on_heap(cell(-1, "head"));
    CHECK(same(ilink, expected_ilink));
    kinds_G::Free_Link(expected_ilink);
  }
  kinds_G::Free_Link(result);
  kinds_G::Free_Link(ilink);
  delete n;
  delete o;
}

void optionals_raises(const Objects& objects) {
  // The exception carries the value of o, once present and once absent.
  for (bool with_o : {true, false}) {
    kinds_T_Link ilink = nullptr;
    kinds_T_Maybe n = nullptr, o = with_o ? maybe(11) : nullptr;
    kindsStatus status{};
    kinds_T_Link result = objects.d->optionals(&status, nullptr, &n, &o, nullptr, nullptr, &ilink);
    CHECK(result == nullptr);
    if (CHECK(status.returnCode == kinds_E_Perhaps)) {
      kinds_T_Maybe value = status.values.kinds_E_Perhaps_Value;
      // An absent optional is a valid exception value here. CHECK_RAISED insists on a non-null
      // value and would count it as a failure.
      CHECK(with_o ? value != nullptr && *value == 11 : value == nullptr);
      delete value;
    }
    kinds_G::Free_Link(ilink);
    delete n;
    delete o;
  }
}

void unions(const Objects& objects) {
  // Two rounds, so that each arm of both unions is sent once and received once.
  for (bool minus : {true, false}) {
    kinds_T_Signed s{};
    kinds_T_Flag f{};
    if (minus) {
      s.discriminator = -1;
      s.value.minus = -123456;
      f.discriminator = tev_TRUE;
      f.value.on = 2.5;
    } else {
      s.discriminator = 1;
      s.value.plus = text("four");
      f.discriminator = tev_FALSE;
      f.value.off = text("abcdefgh");
    }
    kindsStatus status{};
    kinds_T_Signed* result = objects.d->unions(&status, &s, &f);
    if (SUCCEEDED(status) && CHECK(result != nullptr)) {
      if (minus) {
        // The arms swap: the number -123456 comes back as its text, and below the four letters of
        // "four" as the number 4.
        CHECK(result->discriminator == 1 && same_text(result->value.plus, "-123456"));
        CHECK(!f.discriminator && same_text(f.value.off, "on"));
      } else {
        CHECK(result->discriminator == -1 && result->value.minus == 4);
        CHECK(f.discriminator && f.value.on == 8.25);
      }
    }
    kinds_G::Free_Signed(result);
    std::free(result);
    // The discriminator tells which member is in use, so it must agree with the value at this
    // point. f has been replaced by the call and is freed as it came back.
    kinds_G::Free_Signed(&s);
    kinds_G::Free_Flag(&f);
  }
}

kinds_T_Everything full_everything() {
  // Starts zeroed, then receives mostly limit values. Texts and sequences are on the heap, so each
  // record made here needs its own Free_Everything.
  kinds_T_Everything e{};
  e.b = 255;
  e.z = tev_TRUE;
  e.k = 0x4e2d;
  e.j = 'x';
  e.a = -32768;
  e.i = 2147483647;
  e.l = INT64_MIN;
  e.d = 65535;
  e.e = 4294967295U;
  e.f = UINT64_MAX;
  e.h = -0.1;
  e.g = 3.25F;
  e.c = kinds_T_Colour_blue;
  e.w = sequence<_kinds_T_Wide_sequence>(Wide{0x41, 0x263a});
  e.s = text("brief");
  e.bytes = sequence<_kinds_T_Bytes_sequence>(std::vector<tev_Byte>{1, 2, 3});
  const kinds_T_Grid grid = {{1, 2, 3}, {4, 5, 6}};
  // Arrays cannot be assigned in C++, hence the copy of the bytes.
  std::memcpy(e.grid, grid, sizeof grid);
  const kinds_T_Tag tag = {9, 8, 7, 6};
  std::memcpy(e.tag, tag, sizeof tag);
  set_names(e.names, "n0", "n1", "n2");
  e.where = {-1, 2};
  e.choice = choice_text("pick");
  return e;
}

kinds_T_Everything plain_everything() {
  // The members not set below keep their zeros. The sequences and texts are set even though empty,
  // because the zeroed record holds null pointers there.
  kinds_T_Everything e{};
  e.b = 1;
  e.z = tev_FALSE;
  e.k = 0x41;
  e.a = 1;
  e.i = -1;
  e.l = 1;
  e.h = 0.5;
  e.g = -0.5F;
  e.c = kinds_T_Colour_red;
  e.w = new _kinds_T_Wide_sequence;
  e.s = text("");
  e.bytes = new _kinds_T_Bytes_sequence;
  set_names(e.names, "", "", "");
  e.choice = num(-9);
  return e;
}

void everything(const Objects& objects) {
  kinds_T_Everything e = full_everything(), io = plain_everything(), o{};
  // A second record equal to io, because the call replaces io and the old contents are expected as
  // the result.
  kinds_T_Everything sent_io = plain_everything();
  kindsStatus status{};
  kinds_T_Everything* result = objects.d->everything(&status, &e, &o, &io);
  ANSWERED(status, result, sent_io, {{&o, &e}, {&io, &e}}, kinds_G::Free_Everything);
  for (kinds_T_Everything* v : {&e, &io, &o, &sent_io}) kinds_G::Free_Everything(v);
}

// The object's name, called through the reference that came back.
bool is_named(kinds_T_Base* object, const char* expected) {
  // Counts no failure itself; the CHECK around the call does, with the line of the caller.
  if (object == nullptr) return false;
  kindsStatus status{};
  char* got = object->name(&status);
  const bool named = status.returnCode == tev::Success && same_text(got, expected);
  std::free(got);
  return named;
}

void objects_call(const Objects& objects) {
  kinds_T_Left* o = nullptr;
  // The same object viewed through another of its types, so that the call receives a reference of
  // the declared type.
  kinds_T_Right* io = kinds_T_Right::TEVQuaT(objects.d);
  kindsStatus status{};
  kinds_T_Diamond* result = objects.d->objects(&status, objects.d, &o, &io, objects.c);
  if (!SUCCEEDED(status)) return;
  // Identity alone would not show that a returned reference works, so a call is also made through
  // each one.
  CHECK(same_object(result, objects.d) && is_named(result, "diamond"));
  CHECK(same_object(o, objects.d) && is_named(o, "diamond"));
  CHECK(same_object(io, objects.d) && is_named(io, "diamond"));
}

void objects_raises(const Objects& objects) {
  {
    kinds_T_Left* o = nullptr;
    kinds_T_Right* io = kinds_T_Right::TEVQuaT(objects.d);
    kindsStatus status{};
    // Passing the second object is expected to raise Culprit with that very object as its value.
    kinds_T_Diamond* result = objects.d->objects(&status, objects.e, &o, &io, objects.c);
    CHECK(result == nullptr);
    if (CHECK(status.returnCode == kinds_E_Culprit))
      CHECK(same_object(status.values.kinds_E_Culprit_Value, objects.e) &&
            is_named(status.values.kinds_E_Culprit_Value, "other"));
  }
  kinds_T_Left* o = nullptr;
  // Now the second object goes in through io instead, and a different exception is expected, with
  // the point (-1, 1).
  kinds_T_Right* io = kinds_T_Right::TEVQuaT(objects.e);
  kindsStatus status{};
  kinds_T_Diamond* result = objects.d->objects(&status, objects.d, &o, &io, objects.c);
  CHECK(result == nullptr);
  CHECK_RAISED(status, shapes_E_OffCanvas, [](auto& at) { return at.x == -1 && at.y == 1; });
}

void imported(const Objects& objects) {
  shapes_T_Point p = {1, -1};
  kinds_T_Where where = {2147483647, -2147483647 - 1};
  shapes_T_Points q = new _shapes_T_Points_sequence;
  // An array and not a literal, since the call takes writable characters. Its 16 characters are
  // also counted in the answer below.
  char label[] = "sixteen-chars-16";
  kinds_T_Alias alias = cell(77, "alias");
  kindsStatus status{};
  char* result = objects.d->imported(&status, &p, &where, q, label, &alias);
  if (SUCCEEDED(status)) {
    CHECK(same_text(result, "61-srahc-neetxis"));
    // The two points sent, followed by one made of the alias's tevint 77 and the label's length
    // 16.
    const std::vector<std::pair<tev_Integer, tev_Integer>> expected = {
        {1, -1}, {2147483647, -2147483647 - 1}, {77, 16}};
    // Pairs can be compared as whole vectors, so one check covers both the number of points and
    // their order.
    std::vector<std::pair<tev_Integer, tev_Integer>> got;
    for (const shapes_T_Point& point : elements(q)) got.emplace_back(point.x, point.y);
    CHECK(got == expected);
  }
  std::free(result);
  shapes_G::Free_Points(q);
  kinds_G::Free_Cell(&alias);
}

// Over UDP an asynchronous call is refused before it is sent.
void poke(const Objects& objects) {
  kindsStatus status{};
  objects.d->poke(&status, 17);
  if (objects.datagrams)
    CHECK(status.returnCode == tev::ProtocolError);
  else
    SUCCEEDED(status);
  // An asynchronous call brings no answer, so its success says little about the server; this call
  // does wait for one.
  ping(objects);
}

void count(const Objects& objects) {
  // Called twice to show that asking does not change the number.
  for (int n = 0; n < 2; ++n) {
    kindsStatus status{};
    const tev_Cardinal got = objects.o->count(&status);
    if (SUCCEEDED(status)) CHECK(got == 7);
  }
}

void plot(const Objects& objects) {
  shapes_T_Point inside = {3, 4}, outside = {-3, 4};
  shapesStatus status{};
  objects.c->plot(&status, &inside);
  SUCCEEDED(status);
  // Uses the same status again, so the call must replace the success left by the first one.
  objects.c->plot(&status, &outside);
  CHECK_RAISED(status, shapes_E_OffCanvas, [](auto& at) { return at.x == -3 && at.y == 4; });
}

// Two grids that differ in every element, so that swapped or repeated entries in a sequence of
// grids are noticed.
constexpr kinds_T_Grid g1 = {{1, 2, 3}, {4, 5, 6}};
constexpr kinds_T_Grid g2 = {{-1, -2, -3}, {-4, -5, -6}};

kinds_T_Odds odds_a(const Objects& objects, const char* mt) {
  kinds_T_Odds a{};
  a.g = grids({&g1, &g2});
  // Only one element of m is set; the others stay null, so present and absent optionals travel in
  // one array.
  a.m[0] = maybe(5);
  // The cast is needed because the optional type points to a writable grid; g2 is a constant and
  // must only be read through it.
  a.mg = copy(const_cast<kinds_T_MaybeGrid>(&g2));
  a.mn = sequence<_kinds_T_Numbers_sequence>(Numbers{1, 2});
  a.mt = text(mt);
  a.bs = sequence<_kinds_T_Bases_sequence>(std::vector<kinds_T_Base*>{objects.d, objects.e});
  a.o = objects.e;
  return a;
}

kinds_T_Odds odds_c(const Objects& objects) {
  // The opposite case to odds_a: empty sequences, and mg, mn and mt left absent.
  kinds_T_Odds c{};
  c.g = new _kinds_T_Grids_sequence;
  c.m[1] = maybe(-5);
  c.bs = new _kinds_T_Bases_sequence;
  c.o = objects.d;
  return c;
}

void odd(const Objects& objects) {
  // sent_c is a separate record because c is replaced by the call, and its old contents are the
  // expected result.
  kinds_T_Odds a = odds_a(objects, "mt"), c = odds_c(objects), sent_c = odds_c(objects), b{};
  kinds_T_Grids g = grids({&g2, &g1, &g1});
  kinds_T_Grids og = new _kinds_T_Grids_sequence;
  kinds_T_Grid mg;
  std::memcpy(mg, g1, sizeof mg);
  kinds_T_MaybeGrid img = nullptr;
  kinds_T_MaybeText omt = nullptr;
  kindsStatus status{};
  kinds_T_Odds* result = objects.x->odd(&status, &a, &b, &c, g, og, &mg, &img, &omt);
  // The remaining outputs are checked only when the call gave a result.
  if (ANSWERED(status, result, sent_c, {{&b, &a}, {&c, &a}}, kinds_G::Free_Odds)) {
    // The grids of g in reverse order.
    kinds_T_Grids expected_og = grids({&g1, &g1, &g2});
    CHECK(same(og, expected_og));
    kinds_G::Free_Grids(expected_og);
    CHECK(img != nullptr && same(*img, g1));
    CHECK(omt != nullptr && same_text(omt, "mt"));
  }
  for (kinds_T_Odds* v : {&a, &b, &c, &sent_c}) kinds_G::Free_Odds(v);
  kinds_G::Free_Grids(g);
  kinds_G::Free_Grids(og);
  kinds_G::Free_MaybeGrid(img);
  std::free(omt);
}

void odd_raises(const Objects& objects) {
  // The text "oddity" in mt is expected to raise the exception, with the contents of c as its
  // value.
  kinds_T_Odds a = odds_a(objects, "oddity"), c = odds_c(objects), b{};
  kinds_T_Grids g = new _kinds_T_Grids_sequence;
  kinds_T_Grids og = new _kinds_T_Grids_sequence;
  kinds_T_MaybeGrid img = copy(const_cast<kinds_T_MaybeGrid>(&g2));
  kinds_T_MaybeText omt = nullptr;
  kindsStatus status{};
  kinds_T_Odds* result = objects.x->odd(&status, &a, &b, &c, g, og, nullptr, &img, &omt);
  CHECK(result == nullptr);
  // Compared with c after the call, so this relies on a raised call leaving its in-out arguments
  // as they were.
  CHECK_RAISED(
      status, kinds_E_Oddity, [&](auto& value) { return same(value, c); }, kinds_G::Free_Odds);
  for (kinds_T_Odds* v : {&a, &b, &c}) kinds_G::Free_Odds(v);
  kinds_G::Free_Grids(g);
  kinds_G::Free_Grids(og);
  kinds_G::Free_MaybeGrid(img);
  std::free(omt);
}

// Run from top to bottom. The names are the ones EVERYTYPE_ONLY is compared with and the ones
// shown in messages, so they must stay unique and a new test has to be entered here to run.
const std::pair<const char*, void (*)(const Objects&)> calls[] = {
    {"ping", ping},
    {"name", name},
    {"scalars", scalars},
    {"scalars_raises", scalars_raises},
    {"left", left},
    {"left_raises", left_raises},
    {"right", right},
    {"right_raises", right_raises},
    {"strings", strings},
    {"strings_empty", strings_empty},
    {"strings_raises", strings_raises},
    {"strings_limit", strings_limit},
    {"sequences", sequences},
    {"sequences_empty", sequences_empty},
    {"sequences_big", sequences_big},
    {"arrays", arrays},
    {"arrays_raises", arrays_raises},
    {"optionals", optionals},
    {"optionals_absent", optionals_absent},
    {"optionals_raises", optionals_raises},
    {"unions", unions},
    {"everything", everything},
    {"objects", objects_call},
    {"objects_raises", objects_raises},
    {"imported", imported},
    {"poke", poke},
    {"count", count},
    {"plot", plot},
    {"odd", odd},
    {"odd_raises", odd_raises},
};

template <class T>
T* bound(const std::string& handle) {
  // The cast only satisfies the parameter type. The result can be null, which main tests for every
  // object.
  return T::TEVCreateFromSBH(const_cast<char*>(handle.c_str()));
}

}  // namespace

int main(int argc, char** argv) {
  // A failed assertion ends the client with a status of its own rather than a wait.
  tev_SetAssertionFailureAction(3);
  tev_SetCheckFailureAction(3);
  tev_SetMemFailureAction(3);
  const bool datagrams = argc > 1 && std::strcmp(argv[1], "--datagram") == 0;
  // The option is recognised only as the first argument; the five handles start right after it.
  const int first = datagrams ? 2 : 1;
  // Exactly five handles are required. Wrong usage exits with 2, which keeps it apart from failed
  // checks with 1.
  if (argc - first != 5) {
    std::fprintf(stderr, "usage: %s [--datagram] DIAMOND OTHER CANVAS EXTRA ONLY\n", argv[0]);
    return 2;
  }
  const std::vector<std::string> handles(argv + first, argv + argc);
  const Objects objects = {bound<kinds_T_Diamond>(handles[0]), bound<kinds_T_Diamond>(handles[1]),
                           bound<shapes_T_Canvas>(handles[2]), bound<kinds_T_Extra>(handles[3]),
                           bound<kinds_T_Only>(handles[4]),    datagrams};
  if (!objects.d || !objects.e || !objects.c || !objects.x || !objects.o) {
    std::fprintf(stderr, "everytype_client_cxx: a handle could not be bound\n");
    return 1;
  }
  // EVERYTYPE_ONLY names one call to make alone, for finding a fault.
  const char* only = std::getenv("EVERYTYPE_ONLY");
  for (const auto& [name, call] : calls) {
    if (only != nullptr && std::strcmp(only, name) != 0) continue;
    // Set before the call, since every message printed during it shows this name.
    current = name;
    call(objects);
  }
  if (failures > 0) {
    std::fprintf(stderr, "everytype_client_cxx: %d checks failed\n", failures);
    return 1;
  }
  return 0;
}
