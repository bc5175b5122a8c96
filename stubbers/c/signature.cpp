/*
 * Turns a method's parameter and result types into the compact string that the generated client
 * stub hands to the generic call. Each value becomes one letter, chosen from its kind after
 * aliases and from its passing mode. The string's order must match the order in which the stub
 * lists its arguments.
 */
#include "signature.h"

#include <cctype>

#include "items.h"
#include "kinds.h"
#include "predicates.h"
#include "report.h"

namespace cgen {

char signature_letter(NamedType* type, PassingMode mode) {
  const TypeKind kind = type_ur_kind(type);
  const bool out_or_return = mode == mode_out || mode == mode_return;
  char letter = 0;
  if (const stubs::Primitive* primitive = stubs::primitive_of(kind)) {
    letter = primitive->letter;
  } else {
    switch (kind) {
      case kind_void:
        letter = '*';
        break;
      case kind_object:
        letter = 'p';
        break;
      case kind_enumeration:
        letter = 'o';
        break;
      case kind_optional:
        letter = 'z';
        break;
      case kind_union:
      case kind_record:
        // Only a record or union that comes back and holds variable parts gets 'y'; the same type
        // sent as In gets 'z'.
        letter = out_or_return && has_variable_parts(type) ? 'y' : 'z';
        break;
      case kind_sequence:
        if (sequence_element_kind(type) == kind_shortcharacter) {
          letter = 'q';
        } else if (sequence_element_kind(type) == kind_character) {
          letter = 'r';
        } else {
          letter = out_or_return ? 'y' : 'z';
        }
        break;
      case kind_array:
        // A returned array is 'y' whatever it holds, while an Out array is 'y' only with variable
        // parts.
        letter = mode == mode_return || (mode == mode_out && has_variable_parts(type)) ? 'y' : 'z';
        break;
      default:
        fatal_report("Error: Bad parameter type %s.\n", c_type_name(type));
    }
  }
  // InOut is shown by upper case alone, so an InOut record gives 'Z'.
  return mode == mode_inout ? static_cast<char>(std::toupper(static_cast<unsigned char>(letter)))
                            : letter;
}

// An In C string, an InOut record and a C string result give "qZ:qZ": the InOut letter stands on
// both sides of the colon.
std::string build_argument_signature(Procedure* method) {
  std::string signature;
  for (Argument* a : stubs::Items<Argument>(method->arguments))
    if (a->direction == In || a->direction == InOut)
      signature += signature_letter(a->type, static_cast<PassingMode>(a->direction));
  signature += ':';
  if (method->return_type != nullptr && type_ur_kind(method->return_type) != kind_void)
    signature += signature_letter(method->return_type, mode_return);
  for (Argument* a : stubs::Items<Argument>(method->arguments))
    if (a->direction == Out || a->direction == InOut)
      signature += signature_letter(a->type, static_cast<PassingMode>(a->direction));
  return signature;
}

}  // namespace cgen
