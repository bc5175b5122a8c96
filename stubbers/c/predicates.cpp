/*
 * Answers yes-or-no questions about types and methods that decide how C code for them is shaped.
 * Nearly all of them switch on the kind from type_ur_kind, and the string tests build on
 * sequence_element. They keep no state, so they can be called in any order.
 */
#include "predicates.h"

namespace cgen {

NamedType* sequence_element(NamedType* type) {
  if (type_ur_kind(type) != kind_sequence) return nullptr;
  TypeDescription* description = type_description(type);
  return description != nullptr ? description->sequence_type : nullptr;
}

// Yields kind_invalid for anything that is not a sequence, which lets the string tests below
// accept any type and simply answer false.
TypeKind sequence_element_kind(NamedType* type) {
  NamedType* element = sequence_element(type);
  return element != nullptr ? type_ur_kind(element) : kind_invalid;
}

bool is_cstring_sequence(NamedType* type) {
  return sequence_element_kind(type) == kind_shortcharacter;
}

bool is_string_sequence(NamedType* type) {
  const TypeKind element = sequence_element_kind(type);
  return element == kind_shortcharacter || element == kind_character;
}

bool is_plain_sequence(NamedType* type) {
  return type_ur_kind(type) == kind_sequence && !is_string_sequence(type);
}

bool is_object_or_string(NamedType* type) {
  return type_ur_kind(type) == kind_object || is_string_sequence(type);
}

// Strings and arrays are not compound here, although a string is a sequence.
bool is_compound(NamedType* type) {
  const TypeKind kind = type_ur_kind(type);
  return kind == kind_record || kind == kind_union || is_plain_sequence(type);
}

namespace {

bool has_variable_parts(NamedType* type, int depth) {
  // A record cannot hold itself except through a sequence, which ends the walk; the bound only
  // keeps a malformed model from looping.
  if (type == nullptr || depth > 64) return false;
  TypeDescription* description = type_description(type);
  switch (type_ur_kind(type)) {
    // Strings end here as well, so a record with one string field is variable, and so is an array
    // of strings.
    case kind_sequence:
      return true;
    case kind_array:
      return has_variable_parts(description->array_type, depth + 1);
    case kind_record:
    case kind_union: {
      ItemList* parts = type_ur_kind(type) == kind_record ? description->fields : description->arms;
      // One variable part is enough to stop. A part without a type recurses with null and counts
      // as fixed.
      for (ListCell* cell = parts != nullptr ? parts->head : nullptr; cell; cell = cell->next)
        if (has_variable_parts(static_cast<Argument*>(cell->data)->type, depth + 1)) return true;
      return false;
    }
    // Objects and optionals count as fixed, whatever they refer to.
    default:
      return false;
  }
}

}  // namespace

bool has_variable_parts(NamedType* type) {
  return has_variable_parts(type, 0);
}

// Goes by kind alone: a record of plain integers needs one too. Imported types are excluded, and
// so is a null type.
bool needs_free_function(NamedType* type) {
  if (type == nullptr || type->import_interface != nullptr) return false;
  switch (type_ur_kind(type)) {
    case kind_object:
    case kind_optional:
    case kind_union:
    case kind_sequence:
    case kind_record:
    case kind_array:
      return true;
    default:
      return false;
  }
}

bool needs_alloc_function(NamedType* type) {
  return needs_free_function(type) && type_ur_kind(type) != kind_object;
}

// Gives the interface of the type that ur_type ends at, which can differ from the one declaring
// type itself.
Interface* type_home_interface(NamedType* type) {
  NamedType* end = ur_type(type);
  return end != nullptr ? end->interface : nullptr;
}

// Requires a functional method without arguments whose result is a scalar, enumeration or object;
// strings, records and other constructed results are refused.
bool is_cacheable(Procedure* method) {
  if (!method->functional || list_size(method->arguments) != 0) return false;
  switch (type_ur_kind(method->return_type)) {
    case kind_byte:
    case kind_character:
    case kind_shortcharacter:
    case kind_shortinteger:
    case kind_integer:
    case kind_shortcardinal:
    case kind_cardinal:
    case kind_real:
    case kind_shortreal:
    case kind_object:
    case kind_enumeration:
      return true;
    default:
      return false;
  }
}

}  // namespace cgen
