/*
 * Builds, deep-copies and compares test values, with overloads of copy and same that call each
 * other down the nested types. Copies give texts, chains and sequences storage of their own, while
 * object references stay shared with the source. The builders duplicate text but take chain and
 * sequence pointers over as they are, so such a pointer belongs to the new value afterwards. Most
 * comparisons look at contents, so a null sequence equals an empty one unless presence is checked
 * separately.
 */
#include "values_cxx.hh"

namespace everytype {

kinds_T_Cell cell(tev_Integer n, const char* label, kinds_T_Link next, kinds_T_Cells kids) {
  kinds_T_Cell c{};
  c.tevint = n;
  c.label = text(label);
  c.next = next;
  // A cell built here always has a sequence object, if only an empty one; copy below keeps a null
  // as null.
  c.kids = kids != nullptr ? kids : new _kinds_T_Cells_sequence;
  return c;
}

// Shallow: the heap cell shares label, next and kids with value, so only one of the two may free
// them.
kinds_T_Cell* on_heap(const kinds_T_Cell& value) {
  auto* c = static_cast<kinds_T_Cell*>(std::malloc(sizeof(kinds_T_Cell)));
  *c = value;
  return c;
}

// The sequence takes the cells' contents.
kinds_T_Cells cells(std::initializer_list<kinds_T_Cell> items) {
  auto* s = new _kinds_T_Cells_sequence;
  for (kinds_T_Cell c : items) s->Append(&c);
  return s;
}

kinds_T_Cell copy(const kinds_T_Cell& value) {
  kinds_T_Cell c{};
  c.tevint = value.tevint;
  c.label = copy_text(value.label);
  c.next = copy(value.next);
  c.kids = copy(value.kids);
  return c;
}

// Recurses once for each link through the cell overload, so a chain must end in null and not loop.
kinds_T_Link copy(kinds_T_Link value) {
  return value != nullptr ? on_heap(copy(*value)) : nullptr;
}

kinds_T_Cells copy(kinds_T_Cells value) {
  if (value == nullptr) return nullptr;
  auto* s = new _kinds_T_Cells_sequence;
  for (tev_Cardinal k = 0; k < value->Length(); ++k) {
    kinds_T_Cell c = copy(value->Array()[k]);
    // The sequence now holds c's label, next and kids, so they must not be freed here.
    s->Append(&c);
  }
  return s;
}

bool same(const kinds_T_Cell& a, const kinds_T_Cell& b) {
  return a.tevint == b.tevint && same_text(a.label, b.label) && same(a.next, b.next) &&
         same(a.kids, b.kids);
}

bool same(kinds_T_Link a, kinds_T_Link b) {
  // Reached with two nulls at the end of equal chains, giving true; chains of different length
  // meet one null and give false.
  if (a == nullptr || b == nullptr) return a == b;
  return same(*a, *b);
}

bool same(kinds_T_Cells a, kinds_T_Cells b) {
  const tev_Cardinal na = a != nullptr ? a->Length() : 0, nb = b != nullptr ? b->Length() : 0;
  if (na != nb) return false;
  for (tev_Cardinal k = 0; k < na; ++k)
    if (!same(a->Array()[k], b->Array()[k])) return false;
  return true;
}

kinds_T_Choice num(tev_Integer n) {
  kinds_T_Choice c{};
  // The discriminator must match the member set, since copy and same pick the member by it.
  c.discriminator = kinds_T_Colour_red;
  c.value.num = n;
  return c;
}

kinds_T_Choice choice_text(const char* t) {
  kinds_T_Choice c{};
  c.discriminator = kinds_T_Colour_green;
  c.value.text = text(t);
  return c;
}

kinds_T_Choice choice_cells(kinds_T_Cells cs) {
  kinds_T_Choice c{};
  c.discriminator = kinds_T_Colour_blue;
  c.value.cells = cs;
  return c;
}

kinds_T_Choice copy(const kinds_T_Choice& value) {
  // Brings the discriminator and num across; for the other arms it leaves a shared pointer, which
  // the branches below replace with a copy.
  kinds_T_Choice c = value;
  if (value.discriminator == kinds_T_Colour_green)
    c.value.text = copy_text(value.value.text);
  else if (value.discriminator != kinds_T_Colour_red)
    c.value.cells = copy(value.value.cells);
  return c;
}

bool same(const kinds_T_Choice& a, const kinds_T_Choice& b) {
  if (a.discriminator != b.discriminator) return false;
  if (a.discriminator == kinds_T_Colour_red) return a.value.num == b.value.num;
  if (a.discriminator == kinds_T_Colour_green) return same_text(a.value.text, b.value.text);
  return same(a.value.cells, b.value.cells);
}

kinds_T_Everything copy(const kinds_T_Everything& value) {
  // Scalars and inline arrays are done after this assignment. Every pointer field needs its own
  // line below, or both records would own the same storage.
  kinds_T_Everything e = value;
  e.w = copy_sequence(value.w);
  e.s = copy_text(value.s);
  e.bytes = copy_sequence(value.bytes);
  for (int k = 0; k < 3; ++k) e.names[k] = copy_text(value.names[k]);
  e.choice = copy(value.choice);
  return e;
}

bool same(const kinds_T_Everything& a, const kinds_T_Everything& b) {
  bool names = true;
  for (int k = 0; k < 3; ++k) names = names && same_text(a.names[k], b.names[k]);
  return a.b == b.b && a.z == b.z && a.k == b.k && a.j == b.j && a.a == b.a && a.i == b.i &&
         a.l == b.l && a.d == b.d && a.e == b.e && a.f == b.f && a.h == b.h && a.g == b.g &&
         a.c == b.c && elements(a.w) == elements(b.w) && same_text(a.s, b.s) &&
         elements(a.bytes) == elements(b.bytes) && same(a.grid, b.grid) &&
         std::memcmp(a.tag, b.tag, sizeof a.tag) == 0 && names && a.where.x == b.where.x &&
         a.where.y == b.where.y && same(a.choice, b.choice);
}

kinds_T_Odds copy(const kinds_T_Odds& value) {
  kinds_T_Odds o{};
  o.g = copy(value.g);
  for (int k = 0; k < 2; ++k)
    o.m[k] = value.m[k] != nullptr ? new tev_Integer(*value.m[k]) : nullptr;
  o.mg = copy(value.mg);
  o.mn = copy_sequence(value.mn);
  o.mt = copy_text(value.mt);
  o.bs = copy_sequence(value.bs);
  // Copies the pointer alone, so both records refer to one object.
  o.o = value.o;
  return o;
}

bool same(const kinds_T_Odds& a, const kinds_T_Odds& b) {
  for (int k = 0; k < 2; ++k) {
    if ((a.m[k] == nullptr) != (b.m[k] == nullptr)) return false;
    if (a.m[k] != nullptr && *a.m[k] != *b.m[k]) return false;
  }
  if ((a.mg == nullptr) != (b.mg == nullptr) || (a.mg != nullptr && !same(*a.mg, *b.mg)))
    return false;
  if ((a.mn == nullptr) != (b.mn == nullptr) || elements(a.mn) != elements(b.mn)) return false;
  // Presence counts here: a null mt differs from "", though same_text alone would call them equal.
  if ((a.mt == nullptr) != (b.mt == nullptr) || !same_text(a.mt, b.mt)) return false;
  // Compared by same_object, as == on the vectors would compare addresses.
  const auto abs = elements(a.bs), bbs = elements(b.bs);
  if (abs.size() != bbs.size()) return false;
  for (size_t k = 0; k < abs.size(); ++k)
    if (!same_object(abs[k], bbs[k])) return false;
  return same(a.g, b.g) && same_object(a.o, b.o);
}

kinds_T_Grids grids(std::initializer_list<const kinds_T_Grid*> items) {
  auto* s = new _kinds_T_Grids_sequence;
  for (const kinds_T_Grid* g : items) {
    kinds_T_Grid item;
    // A grid is an array, which cannot be assigned, so its bytes are copied.
    std::memcpy(item, *g, sizeof item);
    s->Append(item);
  }
  return s;
}

bool same(const kinds_T_Grid& a, const kinds_T_Grid& b) {
  return std::memcmp(a, b, sizeof(kinds_T_Grid)) == 0;
}

bool same(kinds_T_Grids a, kinds_T_Grids b) {
  const tev_Cardinal na = a != nullptr ? a->Length() : 0, nb = b != nullptr ? b->Length() : 0;
  if (na != nb) return false;
  for (tev_Cardinal k = 0; k < na; ++k)
    if (!same(a->Array()[k], b->Array()[k])) return false;
  return true;
}

kinds_T_Grids copy(kinds_T_Grids value) {
  if (value == nullptr) return nullptr;
  auto* s = new _kinds_T_Grids_sequence;
  for (tev_Cardinal k = 0; k < value->Length(); ++k) s->Append(value->Array()[k]);
  return s;
}

kinds_T_MaybeGrid copy(kinds_T_MaybeGrid value) {
  if (value == nullptr) return nullptr;
  auto* g = static_cast<kinds_T_MaybeGrid>(std::malloc(sizeof(kinds_T_Grid)));
  std::memcpy(g, value, sizeof(kinds_T_Grid));
  return g;
}

bool same_object(tevObject* a, tevObject* b) {
  if (a == nullptr || b == nullptr) return a == b;
  const char* ha = a->TEVStringBindingHandle();
  const char* hb = b->TEVStringBindingHandle();
  // An object without a handle matches nothing, not even itself.
  return ha != nullptr && hb != nullptr && std::strcmp(ha, hb) == 0;
}

}  // namespace everytype
