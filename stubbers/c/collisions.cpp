#include "collisions.h"

#include <map>
#include <string>
#include <vector>

#include "identifiers.h"
#include "items.h"
#include "names.h"
#include "output.h"
#include "report.h"
#include "type_order.h"

namespace cgen {

void refuse_colliding_names(Interface* interface) {
  using stubs::format;
  using stubs::Items;
  std::map<std::string, std::string> owners;
  auto claim = [&](const std::string& identifier, const std::string& what) {
    auto [at, fresh] = owners.emplace(identifier, what);
    if (!fresh)
      fatal_report("%s and %s are both called %s in the C code; rename one of them.\n",
                   at->second.c_str(), what.c_str(), identifier.c_str());
  };
  const char* i = c_interface_name(interface);
  // The list holds the newest type first; the message names the earlier declaration first.
  std::vector<NamedType*> types;
  for (NamedType* type : Items<NamedType>(interface->types)) types.insert(types.begin(), type);
  for (NamedType* type : types) {
    if (!is_local_type(type, interface)) continue;
    claim(c_type_name(type), format("type %s", type_name(type)));
    if (type_kind(type) == kind_enumeration)
      for (EnumField* field : Items<EnumField>(type_description(type)->values))
        claim(format("%s_%s", i, stubs::fix_c_identifier(field->name).c_str()),
              format("element %s of enumeration %s", field->name, type_name(type)));
    if (type_kind(type) == kind_union) {
      // Members of one union: an unnamed arm is called after its type.
      std::map<std::string, std::string> arms;
      for (Argument* arm : Items<Argument>(type_description(type)->arms)) {
        const bool named = arm->name != nullptr && name_base_name(arm->name) != nullptr;
        const std::string member =
            named ? c_argument_name(arm) : stubs::fix_c_identifier(type_name(arm->type));
        const std::string what =
            format("arm %s of union %s", named ? argument_name(arm) : type_name(arm->type),
                   type_name(type));
        auto [at, fresh] = arms.emplace(member, what);
        if (!fresh)
          fatal_report("%s and %s are both called %s in the C code; rename one of them.\n",
                       at->second.c_str(), what.c_str(), member.c_str());
      }
    }
    if (type_kind(type) == kind_object)
      for (Procedure* m : Items<Procedure>(class_object(type)->methods))
        claim(format("%s_%s", c_type_name(type), c_simple_name(m->name)),
              format("method %s of %s", procedure_name(m), type_name(type)));
  }
  for (Constant* constant : Items<Constant>(interface->constants))
    claim(c_constant_name(constant), format("constant %s", name_base_name(constant->name)));
}

}  // namespace cgen
