// Reading the type model: alias chains, kinds, descriptions and the depth-first type walk.
#include "model.h"
#include "support.h"

namespace {

// A supertype chain that comes back to a type on it has no end; the walk stops with the type
// it started from, so that no reader of a malformed interface loops (the checks report it).
template <class Visit>
NamedType* walk_supertypes(NamedType* t, Visit stop_here) {
  // fast takes two links for each one of slow, so on a loop they meet. For A to B to A, slow goes
  // B, A while fast is at A both times, and the second step ends the walk with null. On a chain
  // that ends, fast becomes null first and stays so. t must not be null.
  NamedType* slow = t;
  NamedType* fast = t;
  for (;;) {
    if (stop_here(slow)) return slow;
    slow = slow->supertype;
    if (slow == nullptr) return nullptr;
    fast = fast != nullptr && fast->supertype != nullptr ? fast->supertype->supertype : nullptr;
    if (fast == slow) return nullptr;
  }
}

// The mark shows that a type is already being walked further up, which ends the recursion on types
// that contain themselves.
void recurse_into(NamedType* part, void (*fn)(NamedType*, void*), void* rock) {
  if (part != nullptr && !part->marked) type_recurse(part, fn, rock);
}

void recurse_into_each(ItemList* members, void (*fn)(NamedType*, void*), void* rock) {
  if (members == nullptr) return;
  // Record fields and union arms are both lists of Argument, which this unchecked cast relies on.
  for (ListCell* cell = members->head; cell != nullptr; cell = cell->next) {
    recurse_into(static_cast<Argument*>(cell->data)->type, fn, rock);
  }
}

}  // namespace

extern "C" {

TEVFRONT_API char* type_name(NamedType* t) {
  // One static buffer serves every null or nameless type, so callers must neither change nor free
  // the result.
  static char void_name[] = "void";
  return t == nullptr || t->name == nullptr ? void_name : t->name->base;
}

TEVFRONT_API NamedType* ur_type(NamedType* t) {
  if (t == nullptr) return nullptr;
  // On a looping chain the walk finds no end and t itself is the answer, so the result is null
  // only for a null t.
  NamedType* end = walk_supertypes(t, [](NamedType* x) { return x->supertype == nullptr; });
  return end == nullptr ? t : end;
}

TEVFRONT_API NamedType* under_type(NamedType* t) {
  // Goes a single step, or two when the next type is an imported reference that leads on to
  // another type.
  NamedType* next = t->supertype;
  if (next == nullptr) return t;
  if (next->import_interface != nullptr && next->supertype != nullptr) return next->supertype;
  return next;
}

TEVFRONT_API TypeDescription* type_description(NamedType* t) {
  if (t == nullptr) return nullptr;
  if (t->cached_description != nullptr) return t->cached_description;
  // Only t receives the cached description, not the types passed on the way. A failed search is
  // not cached, so a description added later is still found.
  NamedType* holder = walk_supertypes(t, [](NamedType* x) { return x->description != nullptr; });
  if (holder == nullptr) return nullptr;
  t->cached_description = holder->description;
  return holder->description;
}

TEVFRONT_API TypeKind type_kind(NamedType* t) {
  if (t == nullptr) return kind_void;
  // Tested before the description, since type_description would answer with that of the alias's
  // target.
  if (t->supertype != nullptr) return kind_alias;
  TypeDescription* description = type_description(t);
  return description == nullptr ? kind_invalid : description->kind;
}

TEVFRONT_API TypeKind type_basic_type(NamedType* t) {
  return type_kind(t);
}

TEVFRONT_API TypeKind type_ur_kind(NamedType* t) {
  return type_kind(ur_type(t));
}

TEVFRONT_API Interface* type_interface(NamedType* t) {
  if (t == nullptr) return nullptr;
  // Follows the references to the type's home interface; a looping chain falls back to t's own.
  NamedType* end = walk_supertypes(
      t, [](NamedType* x) { return x->import_interface == nullptr || x->supertype == nullptr; });
  return end == nullptr ? t->interface : end->interface;
}

TEVFRONT_API Class* class_object(NamedType* t) {
  NamedType* end = ur_type(t);
  if (type_kind(end) != kind_object) return nullptr;
  TypeDescription* description = type_description(end);
  return description == nullptr ? nullptr : description->object;
}

TEVFRONT_API void type_recurse(NamedType* t, void (*fn)(NamedType*, void*), void* rock) {
  // Calls fn on the parts before the type that holds them. The mark is removed at the end, so a
  // type reached by two separate paths is visited twice. Object types are visited but not entered.
  if (t == nullptr || t->marked) return;
  t->marked = 1;
  TypeDescription* description = type_description(t);
  switch (type_kind(t)) {
    case kind_alias:
      recurse_into(t->supertype, fn, rock);
      break;
    case kind_record:
      recurse_into_each(description->fields, fn, rock);
      break;
    case kind_union:
      recurse_into_each(description->arms, fn, rock);
      break;
    case kind_optional:
      recurse_into(description->optional_type, fn, rock);
      break;
    case kind_sequence:
      recurse_into(description->sequence_type, fn, rock);
      break;
    case kind_array:
      recurse_into(description->array_type, fn, rock);
      break;
    default:
      break;
  }
  fn(t, rock);
  t->marked = 0;
}

TEVFRONT_API char* interface_name(Interface* i) {
  return i == nullptr ? nullptr : name_base_name(i->name);
}

TEVFRONT_API char* exception_name(Exception* e) {
  return e == nullptr ? nullptr : name_base_name(e->name);
}

TEVFRONT_API char* argument_name(Argument* a) {
  return a == nullptr ? nullptr : name_base_name(a->name);
}

TEVFRONT_API char* procedure_name(Procedure* p) {
  // Unlike the three functions above, this one needs a non-null argument.
  return name_base_name(p->name);
}

TEVFRONT_API NamedType* exception_type(Exception* e) {
  // A reference resolves to an exception that is itself no reference, so the chain is short;
  // the bound only keeps a malformed model from looping.
  for (int steps = 0; e->import != nullptr && e->import != e && steps < 64; ++steps) e = e->import;
  return e->type;
}

TEVFRONT_API ItemList* tevparser_DefaultArm(void) {
  return tdf::default_arm_marker();
}

}  // extern "C"
