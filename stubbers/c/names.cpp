/*
 * Builds the C identifiers and C type texts that stand for parsed interface records. Each public
 * naming function wraps its work in cached, so a text is computed on first request and afterwards
 * read from the record's Name. Inside the computation a renames entry is tried first, then a
 * prefix and the base name are joined and passed through fix_c_identifier. Type texts append to
 * c_type_name the number of stars that indirection_depth reports, except for arrays, which have
 * their own slice forms.
 */
#include "names.h"

#include <algorithm>
#include <cstring>

#include "identifiers.h"
#include "kinds.h"
#include "output.h"
#include "predicates.h"
#include "renames.h"
#include "report.h"
#include "ttyview.h"

namespace cgen {
namespace {

using stubs::format;
using stubs::SynonymKind;

// Returns the name cached in name under key, computing and storing it on first use.
template <typename Compute>
const char* cached(Name* name, const char* key, Compute compute) {
  // Whatever is already stored under key wins, so later changes to renames or prefixes have no
  // effect on that name. Two computations sharing a key on one Name would both yield the result of
  // whichever ran first.
  if (name == nullptr) return "";
  if (const char* known = name_lang_name(name, key)) return known;
  const std::string computed = compute();
  name_set_lang_name(name, key, computed.c_str());
  // The stored entry is returned because computed is destroyed when this function ends.
  return name_lang_name(name, key);
}

// Turns a missing name or base into an empty string, so callers can hand the result to format or a
// lookup without a null check.
const char* base_of(Name* name) {
  const char* base = name != nullptr ? name_base_name(name) : nullptr;
  return base != nullptr ? base : "";
}

constexpr const char* c_reserved_words[] = {
    "auto",   "break",  "case",     "char",   "const",    "continue", "default",  "do",
    "double", "else",   "enum",     "extern", "float",    "for",      "goto",     "if",
    "int",    "long",   "register", "return", "short",    "signed",   "sizeof",   "static",
    "struct", "switch", "typedef",  "union",  "unsigned", "void",     "volatile", "while",
};

// The comparison is exact and case-sensitive: "int" matches, "Int" does not.
bool is_c_reserved(const std::string& word) {
  return std::any_of(std::begin(c_reserved_words), std::end(c_reserved_words),
                     [&](const char* reserved) { return word == reserved; });
}

// The interface name under which renames-file keys name a type.
const char* renames_interface_of(NamedType* type) {
  // An imported type is looked up under the interface it was imported from, even if interface is
  // also set.
  if (type->import_interface != nullptr) return type->import_interface;
  return type->interface != nullptr ? base_of(type->interface->name) : "";
}

const char* builtin_c_name(NamedType* type) {
  const stubs::Primitive* primitive = stubs::primitive_of(type_ur_kind(type));
  return primitive != nullptr ? primitive->c_name : "??";
}

}  // namespace

bool EmittedNames::was_emitted(const std::string& name) const {
  return std::find(names_.begin(), names_.end(), name) != names_.end();
}

const char* c_interface_name(Interface* interface) {
  return cached(interface->name, "C", [&] {
    const char* base = base_of(interface->name);
    if (const char* renamed = lookup_synonym(SynonymKind::interface, base, nullptr, nullptr))
      return std::string(renamed);
    return stubs::fix_c_identifier(base);
  });
}

const char* c_type_name(NamedType* type) {
  if (type == nullptr) return "void";
  return cached(type->name, "C", [&] {
    const char* base = base_of(type->name);
    // Renames keys use the base names, never the C names, and a renamed result is returned as
    // written, without fix_c_identifier.
    if (const char* renamed =
            lookup_synonym(SynonymKind::type, renames_interface_of(type), base, nullptr))
      return std::string(renamed);
    std::string name;
    if (type->import_interface != nullptr) {
      // With import_interface "ext" and base "T", an "import" entry of "U" gives ext_U; without
      // that entry the result is ext_T.
      const char* imported = name_lang_name(type->name, "import");
      name = format("%s_%s", type->import_interface, imported != nullptr ? imported : base);
    } else if (type->builtin) {
      name = builtin_c_name(type);
    } else {
      // The prefix is the C name of the interface, so renaming interface Foo to Bar turns its type
      // T into Bar_T, while T itself is still looked up under Foo.
      name = format("%s_%s", c_interface_name(type->interface), base);
    }
    return stubs::fix_c_identifier(name.c_str());
  });
}

const char* c_method_name(Procedure* method) {
  return cached(method->name, "C", [&] {
    const char* base = base_of(method->name);
    NamedType* object = method->object;
    const char* type_base = object != nullptr ? base_of(object->name) : "";
    if (const char* renamed =
            lookup_synonym(SynonymKind::method,
                           object != nullptr ? renames_interface_of(object) : "", type_base, base))
      return std::string(renamed);
    return stubs::fix_c_identifier(format("%s_%s", c_type_name(object), base).c_str());
  });
}

const char* c_exception_name(Exception* exception) {
  // Follows the import links to the defining exception, so every importer gets the same C name. An
  // exception that lists itself as its import ends the walk; without that test the loop would not
  // finish.
  while (exception->import != nullptr && exception->import != exception)
    exception = exception->import;
  return cached(exception->name, "C", [&] {
    const char* base = base_of(exception->name);
    Interface* home = exception->interface;
    const char* home_base = home != nullptr ? base_of(home->name) : "";
    if (const char* renamed = lookup_synonym(SynonymKind::exception, home_base, base, nullptr))
      return std::string(renamed);
    return stubs::fix_c_identifier(
        format("%s_%s", home != nullptr ? c_interface_name(home) : "", base).c_str());
  });
}

const char* c_constant_name(Constant* constant) {
  return cached(constant->name, "C", [&] {
    const char* base = base_of(constant->name);
    Interface* home = constant->interface;
    if (const char* renamed =
            lookup_synonym(SynonymKind::constant, base_of(home->name), base, nullptr))
      return std::string(renamed);
    return stubs::fix_c_identifier(format("%s_%s", c_interface_name(home), base).c_str());
  });
}

const char* c_argument_name(Argument* argument) {
  return cached(argument->name, "C", [&] {
    const char* base = base_of(argument->name);
    std::string fixed = stubs::fix_c_identifier(base);
    // The test uses the fixed spelling because that is what reaches the C code. An argument named
    // int becomes _int, and caching means the warning is printed once for that Name.
    if (!is_c_reserved(fixed)) return fixed;
    error_report(
        "Warning: argument \"%s\" will be called \"_%s\" in the C stubs, as the token \"%s\" "
        "conflicts with a C reserved word.\n",
        base, fixed.c_str(), fixed.c_str());
    return "_" + fixed;
  });
}

const char* c_simple_name(Name* name) {
  // Stored under its own key, since the same Name may also hold a "C" entry with an underscore or
  // prefix; this form has neither.
  return cached(name, "simple", [&] { return stubs::fix_c_identifier(base_of(name)); });
}

int indirection_depth(NamedType* type, PassingMode mode, bool temporary, int array_level) {
  // A temporary has one level less than the parameter, never below zero: a variable record in
  // mode_out goes from 2 to 1, a fixed one from 1 to 0. Return values keep their full depth.
  if (temporary && mode != mode_return)
    return indirection_depth(type, mode, false, array_level) > 1 ? 1 : 0;
  const TypeKind kind = type_ur_kind(type);
  if (mode == mode_exn) return 1;
  if (mode == mode_val) return 0;
  if (mode == mode_inpret) {
    if (kind == kind_array) return array_level;
    return is_string_sequence(type) ? 0 : 1;
  }
  const bool variable = has_variable_parts(type);
  // The range test depends on the declaration order of TypeKind; a kind inserted between kind_byte
  // and kind_object would be treated as a simple value here. Strings are caught here too, so the
  // kind_sequence case below sees only other sequences.
  if ((kind >= kind_byte && kind <= kind_object) || kind == kind_optional ||
      kind == kind_enumeration || (kind == kind_sequence && is_string_sequence(type))) {
    return mode == mode_in || mode == mode_return ? 0 : 1;
  }
  switch (kind) {
    case kind_sequence:
      return mode == mode_out ? 2 : 1;
    case kind_record:
    case kind_union:
      // For mode_out, the extra level for a variable record lets the callee hand back a pointer to
      // a record, while a fixed record is filled in place.
      if (mode == mode_out) return variable ? 2 : 1;
      if (mode == mode_return) return variable ? 1 : 0;
      return 1;
    case kind_array:
      if (mode == mode_out) return variable ? array_level + 1 : 0;
      if (mode == mode_return) return array_level;
      return 0;
    default:
      // An unexpected kind is only reported; generation goes on with a type text that has no star.
      ttyview_message(stderr, "names:Indirectness applied to unexpected kind, %d\n", kind);
      return 0;
  }
}

const char* c_parameter_type(NamedType* type, PassingMode mode, bool temporary) {
  if (type == nullptr) return "void";
  // Both tables are indexed by the numeric value of PassingMode, so a new mode needs an entry at
  // the same position in each.
  static constexpr const char* plain_keys[] = {"Cparm-In",  "Cparm-Out", "Cparm-InOut", "Creturn",
                                               "Cparm-Exn", "Cval",      "CinpRet"};
  static constexpr const char* temporary_keys[] = {
      "Ctemp-In", "Ctemp-Out", "Ctemp-InOut", "Ctemp-return", "Ctemp-Exn", "Cval", "CinpRet"};
  // Must come before the table lookup, which would otherwise read outside the arrays.
  if (mode < mode_in || mode > mode_inpret) {
    ttyview_message(stderr, "c_parameter_type: given bogus passing_mode!\n");
    return cached(type->name, "Crole-Bogon", [&] { return std::string(c_type_name(type)); });
  }
  const char* key = (temporary ? temporary_keys : plain_keys)[mode];
  return cached(type->name, key, [&] {
    const char* name = c_type_name(type);
    // Arrays are settled here and never reach indirection_depth from this function, which is why
    // the call below can pass an array_level of 0.
    if (type_ur_kind(type) == kind_array) {
      TypeDescription* array = type_description(type);
      const bool variable = has_variable_parts(array->array_type);
      switch (mode) {
        case mode_out:
          // For an array named M_A with variable elements, mode_out gives "M_A_slice **" as a
          // parameter and "M_A_slice *" as a temporary. With fixed elements both are plain "M_A",
          // since C already passes an array parameter as a pointer.
          if (temporary && variable) return format("%s_slice *", name);
          return format(variable ? "%s_slice **" : "%s", name);
        case mode_return:
        case mode_inpret:
          return format("%s_slice *", name);
        case mode_exn:
          return format("%s*", name);
        default:
          return std::string(name);
      }
    }
    const int depth = indirection_depth(type, mode, temporary, 0);
    return std::string(name) + (depth >= 1 ? "*" : "") + (depth >= 2 ? "*" : "");
  });
}

// Must stay in step with the slice forms chosen by c_parameter_type for these two modes. A fixed
// array is a slice when returned but not in mode_out.
bool array_is_slice(NamedType* type, PassingMode mode) {
  return type_ur_kind(type) == kind_array &&
         (mode == mode_return || (mode == mode_out && has_variable_parts(type)));
}

}  // namespace cgen
