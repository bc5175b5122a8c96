// The C header of an interface: constants, object types, type definitions in dependency order,
// exceptions, method functions and the declarations of the marshalling functions.
#include <cstring>
#include <functional>
#include <set>

#include "files.h"
#include "identifiers.h"
#include "items.h"
#include "names.h"
#include "predicates.h"
#include "report.h"
#include "type_order.h"

namespace cgen {
namespace {

using stubs::Items;

constexpr const char* rule =
    "/*======================================================================*/\n";

// The title brings its own newline, so the one added here leaves a blank line below it.
void section(stubs::Output& out, const char* title) {
  out.put("%s%s\n", rule, title);
}

std::string fixed(const char* name) {
  return stubs::fix_c_identifier(name);
}

// The default arm is recognised by identity with the parser's marker list, not by looking at the
// contents of values.
bool is_default_arm(Argument* arm) {
  return arm->values == tevparser_DefaultArm();
}

// The name of a union arm in C: its argument name, or for an unnamed arm its type's base name.
std::string arm_member_name(Argument* arm) {
  if (arm->name != nullptr && name_base_name(arm->name) != nullptr) return c_argument_name(arm);
  return fixed(type_name(arm->type));
}

// Writes one static const definition. The kind of the declared type and the kind of the value are
// checked together, and a pair that no branch accepts is reported without a definition being
// written.
void write_constant(Context& context, Constant* constant) {
  stubs::Output& out = context.out;
  const char* k_name = c_constant_name(constant);
  ConstantValue* v = constant->value;
  const TypeKind k = type_ur_kind(constant->type);
  // The value is kept as a magnitude with a separate sign, so sign -1 and value 5 are printed as
  // -5.
  const char* sign = v != nullptr && v->kind == kind_integer && v->sign < 0 ? "-" : "";
  if (v == nullptr) {
    error_report("Invalid constant, %s, encountered.\n", name_base_name(constant->name));
    return;
  }
  const unsigned long magnitude = v->kind == kind_integer ? v->value : 0;
  // Constants come before the typedefs, so they are declared with built-in C types only.
  const char* builtin = c_type_name(ur_type(constant->type));
  if ((k == kind_cardinal || k == kind_shortcardinal || k == kind_byte) &&
      v->kind == kind_integer) {
    // Unsigned kinds are printed in hexadecimal: 26 becomes 0x1a.
    const char* ctype = k == kind_cardinal        ? "unsigned long"
                        : k == kind_shortcardinal ? "unsigned short"
                                                  : "unsigned char";
    out.put("static const %s %s = 0x%lx;\n", ctype, k_name, magnitude);
  } else if ((k == kind_integer || k == kind_shortinteger) && v->kind == kind_integer) {
    out.put("static const %s %s = %s%lu;\n", k == kind_integer ? "long int" : "short int", k_name,
            sign, magnitude);
  } else if ((k == kind_real || k == kind_shortreal) && v->kind == kind_real) {
    // The number is put together from its text parts: digits 3, fraction 14 and exponent 2 give
    // 3.14e2. Without a fraction a 0 takes its place, giving 3.0e2.
    out.put("static const %s %s = %s%s.%se%ld;\n", k == kind_real ? "double" : "float", k_name,
            v->sign < 0 ? "-" : "", v->digits, v->fraction != nullptr ? v->fraction : "0",
            static_cast<long>(v->exponent));
  } else if (k == kind_shortcharacter) {
    if (v->kind == kind_shortcharacter) {
      // A character value goes through c_literal_text before it is put between the quotes; a value
      // given as an integer, such as 65, is written as 0x41 instead.
      out.put("static const %s %s = '%s';\n", builtin, k_name, stubs::c_literal_text(v->s).c_str());
    } else {
      out.put("static const %s %s = 0x%lx;\n", builtin, k_name, magnitude);
    }
  } else if (is_cstring_sequence(constant->type)) {
    if (v->kind == kind_shortcharacter) {
      out.put("static const %s %s = \"%s\";\n", "CORBA_char * const", k_name,
              stubs::c_literal_text(v->s).c_str());
    } else {
      out.put("static const char %s = 0x%lx;\n", k_name, magnitude);
    }
  } else if (k == kind_boolean && v->kind == kind_boolean) {
    out.put("static const %s %s = %s;\n", builtin, k_name, v->b ? "tev_TRUE" : "tev_FALSE");
  } else {
    error_report("Invalid constant, %s, encountered.\n", name_base_name(constant->name));
  }
}

// The text of an array element in a typedef: the struct tag of a constructed element, whose
// typedef name may not be complete yet, else its C name.
std::string array_element_text(NamedType* element) {
  // The tag comes from the alias-free type, since an alias has no struct of its own. The spellings
  // must match the ones in write_typedef and write_declaration, or the array would refer to a
  // different struct.
  NamedType* end = ur_type(element);
  switch (type_ur_kind(element)) {
    case kind_union:
      return stubs::format("struct _%s_union", c_type_name(end));
    case kind_record:
      return stubs::format("struct %s", c_type_name(end));
    case kind_sequence:
      // Strings are sequences without a struct, their typedef being a plain pointer, so they are
      // sorted out before the tag is formed.
      if (is_cstring_sequence(element)) return "CORBA_char *";
      if (is_string_sequence(element)) return "tev_character *";
      return stubs::format("struct _%s__sequence", c_type_name(end));
    case kind_pipe:
    case kind_invalid:
      fatal_report("Error: Can't cope with declaration of type %s yet.\n", c_type_name(element));
    default:
      return c_type_name(element);
  }
}

// Writes the typedefs and declarations of the sorted types. A typedef that needs a complete type
// (an array of records, unions or sequences, and what is defined through one) waits in the
// declarations until its element is declared; every other typedef goes first, and each type is
// written after the types it names, so that the order holds even where a cycle broke it.
class TypeSections {
 public:
  explicit TypeSections(Context& context) : context_(context), out_(context.out) {}

