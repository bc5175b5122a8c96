/*
 * Writes the C text that marshals, unmarshals or measures one value of a generated stub. Three
 * functions walk the same chain of kind tests, and an alias is handled by recursing on its target.
 * Output and input produce statements that jump to marshalError on failure, while the size
 * function produces a bare expression that the caller places in its own statement. The generated
 * text expects _call and _err in scope, and the two statement writers also expect a marshalError
 * label in the enclosing C function.
 */
#include "emitters.h"

#include "kinds.h"
#include "names.h"
#include "predicates.h"
#include "report.h"

namespace cgen {
namespace {

// Starts with the semicolon that ends the call, so it goes straight after the closing parenthesis
// with nothing between.
constexpr const char* on_failure = "; if (TEV_ERRNOK(*_err)) goto marshalError;\n";

// "TEV_C_" for the boolean, whose C functions come from the runtime, "tev_" for the others.
const char* marshal_prefix(TypeKind kind) {
  return kind == kind_boolean ? "TEV_C_" : "tev_";
}

bool is_constructed(TypeKind kind) {
  return kind == kind_optional || kind == kind_union || kind == kind_sequence ||
         kind == kind_record || kind == kind_array;
}

}  // namespace

// Resolves aliases first, so an alias of a limited string counts as bounded too. A limit of 0
// means that no limit was declared.
bool is_bounded_cstring(NamedType* type) {
  NamedType* end = ur_type(type);
  return is_cstring_sequence(end) && type_description(end)->limit != 0;
}

void emit_output_statement(Context& context, NamedType* type, const std::string& expression,
                           int indent) {
  stubs::Output& out = context.out;
  out.blanks(indent);
  const TypeKind kind = type_kind(type);
  const char* e = expression.c_str();
  if (const stubs::Primitive* primitive = stubs::primitive_of(kind)) {
    out.put("%sOutput%s%s(_call, %s, _err)%s", marshal_prefix(kind), primitive->marshalled_as,
            primitive->blank_before_output ? " " : "", e, on_failure);
  } else if (kind == kind_alias) {
    // The blanks are already out, so the recursion passes 0 to avoid indenting twice.
    emit_output_statement(context, ur_type(type), expression, 0);
  } else if (kind == kind_enumeration) {
    out.put("tev_OutputEnum (_call, (tev_shortcardinal) %s, _err)%s", e, on_failure);
  } else if (is_cstring_sequence(type) && !is_bounded_cstring(type)) {
    // This test has to come before is_constructed, which accepts kind_sequence and would name
    // type-specific functions. A bounded string fails it on purpose and falls through to those
    // functions, which apply its limit.
    out.put("_tev_CString__Output (_call, %s, _err)%s", e, on_failure);
  } else if (kind == kind_object) {
    const char* t = c_type_name(type);
    out.put("_TEV_C_OutputObject(_call, (%s) %s, _%s__TEVType, tev_FALSE, _err)%s", t, e, t,
            on_failure);
  } else if (is_constructed(kind)) {
    out.put("_%s__Output(_call, %s, _err)%s", c_type_name(type), e, on_failure);
  } else if (kind != kind_void) {
    fatal_report("Error:  Can't cope with argument of type %s yet.\n", c_type_name(type));
  }
}

void emit_input_statement(Context& context, NamedType* type, int line,
                          const std::string& expression, int indent) {
  stubs::Output& out = context.out;
  out.blanks(indent);
  const TypeKind kind = type_kind(type);
  const char* e = expression.c_str();
  if (const stubs::Primitive* primitive = stubs::primitive_of(kind)) {
    out.put("%sInput%s (_call, %s, _err)%s", marshal_prefix(kind), primitive->marshalled_as, e,
            on_failure);
  } else if (kind == kind_alias) {
    emit_input_statement(context, ur_type(type), line, expression, 0);
  } else if (kind == kind_enumeration) {
    // Inner lines stand two columns deeper than the block: indent 2 puts them at column 4 and the
    // closing brace at 2. Through an alias indent is 0, so they stand at 2 and 0.
    const int w = indent > 0 ? indent : 0;
    out.put("{\n");
    out.blanks(w + 2);
    // The runtime reads an enumeration as a tev_shortcardinal, whose size may differ from the C
    // enum's, so the value passes through a local and is converted on assignment.
    out.put("tev_shortcardinal _xxx;\n");
    out.blanks(w + 2);
    out.put("tev_InputEnum (_call, &_xxx, _err); if (TEV_ERRNOK(*_err)) goto marshalError;\n");
    out.blanks(w + 2);
    out.put("*%s = (%s) _xxx;\n", e, c_type_name(type));
    out.blanks(w);
    out.put("};\n");
  } else if (is_cstring_sequence(type) && !is_bounded_cstring(type)) {
    out.put("(void) _tev_CString__Input (_call, %s, _err)%s", e, on_failure);
  } else if (kind == kind_object) {
    out.put("*%s = _TEV_C_InputObject (_call, _%s__TEVType, 0, _err)%s", e, c_type_name(type),
            on_failure);
  } else if (is_constructed(kind)) {
    out.put("(void) _%s__Input (_call, %s, _err)%s", c_type_name(type), e, on_failure);
  } else if (kind != kind_void) {
    fatal_report("Error:  Can't cope with procedure of type %s (line %d) yet.\n", c_type_name(type),
                 line);
  }
}

void emit_sizeof_expression(Context& context, NamedType* type, const std::string& expression) {
  stubs::Output& out = context.out;
  const TypeKind kind = type_kind(type);
  const char* e = expression.c_str();
  if (const stubs::Primitive* primitive = stubs::primitive_of(kind)) {
    out.put("%sSizeOf%s(_call, %s, _err)", marshal_prefix(kind), primitive->marshalled_as, e);
  } else if (kind == kind_alias) {
    emit_sizeof_expression(context, ur_type(type), expression);
  } else if (kind == kind_enumeration) {
    out.put("tev_SizeOfEnum(_call, (tev_shortcardinal) %s, _err)", e);
  } else if (is_cstring_sequence(type) && !is_bounded_cstring(type)) {
    out.put("_tev_CString__SizeOf(_call, %s, _err)", e);
  } else if (kind == kind_object) {
    out.put("_TEV_C_SizeOfObject(_call, (%s) %s, _%s__TEVType, tev_FALSE, _err)",
            c_return_type(type), e, c_type_name(type));
  } else if (is_constructed(kind)) {
    // The expression names the value itself, so kinds whose size function takes a pointer get an &
    // here. Optionals, arrays and bounded strings are passed as they stand.
    const bool by_address = kind == kind_record || kind == kind_union || is_plain_sequence(type);
    out.put("_%s__SizeOf (_call, %s%s, _err)", c_type_name(type), by_address ? "&" : "", e);
  } else if (kind == kind_void) {
    // A void value still yields an expression, so the generated text around it stays valid C.
    out.put("0");
  } else {
    fatal_report("Error:  Can't figure size of argument of type %s (line %d) yet.\n",
                 type_name(type), type != nullptr ? type->def : 0);
  }
}

}  // namespace cgen
