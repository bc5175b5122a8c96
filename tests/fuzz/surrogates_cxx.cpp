// The calls of the client targets through the generated C++ stubs: every method of the
// every-type interface with arguments that fill each kind. A reply of any shape must come back
// as a result or an exception; whatever the stub filled in is freed as the mapping says, so
// that the sanitizers see every value the stubs make.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "stubs.hh"
#include "values_cxx.hh"

using namespace everytype;

namespace fuzz {
namespace {

// make_call uses these without a test, so make_surrogates must come first; it aborts rather than
// leave one null.
kinds_T_Diamond* diamond = nullptr;
shapes_T_Canvas* canvas = nullptr;
kinds_T_Extra* extra = nullptr;

// For a cell on the heap: its contents, then its storage. Cells on the stack go to
// kinds_G::Free_Cell alone.
void free_cell(kinds_T_Cell* cell) {
  kinds_G::Free_Cell(cell);
  std::free(cell);
}

// The value of a declared exception is the caller's to free.
void free_exception_value(kindsStatus& status) {
  // The code tells which member of values is set, so only that one is touched. On success no
  // branch matches and nothing is freed.
  const tev_Exception code = status.returnCode;
  auto& v = status.values;
  if (code == kinds_E_Why) {
    std::free(v.kinds_E_Why_Value);
  } else if (code == kinds_E_Detail) {
    free_cell(v.kinds_E_Detail_Value);
  } else if (code == kinds_E_Perhaps) {
    // Released with delete, as call_optionals does with its optional integers.
    delete v.kinds_E_Perhaps_Value;
  } else if (code == kinds_E_Square) {
    std::free(v.kinds_E_Square_Value);
  } else if (code == kinds_E_Odd) {
    // The contents go first, because they are reached through the storage that std::free then
    // releases.
    kinds_G::Free_Choice(v.kinds_E_Odd_Value);
    std::free(v.kinds_E_Odd_Value);
  } else if (code == shapes_E_OffCanvas) {
    // A method of kinds can raise this exception of shapes, as server_kinds_Diamond_imported does,
    // so it also arrives in a kindsStatus.
    std::free(v.shapes_E_OffCanvas_Value);
  } else if (code == kinds_E_Oddity) {
    kinds_G::Free_Odds(v.kinds_E_Oddity_Value);
    std::free(v.kinds_E_Oddity_Value);
  }
}

// The values are those of call_scalars in kinds_calls.c, one for one, so both languages send the
// same request.
void call_scalars(kindsStatus* status) {
  kinds_T_Colour oc = kinds_T_Colour_red, ic = kinds_T_Colour_green;
  tev_ShortReal ig = 1.25F;
  tev_ShortCharacter oj = 0;
  (void)diamond->scalars(status, 200, tev_TRUE, 0x263a, 'j', -3, 7, -(1LL << 40), 60000,
                         4000000000U, 1ULL << 50, 2.5, 0.5F, kinds_T_Colour_blue, &oc, &ic, &ig,
                         &oj);
}

void call_strings(kindsStatus* status) {
  char brief[] = "brief";
  kinds_T_Text t = nullptr;
  // On the heap, because a reply may put another string in its place and whatever u then holds is
  // freed below.
  kinds_T_Brief u = text("inou");
  kinds_T_Wide w = sequence<_kinds_T_Wide_sequence>(std::vector<tev_Character>{'w', 0x263a});
  // An OUT sequence goes in as an existing empty object, while an OUT string such as t starts as a
  // null pointer whose address is passed.
  kinds_T_Wide ow = new _kinds_T_Wide_sequence;
  kinds_T_Wide iw = sequence<_kinds_T_Wide_sequence>(std::vector<tev_Character>{'i', 'w'});
  std::free(diamond->strings(status, brief, &t, &u, w, ow, iw));
  std::free(t);
  std::free(u);
  // All three are heap sequences whatever the call did, so no test of whose they are is needed,
  // unlike in the C calls.
  for (kinds_T_Wide s : {w, ow, iw}) kinds_G::Free_Wide(s);
}

void call_sequences(kindsStatus* status) {
  kinds_T_Numbers n = sequence<_kinds_T_Numbers_sequence>(std::vector<tev_Integer>{-1, 0, 1 << 30});
  kinds_T_Numbers o = new _kinds_T_Numbers_sequence;
  kinds_T_Numbers p = sequence<_kinds_T_Numbers_sequence>(std::vector<tev_Integer>{9});
  kinds_T_Bytes bs = sequence<_kinds_T_Bytes_sequence>(std::vector<tev_Byte>{0, 1, 255});
  kinds_T_Colours cs = sequence<_kinds_T_Colours_sequence>(
      std::vector<kinds_T_Colour>{kinds_T_Colour_red, kinds_T_Colour_blue});
  // A sequence is released by its Free_ function alone, with no std::free after it, in contrast to
  // records and unions.
  kinds_G::Free_Cells(diamond->sequences(status, n, o, p, bs, cs));
  for (kinds_T_Numbers s : {n, o, p}) kinds_G::Free_Numbers(s);
  kinds_G::Free_Bytes(bs);
  kinds_G::Free_Colours(cs);
}

// Overwrites the three pointers without freeing them, so it is for arrays that own nothing yet.
// The strings come from text, which lets Free_Names release them.
void set_names(kinds_T_Names names, const char* a, const char* b, const char* c) {
  names[0] = text(a);
  names[1] = text(b);
  names[2] = text(c);
}

void call_arrays(kindsStatus* status) {
  kinds_T_Grid g = {{1, 2, 3}, {-4, -5, -6}}, h = {}, i = {{7, 8, 9}, {10, 11, 12}};
  kinds_T_Tag t = {1, 2, 3, 4};
  kinds_T_Names names, onames;
  set_names(names, "zero", "one", "");
  set_names(onames, "a", "bb", "ccc");
  // The OUT array is ours and is filled in place; zeroing it lets Free_Pair run even when the
  // reply sets nothing.
  kinds_T_Pair pair = {};
  kinds_T_Pair* result = diamond->arrays(status, g, h, i, t, names, pair, onames);
  // An exception leaves no result, and this line would dereference it.
  if (result) kinds_G::Free_Pair(*result);
  std::free(result);
  kinds_G::Free_Pair(pair);
  kinds_G::Free_Names(names);
  kinds_G::Free_Names(onames);
}

void call_optionals(kindsStatus* status) {
  tev_Integer m = 5, nine = 9;
  // One more level of pointer makes an optional of an optional. It only goes in, so m, nine and
  // inner can live on the stack.
  kinds_T_Maybe inner = &nine;
  // o comes from new to match the delete below, which also accepts the null that n may still be.
  kinds_T_Maybe n = nullptr, o = new tev_Integer(8);
  // A chain of two cells, both on the heap so that Free_Link can release it whole.
  kinds_T_Link link = on_heap(cell(1, "link", on_heap(cell(2, "deeper"))));
  kinds_T_Link ilink = nullptr;
  kinds_G::Free_Link(diamond->optionals(status, &m, &n, &o, &inner, link, &ilink));
  delete n;
  delete o;
  kinds_G::Free_Link(link);
  kinds_G::Free_Link(ilink);
}

void call_unions(kindsStatus* status) {
  kinds_T_Signed s{};
  // 1 selects plus, so the discriminator and the member that is set must be changed together.
  s.discriminator = 1;
  s.value.plus = text("plus");
  kinds_T_Flag f{};
  f.discriminator = tev_FALSE;
  f.value.off = text("off");
  kinds_T_Signed* result = diamond->unions(status, &s, &f);
  kinds_G::Free_Signed(result);
  std::free(result);
  // s and f are on the stack: only their contents are freed, whereas result also needs std::free.
  kinds_G::Free_Signed(&s);
  kinds_G::Free_Flag(&f);
}

// The record owns heap values in w, s, bytes, names and choice, so each sample has to be freed
// once, and a plain copy of one would give them two owners. Members not set here stay zero.
kinds_T_Everything sample_everything() {
  kinds_T_Everything e{};
  e.b = 1;
  e.z = tev_TRUE;
  e.k = 0x263a;
  e.j = 'j';
  e.a = -2;
  // Below -32768, so that it needs more than 16 bits.
  e.i = -70000;
  e.l = -(1LL << 40);
  e.d = 65000;
  e.e = 4000000000U;
  e.f = 1ULL << 63;
  e.h = 0.25;
  e.g = -1.5F;
  e.c = kinds_T_Colour_green;
  e.w = sequence<_kinds_T_Wide_sequence>(std::vector<tev_Character>{'w'});
  e.s = text("brief");
  e.bytes = sequence<_kinds_T_Bytes_sequence>(std::vector<tev_Byte>{7, 8});
  e.grid[1][2] = 3;
  e.tag[0] = 4;
  set_names(e.names, "n0", "", "n2");
  e.where = {5, -6};
  e.choice = choice_cells(cells({cell(1, "c")}));
  return e;
}

void call_everything(kindsStatus* status) {
  // Two separate samples, as e and io are each freed below; o starts empty for the stub to fill.
  kinds_T_Everything e = sample_everything(), io = sample_everything(), o{};
  kinds_T_Everything* result = diamond->everything(status, &e, &o, &io);
  kinds_G::Free_Everything(result);
  std::free(result);
  for (kinds_T_Everything* v : {&e, &o, &io}) kinds_G::Free_Everything(v);
}

// The references that come back are surrogates, which the kernel keeps.
void call_objects(kindsStatus* status) {
  kinds_T_Left* o = nullptr;
  // The same object as diamond, seen as a kinds_T_Right.
  kinds_T_Right* io = kinds_T_Right::TEVQuaT(diamond);
  (void)diamond->objects(status, diamond, &o, &io, canvas);
}

void call_imported(kindsStatus* status) {
  // x is not -1, for which the server's method raises an exception.
  shapes_T_Point p = {1, 2};
  kinds_T_Where where = {3, 4};
  shapes_T_Points q = new _shapes_T_Points_sequence;
  char label[] = "label";
  kinds_T_Alias alias = cell(4, "alias", nullptr, cells({cell(5, "kid")}));
  std::free(diamond->imported(status, &p, &where, q, label, &alias));
  shapes_G::Free_Points(q);
  // alias itself is on the stack, but its label and its child are on the heap, so just the
  // contents are freed.
  kinds_G::Free_Cell(&alias);
}

void call_left(kindsStatus* status) {
  // The 5 in x leads the server's method to its normal path, past the exceptions for 0 and 1.
  kinds_T_Cell x = cell(5, "x", nullptr, cells({cell(6, "kid")})), y{}, z = cell(7, "z");
  free_cell(diamond->left(status, &x, &y, &z));
  for (kinds_T_Cell* c : {&x, &y, &z}) kinds_G::Free_Cell(c);
}

void call_right(kindsStatus* status) {
  // x and z fill two different arms, a number and a text, and y starts zeroed.
  kinds_T_Choice x = num(42), y{}, z = choice_text("text");
  kinds_T_Choice* result = diamond->right(status, &x, &y, &z);
  kinds_G::Free_Choice(result);
  std::free(result);
  for (kinds_T_Choice* c : {&x, &y, &z}) kinds_G::Free_Choice(c);
}

void call_odd(kindsStatus* status) {
  constexpr kinds_T_Grid grid = {{1, 2, 3}, {4, 5, 6}};
  kinds_T_Odds a{};
  a.g = grids({&grid});
  // Only the first element of m is present; the others stay null from the initialiser.
  a.m[0] = new tev_Integer(5);
  a.mt = text("mt");
  a.bs = sequence<_kinds_T_Bases_sequence>(std::vector<kinds_T_Base*>{diamond});
  a.o = diamond;
  kinds_T_Odds b{}, c{};
  // c goes in with sequences that exist but are empty, the opposite of the filled ones in a.
  c.g = new _kinds_T_Grids_sequence;
  c.bs = new _kinds_T_Bases_sequence;
  c.o = diamond;
  kinds_T_Grids g = grids({&grid});
  kinds_T_Grids og = new _kinds_T_Grids_sequence;
  kinds_T_Grid mg;
  // Arrays cannot be assigned, so the constant is copied into one that can be passed by a pointer
  // to non-const.
  std::memcpy(mg, grid, sizeof mg);
  kinds_T_MaybeGrid img = nullptr;
  kinds_T_MaybeText omt = nullptr;
  kinds_T_Odds* result = extra->odd(status, &a, &b, &c, g, og, &mg, &img, &omt);
  kinds_G::Free_Odds(result);
  std::free(result);
  for (kinds_T_Odds* v : {&a, &b, &c}) kinds_G::Free_Odds(v);
  kinds_G::Free_Grids(g);
  kinds_G::Free_Grids(og);
  // The optional grid has a function of its own to free it, while the optional text is a plain
  // string.
  kinds_G::Free_MaybeGrid(img);
  std::free(omt);
}

void call_name(kindsStatus* status) {
  std::free(diamond->name(status));
}

void call_ping(kindsStatus* status) {
  diamond->ping(status);
}

void call_poke(kindsStatus* status) {
  diamond->poke(status, 3);
}

using Call = void (*)(kindsStatus*);
// The order is that of the cases 0 to 13 in kinds_call, so a number stands for the same method in
// both languages.
constexpr Call calls[] = {call_scalars,   call_strings, call_sequences,  call_arrays,
                          call_optionals, call_unions,  call_everything, call_objects,
                          call_imported,  call_poke,    call_left,       call_right,
                          call_name,      call_ping};

// The canvas's method raises shapes' exception, in shapes' status record.
std::string plot() {
  // The negative x makes server_shapes_Canvas_plot raise the exception, whose value is then freed
  // here, as free_exception_value takes only a kindsStatus.
  shapes_T_Point p = {-1, 1};
  shapesStatus status{};
  canvas->plot(&status, &p);
  if (status.returnCode == shapes_E_OffCanvas) std::free(status.values.shapes_E_OffCanvas_Value);
  return status.returnCode == tev::Success ? "ok" : status.returnCode;
}

}  // namespace

// The two calls outside the table are plot, number 14, and call_odd, number 15.
static_assert(std::size(calls) + 2 == call_count);

void make_surrogates(const Protocol& protocol) {
  diamond = kinds_T_Diamond::TEVCreateFromSBH(const_cast<char*>(protocol.handles[0]));
  canvas = shapes_T_Canvas::TEVCreateFromSBH(const_cast<char*>(protocol.handles[1]));
  extra = kinds_T_Extra::TEVCreateFromSBH(const_cast<char*>(protocol.handles[2]));
  if (!diamond || !canvas || !extra) {
    std::fprintf(stderr, "fuzz: no surrogates for the handles of %s\n", protocol.name);
    std::abort();
  }
}

std::string make_call(unsigned which) {
  // Reduced first, so that the comparisons below see 0 to 15: 30 becomes 14 and runs plot.
  which %= call_count;
  if (which == std::size(calls)) return plot();
  kindsStatus status{};
  if (which < std::size(calls))
    calls[which](&status);
  else
    call_odd(&status);
  // The text is taken from the status before the exception's value is released.
  std::string outcome = status.returnCode == tev::Success ? "ok" : status.returnCode;
  free_exception_value(status);
  return outcome;
}

}  // namespace fuzz