  // Must run before declarations(), whose struct members and prototypes use these names. Typedefs
  // that have to wait are left to declare().
  void typedefs(const std::vector<NamedType*>& types) {
    for (NamedType* t : types)
      if (!waits_for_completion(t)) write_typedef(t);
  }

  void declarations(const std::vector<NamedType*>& types) {
    for (NamedType* t : types) declare(t);
  }

 private:
  // Types of other interfaces are declared by the imported headers, so they are skipped wherever
  // types are written here.
  bool local(NamedType* t) const { return is_local_type(t, context_.interface); }

  // A typedef whose text needs the complete type of a local record, union or sequence.
  bool waits_for_completion(NamedType* t) {
    if (!local(t)) return false;
    switch (type_kind(t)) {
      case kind_alias:
        return waits_for_completion(ur_type(t));
      case kind_optional:
        return waits_for_completion(optional_payload(t));
      case kind_array: {
        // C wants a complete element type in an array typedef, so the struct tag alone is not
        // enough. An array of a local record R has to follow the body of struct R, and an alias or
        // optional of that array has to follow the array. An alias of R itself need not wait,
        // since a typedef may name an incomplete struct.
        NamedType* element = array_element(t);
        return (is_compound(element) && local(ur_type(element))) || waits_for_completion(element);
      }
      default:
        return false;
    }
  }

  // Optionals of optionals collapse to the innermost value, so an optional of an optional of T
  // gets the same typedef as an optional of T, with a single level of pointer.
  static NamedType* optional_payload(NamedType* t) {
    NamedType* u = ur_type(type_description(t)->optional_type);
    while (type_kind(u) == kind_optional) u = ur_type(type_description(u)->optional_type);
    return u;
  }

  // The types whose typedef names this one's typedef.
  std::vector<NamedType*> typedef_parts(NamedType* t) {
    // Records, unions and sequences have no parts here, because their typedefs mention just a
    // struct tag, which C accepts before the struct is defined.
    switch (type_kind(t)) {
      case kind_alias:
        return {ur_type(t)};
      case kind_optional:
        return {optional_payload(t)};
      case kind_array:
        return {array_element(t)};
      default:
        return {};
    }
  }

