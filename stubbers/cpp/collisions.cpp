/*
 * Walks an interface's own types, then its constants and exceptions, and records each C++
 * identifier they will produce in the scope where it will live. Types, enumerators, constants and
 * exceptions share one global scope, while a union, a record, a class and a method's argument list
 * each get a fresh one. The first identifier claimed twice ends the run through fatal, so one run
 * reports one clash.
 */
#include "collisions.h"

#include <map>
#include <string>
#include <vector>

#include "emit.h"
#include "kinds.h"
#include "names.h"

namespace cxxgen {
namespace {

// The identifiers of one scope and what each one names.
class Scope {
 public:
  void claim(const std::string& identifier, const std::string& what) {
    // emplace leaves an existing entry alone, so on a clash the iterator still points at the first
    // claimant and the message can name both.
    auto [at, fresh] = owners_.emplace(identifier, what);
    if (!fresh)
      fatal("%s and %s are both called %s in the C++ code; rename one of them.\n",
            at->second.c_str(), what.c_str(), identifier.c_str());
  }

 private:
  std::map<std::string, std::string> owners_;
};

// Builds the description used in messages: "field", "x", "record", "Point" gives "field x of
// record Point". When of is given, owner must be non-null too.
std::string named(const char* what, const char* name, const char* of = nullptr,
                  const char* owner = nullptr) {
  std::string text = std::string(what) + " " + name;
  if (of != nullptr) text.append(" of ").append(of).append(" ").append(owner);
  return text;
}

}  // namespace

void refuse_colliding_names(Interface* interface) {
  Scope global;
  // The list holds the newest type first; messages name the earlier declaration first.
  std::vector<NamedType*> types;
  each<NamedType>(interface->types, [&](NamedType* t) {
    if (!t->builtin && t->import_interface == nullptr && t->interface == interface)
      types.insert(types.begin(), t);
  });
  for (NamedType* type : types) {
    const char* name = type_name(type);
    global.claim(cplusplus_type_name(type), named("type", name));
    // An alias claims its own name and nothing more, since its elements, arms or methods were
    // claimed under the type that declares them.
    if (type->supertype != nullptr || type->description == nullptr) continue;
    TypeDescription* d = type->description;
    switch (d->kind) {
      case kind_enumeration:
        // Enumerators are not scoped by their enumeration in C++, so they compete with types:
        // element red of Color becomes Color_red and clashes with a type of that name.
        each<EnumField>(d->values, [&](EnumField* v) {
          global.claim(enumerator_name(type, v->name),
                       named("element", v->name, "enumeration", name));
        });
        break;
      case kind_union: {
        Scope arms;
        each<Argument>(d->arms, [&](Argument* arm) {
          const char* base =
              name_base_name(arm->name) != nullptr ? argument_name(arm) : type_name(arm->type);
          arms.claim(arm_name(arm), named("arm", base, "union", name));
        });
        break;
      }
      case kind_record: {
        Scope fields;
        each<Argument>(d->fields, [&](Argument* f) {
          fields.claim(cplusplus_argument_name(f),
                       named("field", argument_name(f), "record", name));
        });
        break;
      }
      case kind_object: {
        Scope methods;
        each<Procedure>(d->object->methods, [&](Procedure* m) {
          methods.claim(cplusplus_method_name(m),
                        named("method", procedure_name(m), "object type", name));
          Scope arguments;
          each<Argument>(m->arguments, [&](Argument* a) {
            arguments.claim(cplusplus_argument_name(a),
                            named("argument", argument_name(a), "method", procedure_name(m)));
          });
        });
        break;
      }
      default:
        break;
    }
  }
  each<Constant>(interface->constants, [&](Constant* c) {
    if (c->interface == interface)
      global.claim(cplusplus_constant_name(c), named("constant", name_base_name(c->name)));
  });
  each<Exception>(interface->exceptions, [&](Exception* e) {
    if (e->import_interface == nullptr && e->import == nullptr)
      global.claim(cplusplus_exception_name(e), named("exception", exception_name(e)));
  });
}

}  // namespace cxxgen
