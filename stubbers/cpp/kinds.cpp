#include "kinds.h"

#include <cstdint>

namespace cxxgen {

bool is_scalar_kind(TypeKind k) {
  return k >= kind_byte && k <= kind_longreal;
}

bool is_by_reference_kind(NamedType* t) {
  return t != nullptr && is_one_of(ur_kind(t), {kind_object, kind_pipe, kind_union, kind_sequence,
                                                kind_record, kind_array});
}

bool is_record_or_union(NamedType* t) {
  return is_one_of(ur_kind(t), {kind_record, kind_union});
}

bool is_array(NamedType* t) {
  return ur_kind(t) == kind_array;
}

bool is_cstring_sequence(NamedType* t) {
  return ur_kind(t) == kind_sequence && ur_kind(element_type(t)) == kind_shortcharacter;
}

bool is_class_sequence(NamedType* t) {
  return ur_kind(t) == kind_sequence &&
         !is_one_of(ur_kind(element_type(t)), {kind_shortcharacter, kind_byte});
}

bool is_block_array(NamedType* t) {
  return is_array(t) &&
         is_one_of(ur_kind(element_type(t)), {kind_byte, kind_shortcharacter, kind_character});
}

bool needs_free_cplusplus(NamedType* t) {
  switch (ur_kind(t)) {
    case kind_optional:
    case kind_sequence:
      return true;
    case kind_record: {
      bool any = false;
      for (ListCell* c = ur_description(t)->fields->head; c != nullptr && !any; c = c->next)
        any = needs_free_cplusplus(static_cast<Argument*>(c->data)->type);
      return any;
    }
    case kind_union: {
      bool any = false;
      for (ListCell* c = ur_description(t)->arms->head; c != nullptr && !any; c = c->next)
        any = needs_free_cplusplus(static_cast<Argument*>(c->data)->type);
      return any;
    }
    case kind_array:
      return needs_free_cplusplus(element_type(t));
    default:
      return false;
  }
}

bool has_free_member(NamedType* t) {
  return t->import_interface == nullptr && needs_free_cplusplus(t) && !is_cstring_sequence(t);
}

bool has_marshalling_functions(NamedType* t) {
  if (t->import_interface != nullptr) return false;
  if (is_record_or_union(t)) return true;
  if (is_array(t))
    return dimension_count(t) > 1 ||
           !is_one_of(ur_kind(element_type(t)), {kind_byte, kind_shortcharacter});
  return ur_kind(t) == kind_sequence && ur_kind(element_type(t)) != kind_shortcharacter;
}

bool is_cacheable(Procedure* m) {
  return m->functional && list_size(m->arguments) == 0 && m->return_type != nullptr &&
         is_one_of(type_kind(m->return_type),
                   {kind_byte, kind_character, kind_shortcharacter, kind_shortinteger, kind_integer,
                    kind_shortcardinal, kind_cardinal, kind_real, kind_shortreal, kind_object,
                    kind_enumeration});
}

bool method_has_reply(Procedure* m) {
  return !(m->asynchronous && ur_kind(m->return_type) == kind_void &&
           list_size(m->exceptions) == 0);
}

unsigned long dimension_count(NamedType* array) {
  return static_cast<unsigned long>(list_size(ur_description(array)->dimensions));
}

unsigned long dimension(NamedType* array, unsigned long index) {
  void* d = list_ref(ur_description(array)->dimensions, static_cast<int32_t>(index));
  return static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(d));
}

unsigned long sequence_limit(NamedType* t) {
  return ur_description(t)->limit;
}

}  // namespace cxxgen