  void write_typedef(NamedType* t) {
    if (!local(t) || typedefs_written_.count(t) != 0) return;
    // Marked before the parts are visited, so a type that leads back to itself ends the recursion
    // instead of repeating it.
    typedefs_written_.insert(t);
    for (NamedType* part : typedef_parts(t)) write_typedef(part);
    const char* name = c_type_name(t);
    switch (type_kind(t)) {
      // Object types already have their typedef from write_header, which writes them ahead of the
      // sorted types.
      case kind_object:
      case kind_void:
        break;
      case kind_optional: {
        NamedType* u = optional_payload(t);
        // A payload P gives "typedef P *Q;", so the value is reached through a pointer. Objects
        // and strings take no extra star and keep their own form.
        out_.put("typedef %s %s%s;\n", c_type_name(u), is_object_or_string(u) ? "" : "*", name);
        break;
      }
      case kind_alias:
        out_.put("typedef %s %s;\n", c_type_name(ur_type(t)), name);
        break;
      case kind_union:
        out_.put("typedef struct _%s_union %s;\n", name, name);
        break;
      case kind_sequence:
        if (is_cstring_sequence(t)) {
          out_.put("typedef CORBA_char * %s;\n", name);
        } else if (is_string_sequence(t)) {
          out_.put("typedef tev_character * %s;\n", name);
        } else {
          out_.put("typedef struct _%s__sequence %s;\n", name, name);
        }
        break;
      case kind_record:
        out_.put("typedef struct %s %s;\n", name, name);
        break;
      case kind_array: {
        const std::string element = array_element_text(array_element(t));
        const std::vector<unsigned long> dimensions = array_dimensions(t);
        out_.put("typedef %s %s", element.c_str(), name);
        for (unsigned long d : dimensions) out_.put("[%lu]", d);
        out_.put(";\n");
        // The slice type drops the first dimension. An array A of E with dimensions 3 and 4 gives
        // A[3][4] and A_slice[4]; with one dimension the slice is the bare element.
        out_.put("typedef %s %s_slice", element.c_str(), name);
        for (size_t i = 1; i < dimensions.size(); ++i) out_.put("[%lu]", dimensions[i]);
        out_.put(";\n");
        break;
      }
      case kind_enumeration: {
        out_.put("typedef enum {");
        const char* separator = "";
        for (EnumField* field : Items<EnumField>(type_description(t)->values)) {
          // Enumerators share one scope in C, so the interface name goes in front: field red with
          // value 0 in interface Foo becomes Foo_red = 0. The union defines spell their
          // discriminator values the same way.
          out_.put("%s%s_%s = %d", separator, c_interface_name(context_.interface),
                   fixed(field->name).c_str(), field->value);
          separator = ", ";
        }
        out_.put("} %s;\n", name);
        break;
      }
      default:
        fatal_report("Error: Can't cope with typedef of type %s yet.\n", name);
    }
  }

  // The types that must be complete before this one is declared.
  std::vector<NamedType*> declaration_parts(NamedType* t) {
    std::vector<NamedType*> parts;
    // Adds the underlying type first and then the part itself if its typedef waits, because that
    // typedef can be written only once the underlying type is complete.
    auto add = [&](NamedType* part) {
      parts.push_back(ur_type(part));
      if (waits_for_completion(part)) parts.push_back(part);
    };
    if (type_kind(t) != kind_alias && t->description != nullptr) {
      switch (t->description->kind) {
        case kind_record:
          // Fields and arms are stored by value inside the struct, so their types have to be
          // complete beforehand.
          for (Argument* field : Items<Argument>(t->description->fields)) add(field->type);
          break;
        case kind_union:
          for (Argument* arm : Items<Argument>(t->description->arms)) add(arm->type);
          break;
        case kind_sequence:
          // A sequence holds its elements through a pointer, so an incomplete element will do and
          // a record may contain a sequence of itself. Just an element whose typedef is still
          // waiting must come first, because its name would be unknown.
          if (waits_for_completion(t->description->sequence_type))
            parts.push_back(t->description->sequence_type);
          break;
        default:
          break;
      }
    }
    // A waiting typedef also needs what it names: for an array of records that is the record, for
    // an alias of such an array it is the array.
    if (waits_for_completion(t))
      for (NamedType* part : typedef_parts(t)) add(part);
    return parts;
  }

