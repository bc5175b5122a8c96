// Questions about types that every writer of the C++ generator asks.
#pragma once

#include <initializer_list>

#include "tevparser.h"

namespace cxxgen {

// Runs fn on each element of a model list, seen as a T.
template <class T, class Fn>
void each(ItemList* list, Fn&& fn) {
  for (ListCell* c = list != nullptr ? list->head : nullptr; c != nullptr; c = c->next)
    fn(static_cast<T*>(c->data));
}

inline bool is_one_of(TypeKind k, std::initializer_list<TypeKind> kinds) {
  for (TypeKind x : kinds)
    if (x == k) return true;
  return false;
}

// The kind at the end of the alias chain; void for no type.
inline TypeKind ur_kind(NamedType* t) {
  return t == nullptr ? kind_void : type_kind(ur_type(t));
}
inline TypeDescription* ur_description(NamedType* t) {
  return type_description(ur_type(t));
}

inline NamedType* element_type(NamedType* t) {
  TypeDescription* d = ur_description(t);
  return d->kind == kind_sequence ? d->sequence_type : d->array_type;
}

bool is_scalar_kind(TypeKind k);
bool is_by_reference_kind(NamedType* t);
bool is_record_or_union(NamedType* t);
bool is_array(NamedType* t);
bool is_cstring_sequence(NamedType* t);
// A sequence that is a generated class whose In value is the class pointer itself: any sequence
// whose element is neither shortcharacter nor byte.
bool is_class_sequence(NamedType* t);
// An array whose last dimension goes on the wire as one block (opaque bytes, a string vector,
// a wide-string vector) rather than element by element.
bool is_block_array(NamedType* t);
// Whether a value holds storage of its own. Strings are freed in place; every other such type
// has a Free member (has_free_member).
bool needs_free_cplusplus(NamedType* t);
bool has_free_member(NamedType* t);
bool has_marshalling_functions(NamedType* t);
bool is_cacheable(Procedure* m);
bool method_has_reply(Procedure* m);

unsigned long dimension_count(NamedType* array);
unsigned long dimension(NamedType* array, unsigned long index);
unsigned long sequence_limit(NamedType* t);

}  // namespace cxxgen
