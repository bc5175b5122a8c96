// Values of kinds.tdf as the C++ programs of the suite build, copy, compare and free them, with
// the storage the generated code expects: strings and records from malloc, optional scalars and
// sequence objects from new.
#pragma once

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "kinds.hh"
#include "shapes.hh"

namespace everytype {

inline char* text(const char* value) {
  const size_t size = std::strlen(value) + 1;
  return static_cast<char*>(std::memcpy(std::malloc(size), value, size));
}
inline char* text(const std::string& value) {
  return text(value.c_str());
}
inline char* copy_text(const char* value) {
  return value != nullptr ? text(value) : nullptr;
}
inline bool same_text(const char* a, const char* b) {
  return std::strcmp(a != nullptr ? a : "", b != nullptr ? b : "") == 0;
}

// A sequence object of scalars, and its elements.
template <class Seq, class E>
Seq* sequence(const std::vector<E>& items) {
  auto* s = new Seq;
  for (const E& item : items) s->Append(item);
  return s;
}
template <class Seq>
auto elements(Seq* s) {
  using E = std::remove_pointer_t<decltype(s->Array())>;
  std::vector<E> items;
  if (s == nullptr) return items;
  for (tev_Cardinal k = 0; k < s->Length(); ++k) items.push_back(s->Array()[k]);
  return items;
}
template <class Seq>
Seq* copy_sequence(Seq* s) {
  return s != nullptr ? sequence<Seq>(elements(s)) : nullptr;
}

// Cells, their chains and their sequences.
kinds_T_Cell cell(tev_Integer n, const char* label, kinds_T_Link next = nullptr,
                  kinds_T_Cells kids = nullptr);
kinds_T_Cell* on_heap(const kinds_T_Cell& value);
kinds_T_Cells cells(std::initializer_list<kinds_T_Cell> items);
kinds_T_Cell copy(const kinds_T_Cell& value);
kinds_T_Link copy(kinds_T_Link value);
kinds_T_Cells copy(kinds_T_Cells value);
bool same(const kinds_T_Cell& a, const kinds_T_Cell& b);
bool same(kinds_T_Link a, kinds_T_Link b);
bool same(kinds_T_Cells a, kinds_T_Cells b);

// Unions and records.
kinds_T_Choice num(tev_Integer n);
kinds_T_Choice choice_text(const char* t);
kinds_T_Choice choice_cells(kinds_T_Cells cs);
kinds_T_Choice copy(const kinds_T_Choice& value);
bool same(const kinds_T_Choice& a, const kinds_T_Choice& b);
kinds_T_Everything copy(const kinds_T_Everything& value);
bool same(const kinds_T_Everything& a, const kinds_T_Everything& b);
kinds_T_Odds copy(const kinds_T_Odds& value);
bool same(const kinds_T_Odds& a, const kinds_T_Odds& b);

// Grids, and sequences of them.
kinds_T_Grids grids(std::initializer_list<const kinds_T_Grid*> items);
bool same(const kinds_T_Grid& a, const kinds_T_Grid& b);
bool same(kinds_T_Grids a, kinds_T_Grids b);
kinds_T_Grids copy(kinds_T_Grids value);
kinds_T_MaybeGrid copy(kinds_T_MaybeGrid value);

// Objects are the same when their binding handles are.
bool same_object(tevObject* a, tevObject* b);

}  // namespace everytype