  // Declares a type after its parts, depth first. The declaring_ set holds the types whose parts
  // are being visited; meeting one of them again means a cycle, and the inner call returns and
  // leaves the work to the outer one.
  void declare(NamedType* t) {
    if (!local(t) || declared_.count(t) != 0 || declaring_.count(t) != 0) return;
    declaring_.insert(t);
    for (NamedType* part : declaration_parts(t)) declare(part);
    // The parts are complete by now, so the delayed typedef can be written. It must precede the
    // declaration, whose prototypes use its name.
    if (waits_for_completion(t)) write_typedef(t);
    write_declaration(t);
    declaring_.erase(t);
    declared_.insert(t);
  }

  void write_declaration(NamedType* t);
  void write_union_defines(NamedType* u, const char* prefix);
  void write_alias_block(NamedType* t);
  void write_sequence_prototypes(NamedType* t);

  Context& context_;
  stubs::Output& out_;
  std::set<NamedType*> typedefs_written_;
  std::set<NamedType*> declared_;
  std::set<NamedType*> declaring_;
};

// Writes one macro per distinct arm type, holding the discriminator value that selects the arm.
// The prefix is a parameter so that an alias of the union can have the same set under its own
// name.
void TypeSections::write_union_defines(NamedType* u, const char* prefix) {
  std::set<std::string> defined;
  unsigned long running = 0;
  TypeDescription* d = type_description(u);
  for (Argument* arm : Items<Argument>(d->arms)) {
    if (is_default_arm(arm)) continue;
    const std::string macro = stubs::format("%s__%s", prefix, fixed(type_name(arm->type)).c_str());
    // Macros are named after the arm's type, so two arms of one type collide; the first keeps the
    // name and later ones are passed over.
    const bool first = defined.insert(macro).second;
    // When an arm lists several values, the macro takes the first.
    ConstantValue* value =
        arm->values != nullptr ? static_cast<ConstantValue*>(list_car(arm->values)) : nullptr;
    if (arm->values == nullptr) {
      if (first) out_.put("#define %s %lu\n", macro.c_str(), running);
      // Arms without values are numbered in order, and the count advances even where the macro was
      // already defined. Arms of types A, B, A, C give A 0, B 1 and C 3. The default arm and arms
      // with values do not advance it.
      ++running;
      continue;
    }
    if (!first) continue;
    out_.put("#define %s ", macro.c_str());
    if (value == nullptr) {
      out_.put("\n");
    } else if (value->kind == kind_boolean) {
      out_.put("tev_%s\n", value->b ? "TRUE" : "FALSE");
    } else if (value->kind == kind_shortcharacter) {
      // This value holds an enumerator's name, so it is prefixed with the interface that the
      // discriminator type comes from, which may be an imported one.
      out_.put("%s_%s\n", c_interface_name(type_home_interface(d->discriminator_type)),
               fixed(value->s).c_str());
    } else if (value->kind == kind_integer) {
      out_.put("%s%lu\n", value->sign < 0 ? "-" : "", static_cast<unsigned long>(value->value));
    } else {
      error_report("illegal discriminator value\n");
      out_.put("\n");
    }
  }
}

// An alias gets no functions of its own. Macros map the names a user would form from the alias to
// the functions of the target, so the lists of suffixes here have to keep step with the functions
// the target offers.
void TypeSections::write_alias_block(NamedType* t) {
  const char* a = c_type_name(t);
  NamedType* u = ur_type(t);
  const char* v = c_type_name(u);
  out_.put("/* \"%s\" alias for \"%s\" */\n", a, v);
  const TypeKind kind = type_kind(u);
  if (kind == kind_object) {
    for (const char* suffix :
         {"CreateTrue", "OTCreateTrue", "CreateFromSBH", "SetUserData", "GetUserData"})
      out_.put("#define %s__%s %s__%s\n", a, suffix, v, suffix);
    out_.put("#define %s__MSType _%s__TEVType\n", a, v);
    out_.put("#define %s__Free %s__Free\n", a, v);
    // Walks the superclasses before the class itself, so inherited methods can be called under the
    // alias as well. A method reached along two paths repeats the same define, which C accepts
    // because the two are identical.
    std::function<void(NamedType*)> methods_of = [&](NamedType* type) {
      Class* c = class_object(type);
      if (c == nullptr) return;
      for (NamedType* super : Items<NamedType>(c->superclasses)) methods_of(super);
      for (Procedure* m : Items<Procedure>(c->methods)) {
        const char* s = c_simple_name(m->name);
        out_.put("#define %s_%s %s_%s\n", a, s, v, s);
      }
    };
    methods_of(u);
  } else if (kind == kind_union) {
    write_union_defines(u, a);
  } else if (kind == kind_sequence) {
    for (const char* suffix : {"Every", "Append", "Push", "Pop", "Init", "Create"})
      out_.put("#define %s_%s %s_%s\n", a, suffix, v, suffix);
    out_.put("#define %s__alloc %s__alloc\n", a, v);
  }
  const char* allocbuf = v;
  // The buffer functions of built-in types leave out the CORBA_ prefix, which is 6 characters
  // long: CORBA_long leads to CORBA_sequence_long_allocbuf.
  if (u->builtin && std::strncmp(v, "CORBA_", 6) == 0) allocbuf = v + 6;
  out_.put("#define CORBA_sequence_%s_allocbuf CORBA_sequence_%s_allocbuf\n", a, allocbuf);
}

void TypeSections::write_sequence_prototypes(NamedType* t) {
  const char* q = c_type_name(t);
  NamedType* element = type_description(t)->sequence_type;
  const char* n = c_type_name(element);
  const char* p = c_parameter_type(element, mode_in, false);
  // A string is itself a pointer to its characters, so Create returns it by value and has no
  // struct to fill, unlike the sequences below, where Create returns a pointer.
  if (is_string_sequence(t)) {
    out_.put("void %s_Every (%s *h, void (*f)(%s *, void *), void *);\n", q, q, n);
    out_.put("void %s_Append (%s *, %s);\n", q, q, n);
    out_.put("void %s_Push (%s *, %s);\n", q, q, n);
    out_.put("void %s_Pop (%s *, %s *);\n", q, q, p);
    out_.put("CORBA_unsigned_long %s_Length (%s *);\n", q, q);
    out_.put("%s * %s_Nth (%s *, CORBA_unsigned_long);\n", n, q, q);
    out_.put("%s %s_Create (CORBA_unsigned_long, %s *);\n", q, q, n);
    out_.put("void %s_Init (%s *, CORBA_unsigned_long);\n", q, q);
    return;
  }
  // The parameter type of a compound element already serves as an address, so it gets no star.
  // With parameter type P, a scalar element gives Pop (S *h, P *item) and a compound one Pop (S
  // *h, P item). An array element is written without a star in Pop but with one in Every, Create
  // and Init.
  const bool variable = is_compound(element);
  // Pop stores the element through its argument, so a scalar element is taken by address.
  const bool by_address = variable || type_ur_kind(element) == kind_array;
  const char* star = variable ? "" : "*";
  out_.put("void %s_Every (%s *h, void (*f)(%s%s, void *), void *);\n", q, q, p, star);
  out_.put("void %s_Append (%s *h, %s item);\n", q, q, p);
  out_.put("void %s_Push (%s *h, %s item);\n", q, q, p);
  out_.put("void %s_Pop (%s *h, %s %sitem);\n", q, q, p, by_address ? "" : "*");
  out_.put("CORBA_unsigned_long %s_Length (%s *);\n", q, q);
  out_.put("%s * %s_Nth (%s *, CORBA_unsigned_long);\n", n, q, q);
  out_.put("%s * %s_Create (CORBA_unsigned_long /* size */, %s %s /* init val */);\n", q, q, p,
           star);
  out_.put("void %s_Init (%s * /* seq */, CORBA_unsigned_long /* size */, %s %s /* init val */);\n",
           q, q, p, star);
}

void TypeSections::write_declaration(NamedType* t) {
  const char* name = c_type_name(t);
  const TypeKind kind = type_kind(t);
  if (kind == kind_alias) {
    // The alias leaves before the allocbuf prototype at the end, since its block has defined that
    // name as a macro for the target's function.
    write_alias_block(t);
    out_.put("\n");
    return;
  }
  TypeDescription* d = t->description;
  switch (kind) {
    case kind_union:
      out_.put("/* union \"%s\" */\n", name);
      write_union_defines(t, name);
      out_.put("struct _%s_union {\n", name);
      // The discriminator _d comes first and the arms share the union _u, so user code reads _d
      // and then picks the member of _u that belongs to it.
      out_.put("\t%s _d;\n\tunion {\n", c_type_name(d->discriminator_type));
      for (Argument* arm : Items<Argument>(d->arms))
        out_.put("\t\t%s %s;\n", c_type_name(arm->type), arm_member_name(arm).c_str());
      out_.put("\t} _u;\n};\n");
      break;
    case kind_sequence:
      // Strings have no struct, as their typedef is a pointer, but they still get their function
      // prototypes.
      if (!is_string_sequence(t)) {
        out_.put("/* sequence \"%s\" */\n", name);
        out_.put("struct _%s__sequence {\n", name);
        out_.put(" unsigned long _maximum;\n");
        out_.put(" unsigned long _length;\n");
        out_.put(" %s *_buffer;\n};\n", c_type_name(d->sequence_type));
      }
      write_sequence_prototypes(t);
      break;
    case kind_record:
      out_.put("/* record \"%s\" */\n", name);
      out_.put("struct %s {\n", name);
      for (Argument* field : Items<Argument>(d->fields)) {
        // Object fields are spelled with the return type, other fields with the plain C name.
        const char* field_type = type_kind(field->type) == kind_object ? c_return_type(field->type)
                                                                       : c_type_name(field->type);
        out_.put("\t%s %s;\n", field_type, c_argument_name(field));
      }
      out_.put("};\n");
      break;
    case kind_pipe:
    case kind_invalid:
      fatal_report("Error: Can't cope with declaration of type %s yet.\n", name);
    default:
      // Relies on the order of the TypeKind values: kinds after kind_enumeration are refused, and
      // the earlier ones not listed above need no text beyond the prototype below.
      if (kind > kind_enumeration)
        fatal_report("Error: Can't cope with declaration of type %s yet.\n", name);
      break;
  }
  out_.put("%s *\n  CORBA_sequence_%s_allocbuf (CORBA_unsigned_long /* count */);\n", name, name);
  out_.put("\n");
}

void write_title(stubs::Output& out, const char* base) {
  const char* stars =
      "/************************************************************************/\n";
  out.put("%s%s", stars, stars);
  // The name is centred in 62 columns. A name of 3 characters leaves 59 blanks, 29 on the left and
  // 30 on the right; a name longer than 62 gets no padding.
  int w = 62 - static_cast<int>(std::strlen(base));
  int left = w < 0 ? 0 : w / 2;
  int right = w < 0 ? 0 : w - left;
  if (w == 1) left = 0, right = 1;
  out.put("/***  ");
  out.blanks(left);
  out.put("%s", base);
  out.blanks(right);
  out.put("  ***/\n");
  out.put("%s%s\n", stars, stars);
}

void write_object_type_block(Context& context, NamedType* type) {
  stubs::Output& out = context.out;
  const char* t = c_type_name(type);
  out.put("/*-----------------------------------------------------------------------*/\n");
  const int length = static_cast<int>(std::strlen(t));
  // Name and dashes together fill 48 columns, so a name of 10 characters is followed by 38 dashes.
  // The run is passed as width and as precision, which cuts the long dash string to that length.
  const int run = length > 48 ? 80 : 48 - length;
  const char* dashes =
      "--------------------------------------------------------------------------------";
  out.put("/*-----  object type \"%s\"  %*.*s*/\n\n", t, run, run, dashes);
  out.put("#define %s__MSType _%s__TEVType\n\n", t, t);
  out.put("%s\n", t);
  out.put("  %s__CreateFromSBH (char * /* sbh */, TEV_C_ENVIRONMENT * /* env */);\n\n", t);
  out.put("/* for true module only: */\n");
  out.put(
      "%s\n  %s__CreateTrue (tev_string /* instance-handle */, tev_Server /* server */, void * "
      "/* user data */);\n",
      t, t);
  out.put("/* only for use within an object table's `ot_object_of_ih' method */\n");
  out.put(
      "%s\n  %s__OTCreateTrue (tev_string /* instance-handle */, tev_Server /* server */, void "
      "* /* user data */);\n",
      t, t);
  out.put("void\n  %s__SetUserData (%s /* self */, void * /* userData */);\n", t, t);
  out.put("void *\n  %s__GetUserData (%s /* self */);\n\n", t, t);
  out.put("/*------- methods ------------------------------------------------------*/\n\n");
  for (Procedure* m : Items<Procedure>(class_object(type)->methods)) {
    out.put("extern %s", c_return_type(m->return_type));
    // The exceptions appear as a comment inside the prototype, because C has no way to declare
    // them; callers learn of them through the environment argument.
    if (m->exceptions != nullptr) {
      out.put("  /* exceptions: ");
      for (Exception* e : Items<Exception>(m->exceptions)) out.put(" %s", exception_name(e));
      out.put(" */");
    }
    out.put("\n  %s_%s (%s", t, c_simple_name(m->name), t);
    for (Argument* a : Items<Argument>(m->arguments))
      out.put(", %s", c_parameter_type(a->type, static_cast<PassingMode>(a->direction), false));
    out.put(", TEV_C_ENVIRONMENT *);\n\n");
  }
  out.put("\n\n");
}

// Declares the functions that the emitters call by name, in the parameter forms of the type. Types
// that come from elsewhere, have a supertype or are built in are left out at once.
void write_marshalling_declarations(Context& context, NamedType* type) {
  stubs::Output& out = context.out;
  if (type->interface != context.interface || type->supertype != nullptr ||
      type->import_interface != nullptr || type->builtin)
    return;
  const char* t = c_type_name(type);
  const TypeKind kind = type_kind(type);
  // Unbounded C strings are missing here because the emitters send them to the runtime's
  // _tev_CString functions; a bounded one needs functions of its own to keep its limit.
  const bool functions =
      kind == kind_union || kind == kind_record || kind == kind_array || kind == kind_optional ||
      (kind == kind_sequence && (!is_cstring_sequence(type) || is_bounded_cstring(type)));
  if (functions) {
    const char* in = c_parameter_type(type, mode_in, false);
    out.put("extern void _%s__Output (tev_Call, %s, tev_Error *);\n", t, in);
    out.put("extern tev_cardinal _%s__SizeOf (tev_Call, %s, tev_Error *);\n", t, in);
    out.put("extern %s _%s__Input (tev_Call, %s, tev_Error *);\n",
            c_parameter_type(type, mode_inpret, false), t,
            c_parameter_type(type, mode_inout, false));
  }
  // Free and alloc are decided apart from the marshalling functions, so a type may have them
  // without having the others.
  if (needs_free_function(type))
    out.put("extern void %s__Free (%s);\n", t, c_parameter_type(type, mode_exn, false));
  if (needs_alloc_function(type))
    out.put("%s %s__alloc ();\n",
            kind == kind_array ? c_return_type(type) : c_parameter_type(type, mode_inout, false),
            t);
}

// Declares the functions that a server must supply for outer. The recursion changes type but keeps
// outer, so inherited methods are also named after the outer class, and its type is the first
// parameter throughout. A null class ends the walk.
void write_server_functions(Context& context, NamedType* outer, NamedType* type) {
  Class* c = class_object(type);
  if (c == nullptr) return;
  for (NamedType* super : Items<NamedType>(c->superclasses))
    write_server_functions(context, outer, super);
  const char* o = c_type_name(outer);
  for (Procedure* m : Items<Procedure>(c->methods)) {
    context.out.put("extern %s server_%s_%s (%s", c_return_type(m->return_type), o,
                    c_simple_name(m->name), o);
    for (Argument* a : Items<Argument>(m->arguments))
      context.out.put(", %s",
                      c_parameter_type(a->type, static_cast<PassingMode>(a->direction), false));
    context.out.put(", TEV_C_ENVIRONMENT *);\n");
  }
}

void write_method_block_declarations(Context& context, NamedType* type) {
  stubs::Output& out = context.out;
  const char* o = c_type_name(type);
  out.put("\n");
  write_server_functions(context, type, type);
  out.put("\n");
  out.put("extern tev_Class _%s__TEVType;\n", o);
  out.put("struct _%s__MethodBlock_s {\n", o);
  out.put(" tev_Class c;\n");
  const int32_t methods = list_size(class_object(type)->methods);
  // The array is left out when there are no methods, because standard C has no arrays of length
  // zero. Three methods give void (*methods[3])(void).
  if (methods != 0) out.put(" void (*methods[%u])(void);\n", static_cast<unsigned>(methods));
  out.put("};\n");
  out.put("extern struct _%s__MethodBlock_s _%s__SurrogateMethodBlock;", o, o);
}

}  // namespace

// Writes the whole header, in an order the C compiler depends on: imported headers, constants,
// object typedefs, the other typedefs, struct bodies, and then the functions that use them. Moving
// a section up may leave it naming types that are not declared yet.
void write_header(Context& context) {
  stubs::Output& out = context.out;
  Interface* interface = context.interface;
  const char* i = c_interface_name(interface);
  out.put("#ifndef __%s_h_\n", i);
  out.put("#define __%s_h_\n\n", i);
  include_imported_headers(context);
  out.put("#ifndef __tev_c_h_\n#include \"tevchdrs.h\"\n#endif\n\n");
  // The C linkage block opens after the includes, so the included headers are not nested in it.
  out.put("#ifdef __cplusplus\nextern \"C\" {\n#endif\n\n");
  write_title(out, name_base_name(interface->name));
  out.put("extern void %s__Initialize(void);\n", i);
  out.put("extern void %s__InitializeServer(void);\n\n\n", i);

  if (list_size(interface->constants) != 0) {
    section(out, "/*=========================== constants ================================*/\n");
    for (Constant* constant : Items<Constant>(interface->constants))
      write_constant(context, constant);
    out.put("\n\n");
  }
  // These typedefs come ahead of the sorted types, whose fields and elements may name object
  // types.
  if (list_size(interface->classes) != 0) {
    section(out, "/*=================== object type declarations =========================*/\n");
    for (NamedType* type : Items<NamedType>(interface->classes))
      out.put("typedef TEV_C_OBJECT %s;\n", c_type_name(type));
    out.put("\n\n");
  }
  const std::vector<NamedType*> sorted = sorted_types(interface);
  if (!sorted.empty()) {
    // One object serves both passes, because it remembers which typedefs the first pass wrote and
    // the second must not write again.
    TypeSections sections(context);
    section(out, "/*========================= typedefs ===================================*/\n");
    sections.typedefs(sorted);
    out.put("\n\n");
    section(out, "/*=============== non-object type declarations =========================*/\n");
    sections.declarations(sorted);
    out.put("\n\n");
  }
  if (list_size(interface->exceptions) != 0) {
    section(out, "/*======================== exceptions ==================================*/\n");
    for (Exception* e : Items<Exception>(interface->exceptions)) {
      // An imported exception is declared in the header of its own interface.
      if (e->import != nullptr) continue;
      const char* s = c_simple_name(e->name);
      out.put("extern TEV_C_ExceptionCode _%s__Exception_%s;\n", i, s);
      // User code refers to the exception by its ex_ name, which expands to the variable declared
      // on the line before.
      out.put("#define ex_%s _%s__Exception_%s\n", c_exception_name(e), i, s);
    }
    out.put("\n\n");
  }
  if (list_size(interface->classes) != 0) {
    section(out, "/*================= object type declarations ===========================*/\n");
    for (NamedType* type : Items<NamedType>(interface->classes))
      write_object_type_block(context, type);
    out.put("\n\n");
  }
  out.put("%s", rule);
  out.put("/*================= miscellaneous internal declarations ================*/\n");
  out.put("%s", rule);
  out.put("/*================= Humans never have to read this stuff ===============*/\n");
  out.put("%s\n", rule);
  out.put("\nextern void %s__BindExceptionValue (TEV_C_ENVIRONMENT *, tev_Exception, ...);\n", i);
  out.put("\nextern void _%s_CatchException (tev_Call, TEV_C_ENVIRONMENT *, tev_cardinal);\n", i);
  out.put("extern void _%s_SendException (tev_Call, TEV_C_ENVIRONMENT *, tev_Error *);\n", i);
  out.put("\n");
  // Goes through the interface's own types list rather than the sorted one; order no longer
  // matters, since the typedefs and structs are already written.
  for (NamedType* type : Items<NamedType>(interface->types))
    write_marshalling_declarations(context, type);
  for (NamedType* type : Items<NamedType>(interface->classes))
    write_method_block_declarations(context, type);
  out.put("\n");
  out.put("extern void _%s__GeneralInitialization(void);\n\n", i);
  // Closes in reverse order of opening: the C linkage block first, then the include guard.
  out.put("#ifdef __cplusplus\n}\n#endif\n\n");
  out.put("#endif /* ifndef __%s_h_ */\n", i);
}

}  // namespace cgen
