/*
 * Orders an interface's types so that a definition can follow what it depends on, and answers
 * small questions about locality and arrays. The sorter walks depth first and appends a type after
 * visiting its parts. The output list and the set of types in progress together stop repeats and
 * endless recursion.
 */
#include "type_order.h"

#include <algorithm>
#include <cstdint>
#include <set>

#include "items.h"

namespace cgen {
namespace {

using stubs::Items;

class Sorter {
 public:
  explicit Sorter(Interface* interface) : interface_(interface) {}

  void visit(NamedType* t) {
    // Types of other interfaces are not listed, nor are their parts followed.
    if (t == nullptr || t->interface != interface_ || t->import_interface != nullptr) return;
    if (std::find(output_.begin(), output_.end(), t) != output_.end()) return;
    // Reaching a type still in progress means a cycle, and it is appended at once. If record A
    // holds optional B and B wraps A, the result is A, B.
    if (in_progress_.count(t) != 0) {
      output_.push_back(t);
      return;
    }
    in_progress_.insert(t);
    visit_parts(t);
    // The type may have been appended during the visit by a cycle, so it is looked up again.
    if (std::find(output_.begin(), output_.end(), t) == output_.end()) output_.push_back(t);
    in_progress_.erase(t);
  }

  std::vector<NamedType*> take() { return std::move(output_); }

 private:
  void visit_parts(NamedType* t) {
    // An alias depends only on the type it renames.
    if (t->supertype != nullptr) {
      visit(t->supertype);
      return;
    }
    TypeDescription* d = t->description;
    if (d == nullptr) return;
    switch (d->kind) {
      case kind_object:
        for (NamedType* super : Items<NamedType>(d->object->superclasses)) visit(super);
        for (Procedure* method : Items<Procedure>(d->object->methods)) {
          visit(method->return_type);
          for (Argument* argument : Items<Argument>(method->arguments)) visit(argument->type);
        }
        break;
      case kind_union:
        for (Argument* arm : Items<Argument>(d->arms)) visit(arm->type);
        break;
      case kind_record:
        for (Argument* field : Items<Argument>(d->fields)) visit(field->type);
        break;
      case kind_array:
        visit(d->array_type);
        break;
      case kind_optional:
        visit(d->optional_type);
        break;
      default:
        break;
    }
  }

  Interface* interface_;
  std::vector<NamedType*> output_;
  std::set<NamedType*> in_progress_;
};

}  // namespace

std::vector<NamedType*> sorted_types(Interface* interface) {
  Sorter sorter(interface);
  for (NamedType* t : Items<NamedType>(interface->types)) sorter.visit(t);
  return sorter.take();
}

bool is_local_type(NamedType* type, Interface* interface) {
  return type != nullptr && !type->builtin && type->import_interface == nullptr &&
         type->interface == interface;
}

std::vector<unsigned long> array_dimensions(NamedType* type) {
  std::vector<unsigned long> dimensions;
  TypeDescription* d = type_description(type);
  // Each cell's data pointer holds the dimension itself as an integer, not an address. A missing
  // description or list gives an empty vector.
  for (ListCell* cell = d != nullptr && d->dimensions != nullptr ? d->dimensions->head : nullptr;
       cell; cell = cell->next)
    dimensions.push_back(static_cast<unsigned long>(reinterpret_cast<intptr_t>(cell->data)));
  return dimensions;
}

NamedType* array_element(NamedType* type) {
  TypeDescription* d = type_description(type);
  return d != nullptr ? d->array_type : nullptr;
}

}  // namespace cgen
