/*
 * Turns a type and a C++ expression, both known at generation time, into the text of statements
 * that write, size, read or free that value. The output, sizing and input writers first peel
 * aliases by calling themselves on the underlying type, then try scalars, kinds with their own
 * runtime call, strings and byte blocks, and finally the Output_, SizeOf_ and Input_ members of
 * the home interface's _G class. Their text relies on the surrounding generated function having
 * _call and a label faild, and for sizing also _argSize and _dSize. Sizing and output must
 * describe the same data, so a change to one kind usually has to be made in both. A type that no
 * branch handles ends the run through fatal.
 */
#include "emit.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "kinds.h"
#include "names.h"
#include "ttyview_stdio.h"

namespace cxxgen {

[[noreturn]] void finish(int status);

namespace {

// One row spells the calls for one kind. The columns are separate because the names differ by
// operation: a kind_shortcharacter value is written with OutputByte, sized with SizeOfByte and
// read with InputShortCharacter.
struct Scalar {
  TypeKind kind;
  const char* output;  // the runtime's member for output, and its cast
  const char* cast;
  const char* size;  // the size-of member
  // Empty for enumerations, whose row is not consulted on input because emit_cplusplus_input
  // handles them before the table.
  const char* input;
};

// Narrow kinds are written and sized with casts to the widths of the runtime's members; a long
// real is a record of bytes and travels as itself.
constexpr Scalar scalars[] = {
    {kind_integer, "Integer", "(tev_Integer)", "Integer", "Integer"},
    {kind_enumeration, "Enum", "(unsigned short int)", "Enum", ""},
    {kind_cardinal, "Cardinal", "(tev_Cardinal)", "Cardinal", "Cardinal"},
    {kind_shortinteger, "ShortInteger", "(short int)", "ShortInteger", "ShortInteger"},
    {kind_shortcardinal, "ShortCardinal", "(unsigned short int)", "ShortCardinal", "ShortCardinal"},
    {kind_longinteger, "LongInteger", "(tev_LongInteger)", "LongInteger", "LongInteger"},
    {kind_longcardinal, "LongCardinal", "(tev_LongCardinal)", "LongCardinal", "LongCardinal"},
    {kind_character, "Character", "(tev_Character)", "Character", "Character"},
    {kind_shortcharacter, "Byte", "(tev_ShortCharacter)", "Byte", "ShortCharacter"},
    {kind_real, "Real", "(double)", "Real", "Real"},
    {kind_shortreal, "ShortReal", "(float)", "ShortReal", "ShortReal"},
    {kind_longreal, "LongReal", "(tev_LongReal)", "LongReal", "LongReal"},
    {kind_boolean, "Boolean", "(tev_Boolean)", "Boolean", "Boolean"},
    {kind_byte, "Byte", "(unsigned char)", "Byte", "Byte"},
};

// A null result means the kind is not a scalar and tells the writers to go on to their other
// cases. Callers peel aliases first, as kind_alias has no row.
const Scalar* scalar_of(TypeKind k) {
  for (const Scalar& s : scalars)
    if (s.kind == k) return &s;
  return nullptr;
}

// Nested optionals travel as one: a single presence flag, then the innermost payload.
struct OptionalChain {
  int levels = 1;
  NamedType* payload;  // as declared
};

// The argument must resolve to an optional. An optional of an optional of an integer gives levels
// 2 and the integer as payload; aliases between the levels are seen through, but the payload
// itself may still be an alias.
OptionalChain optional_chain(NamedType* optional) {
  OptionalChain chain{1, ur_description(optional)->optional_type};
  while (ur_kind(chain.payload) == kind_optional) {
    chain.payload = ur_description(chain.payload)->optional_type;
    ++chain.levels;
  }
  return chain;
}

std::string stars(int n) {
  return std::string(static_cast<size_t>(n), '*');
}

// The test that every level of a chain of optionals is there.
std::string presence(const std::string& x, int levels) {
  // For v and three levels this gives (v != NULL && *v != NULL && **v != NULL). The order matters:
  // each pointer is tested before the next term dereferences it.
  std::string test = "(" + x + " != NULL";
  for (int level = 1; level < levels; ++level) test += " && " + stars(level) + x + " != NULL";
  return test + ")";
}

// The innermost pointer of a chain, and the payload expression that the payload's writers take.
std::string innermost(const std::string& x, int levels) {
  if (levels == 1) return x;
  // The parentheses keep the stars together when a caller puts the result into a larger
  // expression: v with three levels becomes (**v).
  std::string text = "(";
  text.append(stars(levels - 1)).append(x).append(")");
  return text;
}

// With two levels over v, an integer payload is written as *(*v). A by-reference payload that is
// not an array stays a pointer, (*v), because its writer takes the pointer.
std::string payload_expression(const OptionalChain& chain, const std::string& x) {
  std::string p = innermost(x, chain.levels);
  if (is_by_reference_kind(chain.payload) && !is_array(chain.payload)) return p;
  std::string dereferenced(1, '*');
  dereferenced.append(p);
  return dereferenced;
}

// A byte array of two or more dimensions fails this test and is marshalled through the array
// members of the _G class instead.
bool is_one_dimensional_block(NamedType* type, TypeKind element) {
  return is_array(type) && dimension_count(type) == 1 && ur_kind(element_type(type)) == element;
}

}  // namespace

// The text is cut at 1023 characters. It is printed through "%s", so a percent sign that came in
// with a name is not read as a format again.
void fatal(const char* format, ...) {
  va_list args;
  va_start(args, format);
  char text[1024];
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  fprintf(stderr, "%s", text);
  finish(1);
  std::abort();
}

// Aliases are followed to their end, so the _G class named in a call is that of the interface
// declaring the final type, not of the one declaring the alias.
const char* cplusplus_home_interface(NamedType* type) {
  NamedType* end = ur_type(type);
  return cplusplus_interface_name(type_interface(end));
}

// Writes two statements: the addition and the error test. A caller that puts this under a
// condition therefore needs braces around it.
void emit_sizing_statement(Output& out, const std::string& expression) {
  out.f("\t_argSize += (_dSize = %s);\n\tif (TEV_ERRNOK(_call[0].err))\n\t  goto faild;\n",
        expression.c_str());
}

// The runtime's output members answer TRUE even when the kernel failed, so the call's error is
// tested as well.
void emit_guarded_call(Output& out, const std::string& call) {
  out.f("\tif (!%s || TEV_ERRNOK(_call[0].err))\n\t  goto faild;\n", call.c_str());
}

void emit_input_check(Output& out) {
  out.put("\tif (TEV_ERRNOK(_call[0].err))\n\t  goto faild;\n");
}

// Each path writes at most a guarded call, apart from an optional, which writes the flag first.
// For an integer v the result is: if (!tev::OutputInteger(_call, (tev_Integer) v) ||
// TEV_ERRNOK(_call[0].err)) goto faild;
void emit_cplusplus_output(Output& out, NamedType* type, const std::string& x) {
  const TypeKind own = type_kind(type);
  if (own == kind_alias) return emit_cplusplus_output(out, under_type(type), x);
  const char* e = x.c_str();
  if (const Scalar* s = scalar_of(own)) {
    return emit_guarded_call(
        out, std::string("tev::Output") + s->output + "(_call, " + s->cast + " " + x + ")");
  }
  switch (own) {
    case kind_void:
      return;
    case kind_optional: {
      const OptionalChain chain = optional_chain(type);
      const std::string present = presence(x, chain.levels);
      emit_guarded_call(out, "tev::OutputOptional (_call, " + present + ")");
      // The flag is sent in either case, the payload just when every level is there. No braces are
      // written because the payload's guarded call is a single if statement; a payload writer that
      // emitted a second statement would run it for absent values too.
      out.f("\tif %s\n\t", present.c_str());
      return emit_cplusplus_output(out, chain.payload, payload_expression(chain, x));
    }
    case kind_object:
      return emit_guarded_call(out, std::string("tevObject::OutputObject (_call, (") +
                                        cplusplus_return_type(type) + ") " + x + ", " +
                                        cplusplus_type_name(type) + "::TEVClassRecord)");
    default:
      break;
  }
  // This test has to come before the general sequence case below, which would otherwise send a
  // string through an Output_ member.
  if (is_cstring_sequence(type)) {
    char text[64];
    std::snprintf(text, sizeof text, "%lu)", sequence_limit(type));
    // A NULL string goes as the empty one.
    return emit_guarded_call(out, "tev::OutputString (_call, " + x + ", (" + x +
                                      " == NULL) ? 0 : strlen(" + x + "), " + text);
  }
  // Byte blocks are likewise picked out before kind_array. They travel in one runtime call with
  // their length, so a block of 16 bytes passes 16 as the last argument.
  if (is_one_dimensional_block(type, kind_byte) ||
      is_one_dimensional_block(type, kind_shortcharacter)) {
    char text[128];
    std::snprintf(text, sizeof text, "tev::Output%s(_call, %s, %lu)",
                  ur_kind(element_type(type)) == kind_byte ? "Opaque" : "StringVec", e,
                  dimension(type, 0));
    return emit_guarded_call(out, text);
  }
  if (is_one_of(own, {kind_record, kind_union, kind_sequence, kind_pipe, kind_array}))
    return emit_guarded_call(out, std::string(cplusplus_home_interface(type)) + "_G::Output_" +
                                      cplusplus_simple_name(type->name) + " (_call, " + x + ")");
  fatal("Error:  Can't cope with argument of type %s yet.\n", cplusplus_type_name(type));
}

// Follows the order of cases in emit_cplusplus_output, so that the size added to _argSize covers
// what that function will send, including the presence flag of an absent optional.
void emit_cplusplus_sizeof(Output& out, NamedType* type, const std::string& x) {
  const TypeKind own = type_kind(type);
  if (own == kind_alias) return emit_cplusplus_sizeof(out, under_type(type), x);
  if (const Scalar* s = scalar_of(own)) {
    if (own == kind_enumeration)
      return emit_sizing_statement(out, "tev::SizeOfEnum(_call, (tev_ShortCardinal) " + x + ")");
    return emit_sizing_statement(out, std::string("tev::SizeOf") + s->size + "(_call, " + x + ")");
  }
  switch (own) {
    case kind_void:
      out.put("\t_argSize += 0;\n");
      return;
    case kind_optional: {
      const OptionalChain chain = optional_chain(type);
      emit_sizing_statement(out, "tev::SizeOfOptional(_call, " + presence(x, chain.levels) + ")");
      // Braces are needed here, unlike in the output writer, because a sizing step is two
      // statements and its error test must stay under the same condition.
      out.f("\tif %s {\n", presence(x, chain.levels).c_str());
      emit_cplusplus_sizeof(out, chain.payload, payload_expression(chain, x));
      out.put("\t}\n");
      return;
    }
    case kind_object:
      return emit_sizing_statement(out, std::string("tevObject::SizeOfObject (_call, (") +
                                            cplusplus_return_type(type) + ") " + x + ", " +
                                            cplusplus_type_name(type) + "::TEVClassRecord)");
    default:
      break;
  }
  char text[128];
  if (is_cstring_sequence(type)) {
    std::snprintf(text, sizeof text, "%lu)", sequence_limit(type));
    return emit_sizing_statement(out, "tev::SizeOfString(_call, " + x + ", (" + x +
                                          " == NULL) ? 0 : strlen(" + x + "), " + text);
  }
  if (is_one_dimensional_block(type, kind_byte) ||
      is_one_dimensional_block(type, kind_shortcharacter)) {
    std::snprintf(text, sizeof text, "tev::SizeOf%s(_call, %s, %lu)",
                  ur_kind(element_type(type)) == kind_byte ? "Opaque" : "StringVec", x.c_str(),
                  dimension(type, 0));
    return emit_sizing_statement(out, text);
  }
  const std::string member = std::string(cplusplus_home_interface(type)) + "_G::SizeOf_" +
                             cplusplus_simple_name(type->name);
  if (own == kind_array) return emit_sizing_statement(out, member + " (_call, " + x + ")");
  if (is_one_of(own, {kind_record, kind_union, kind_sequence, kind_pipe}))
    return emit_sizing_statement(
        out, member + " (_call, (" + cplusplus_parameter_type(type, Mode::in) + ") " + x + ")");
  fatal("Error:  Can't figure size of argument of type %s (line %ld) yet.\n", type_name(type),
        static_cast<long>(type->def));
}

// With pointer set, the expression is already the address of the destination: an integer gives
// InputInteger (_call, v) instead of InputInteger (_call, &v). With return_form set, blocks,
// arrays, records, unions and sequences are assigned from the call's result, with NULL passed as
// the destination, instead of being filled in place. No error test is written; the caller adds
// emit_input_check. The line number serves the fatal message alone.
void emit_cplusplus_input(Output& out, NamedType* type, long line, const std::string& x,
                          bool pointer, bool return_form) {
  const TypeKind own = type_kind(type);
  if (own == kind_alias)
    return emit_cplusplus_input(out, under_type(type), line, x, pointer, return_form);
  const char* address = pointer ? "" : "&";
  const char* target = pointer ? "*" : "";
  const char* e = x.c_str();
  // The code is read into a tev_ShortCardinal and then cast, because the enumeration is declared
  // with int as its underlying type and the runtime must not write a short value through a pointer
  // to it.
  if (own == kind_enumeration) {
    out.f(
        "\t{ tev_ShortCardinal _index; tev::InputEnum (_call, &_index);  %s%s = (%s) _index; };\n",
        target, e, cplusplus_type_name(type));
    return;
  }
  if (const Scalar* s = scalar_of(own)) {
    out.f("\ttev::Input%s (_call, %s%s);\n", s->input, address, e);
    return;
  }
  switch (own) {
    case kind_void:
      return;
    case kind_optional: {
      // Every level of the chain is made when the one flag says present.
      const OptionalChain chain = optional_chain(type);
      const std::string t = std::string(target) + x;
      out.put("\t{ tev_Boolean _present; tev::InputOptional (_call, &_present);\n");
      out.put("\t\tif (_present) {\n");
      std::string level = t;
      NamedType* level_type = ur_description(type)->optional_type;
      // Allocates the outer levels. For v with two levels this writes v = new <inner optional>;
      // and moves the target on to *v, which is then parenthesised as (*v) for the payload.
      for (int i = 1; i < chain.levels; ++i) {
        out.f("\t%s = new %s;\n", level.c_str(), cplusplus_type_name(level_type));
        level.insert(level.begin(), '*');
        level_type = ur_description(level_type)->optional_type;
      }
      const std::string inner = chain.levels == 1 ? t : "(" + level + ")";
      const TypeKind p = ur_kind(chain.payload);
      // Scalars and enumerations are read into existing storage, so it is allocated here. The
      // other payloads get no new; the return form below assigns what their input call hands back.
      if (is_scalar_kind(p) || p == kind_enumeration)
        out.f("\t%s = new %s;\n", inner.c_str(), cplusplus_type_name(chain.payload));
      emit_cplusplus_input(out, chain.payload, line, inner,
                           !is_one_of(p, {kind_object, kind_sequence}), true);
      // Clearing the outermost level is enough, since the presence test stops at the first NULL.
      out.f("\t\t}\n\t\telse %s = NULL;\n", t.c_str());
      out.put("\t}\n");
      return;
    }
    case kind_pipe:
      out.f("\t%s%s = %s_tevPipe_InputObject(_call, %s);\n", target, e, cplusplus_type_name(type),
            "tev_FALSE");
      return;
    case kind_object:
      out.f("\t%s%s = (%s) tevObject::InputObject (_call, tev_FALSE, %s::TEVClassRecord);\n",
            target, e, cplusplus_return_type(type), cplusplus_type_name(type));
      return;
    default:
      break;
  }
  if (is_cstring_sequence(type)) {
    out.f("\t%s%s = tev::InputString(_call, NULL, NULL, %lu);\n", target, e, sequence_limit(type));
    return;
  }
  for (const auto& [element, name] :
       {std::pair{kind_byte, "Opaque"}, std::pair{kind_shortcharacter, "StringVec"}}) {
    if (!is_one_dimensional_block(type, element)) continue;
    if (return_form)
      out.f("\t%s%s = tev::Input%s(_call, NULL, %lu);\n", target, e, name, dimension(type, 0));
    else
      out.f("\ttev::Input%s (_call, %s, %lu);\n", name, e, dimension(type, 0));
    return;
  }
  const char* home = cplusplus_home_interface(type);
  const char* s = cplusplus_simple_name(type->name);
  // An array is passed as itself, so that it decays to its element pointer whatever its rank.
  if (own == kind_array) {
    if (return_form)
      out.f("\t%s = %s_G::Input_%s (_call, NULL);\n", e, home, s);
    else
      out.f("\t%s_G::Input_%s (_call, %s);\n", home, s, e);
    return;
  }
  if (is_one_of(own, {kind_record, kind_union, kind_sequence})) {
    // A sequence value is itself a pointer, so unless the caller passes the address of one, it is
    // assigned from the result instead of being filled in place.
    if (return_form || (own == kind_sequence && !pointer))
      out.f("\t%s = %s_G::Input_%s (_call, NULL);\n", e, home, s);
    else
      out.f("\t%s_G::Input_%s (_call, %s%s);\n", home, s, address, e);
    return;
  }
  fatal("Error:  Can't cope with procedure of type %s (line %ld) yet.\n", cplusplus_type_name(type),
        line);
}

// Writes nothing for a type that needs no freeing, so callers need not check first. C strings go
// to free, the rest to the Free_ member of the _G class.
void emit_cplusplus_free(Output& out, NamedType* type, const std::string& expression) {
  if (!needs_free_cplusplus(type)) return;
  if (is_cstring_sequence(type)) {
    out.f("\tfree(%s);\n", expression.c_str());
    return;
  }
  out.f("\t%s_G::Free_%s (%s);\n", cplusplus_home_interface(type),
        cplusplus_simple_name(type->name), expression.c_str());
}

// The collision check and the union declaration in the header both use this spelling, so what is
// checked is what is declared.
std::string arm_name(Argument* arm) {
  if (name_base_name(arm->name) != nullptr) return cplusplus_argument_name(arm);
  return fixed_name_copy(type_name(arm->type));
}

// Value red of a type spelled Color gives Color_red. write_typedef builds the same spelling on its
// own when it declares the enumeration, so the two have to change together.
std::string enumerator_name(NamedType* enumeration, const char* value) {
  return std::string(cplusplus_type_name(enumeration)) + "_" + fixed_name_copy(value);
}

void emit_case_labels(Output& out, NamedType* union_type, Argument* arm) {
  if (arm == ur_description(union_type)->default_arm || arm->values == tevparser_DefaultArm()) {
    out.put("\tdefault:\n");
    return;
  }
  NamedType* discriminator = ur_type(ur_description(union_type)->discriminator_type);
  // An arm with several values gets its labels one under another, sharing the code that follows;
  // an arm with no list gets none. Integers are kept as sign and magnitude, so sign -1 with value
  // 3 gives case -3. A kind_shortcharacter value holds the name of an enumerator of the
  // discriminator's type.
  for (ListCell* c = arm->values != nullptr ? arm->values->head : nullptr; c != nullptr;
       c = c->next) {
    auto* v = static_cast<ConstantValue*>(c->data);
    if (v->kind == kind_boolean)
      out.f("\tcase tev_%s:\n", v->b ? "TRUE" : "FALSE");
    else if (v->kind == kind_integer)
      out.f("\tcase %s%lu:\n", v->sign < 0 ? "-" : "", static_cast<unsigned long>(v->value));
    else if (v->kind == kind_shortcharacter)
      out.f("\tcase %s:\n", enumerator_name(discriminator, v->s).c_str());
    else
      fatal("illegal discriminator value\n");
  }
}

}  // namespace cxxgen
