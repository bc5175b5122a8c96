/*
 * Writes the C text that tells the runtime how to carry exception values: one description entry
 * per exception, plus small static adapter functions where the value's own functions do not fit.
 * Both sides resolve an exception to its declaration and work on the alias-free type of its value.
 * needs_adapter decides for the adapter writer as well as for the description writer, and
 * adapter_name spells the name for both, so a description refers to a function that exists. The
 * adapters must therefore be written for the same side and stand earlier in the generated file
 * than the descriptions.
 */
#include "exception_values.h"

#include <set>
#include <vector>

#include "items.h"
#include "kinds.h"
#include "names.h"
#include "predicates.h"
#include "report.h"
#include "signature.h"

namespace cgen {
namespace {

using stubs::format;
using stubs::Items;

// Goes through the declaration, so an imported reference gives the same type as the original.
// Callers treat a null result as an exception without a value.
NamedType* value_type(Exception* e) {
  return ur_type(exception_type(declared_exception(e)));
}

bool needs_adapter(NamedType* v, Side side) {
  if (v == nullptr) return false;
  if (side == Side::client) return type_kind(v) == kind_enumeration;
  return type_kind(v) == kind_optional || is_string_sequence(v);
}

// Built from the declared exception, so references through different imports share one name.
// Interface Foo, exception Bad and "Input" give _Foo__Bad__ExceptionValueInput.
std::string adapter_name(Exception* e, const char* what) {
  Exception* d = declared_exception(e);
  return format("_%s__%s__ExceptionValue%s",
                d->interface != nullptr ? c_interface_name(d->interface) : "",
                c_simple_name(d->name), what);
}

// The name of the built-in or generated functions of a C-string type.
const char* cstring_functions_name(NamedType* v) {
  // Callers add the rest: the unlimited string becomes _tev_CString__Input and tev_CString__Free.
  return is_bounded_cstring(v) ? c_type_name(v) : "tev_CString";
}

}  // namespace

// Follows the chain of imports to its end; an exception that imports itself counts as declared,
// which keeps the loop from spinning. The argument must not be null.
Exception* declared_exception(Exception* e) {
  while (e->import != nullptr && e->import != e) e = e->import;
  return e;
}

void write_exception_value_adapters(Context& context, Side side) {
  stubs::Output& out = context.out;
  // Only the exceptions that the file's stubs name, so that no adapter goes unused.
  std::vector<Exception*> raised;
  for (NamedType* type : Items<NamedType>(context.interface->classes))
    for (Procedure* m : Items<Procedure>(class_object(type)->methods))
      for (Exception* e : Items<Exception>(m->exceptions)) raised.push_back(declared_exception(e));
  // The set only answers whether an exception was seen. Output follows the vector, so the order of
  // adapters depends on the interface and not on pointer values.
  std::set<Exception*> written;
  for (Exception* e : raised) {
    NamedType* v = value_type(e);
    // Two methods may raise the same exception, and a second static definition of the same name
    // would not compile.
    if (!needs_adapter(v, side) || !written.insert(e).second) continue;
    const char* t = c_type_name(v);
    if (side == Side::client) {
      out.put("static void %s (tev_Call _call, void *_p, tev_Error *_err)\n{\n",
              adapter_name(e, "Input").c_str());
      // The input writer wants an address, so the cast pointer is passed without a dereference.
      // The label written next is the target of the jump in its statement.
      emit_input_statement(context, v, 0, format("((%s *) _p)", t), 2);
      out.put(" marshalError:\n  return;\n}\n\n");
      continue;
    }
    const std::string value = format("*(%s *) _p", t);
    out.put("static tev_cardinal %s (tev_Call _call, void *_p, tev_Error *_err)\n{\n  return ",
            adapter_name(e, "SizeOf").c_str());
    // A size expression contains no jump, so this function needs no marshalError label.
    emit_sizeof_expression(context, v, value);
    out.put(";\n}\n\n");
    out.put("static void %s (tev_Call _call, void *_p, tev_Error *_err)\n{\n",
            adapter_name(e, "Output").c_str());
    emit_output_statement(context, v, value, 2);
    out.put(" marshalError:\n  return;\n}\n\n");
  }
}

bool names_a_class(Procedure* method) {
  for (Exception* e : Items<Exception>(method->exceptions))
    if (type_kind(value_type(e)) == kind_object) return true;
  return false;
}

// Writes the entry from its first field up to the closing brace; the caller writes the opening
// one. A client entry for an enumeration T reads: sizeof(T), TEV_NIL, 0, 0, input adapter, 0.
void write_exception_description(Context& context, Exception* listed, Side side) {
  stubs::Output& out = context.out;
  Exception* e = declared_exception(listed);
  NamedType* v = value_type(e);
  const TypeKind k = v != nullptr ? type_kind(v) : kind_void;
  const char* t = v != nullptr ? c_type_name(v) : "void";
  const stubs::Primitive* primitive = stubs::primitive_of(k);
  auto bad = [&] {
    fatal_report("Error: Bad parameter type %s.\n", c_type_name(exception_type(e)));
  };
  if (side == Side::client) {
    if (k == kind_void) {
      out.put("0, ");
    } else {
      out.put("sizeof(%s), ", t);
    }
    if (k == kind_object) {
      out.put("_%s__TEVType, ", t);
    } else {
      out.put("TEV_NIL, ");
    }
    if (k == kind_void || k == kind_object) {
      // The first two zeros stand where a server entry has its size and output functions, the last
      // two where a client entry has input and free.
      out.put("0, 0, 0, 0");
    } else if (is_cstring_sequence(v)) {
      const char* f = cstring_functions_name(v);
      out.put("0, 0, (TEV_C_InputFn) _%s__Input, (TEV_C_FreeFn) %s__Free", f, f);
    } else if (k == kind_optional || k == kind_union || k == kind_sequence || k == kind_record ||
               k == kind_array) {
      out.put("0, 0, (TEV_C_InputFn) _%s__Input, ", t);
      if (needs_free_function(v)) {
        out.put("(TEV_C_FreeFn) %s__Free", t);
      } else {
        out.put("0");
      }
    } else if (k == kind_enumeration) {
      out.put("0, 0, (TEV_C_InputFn) %s, 0", adapter_name(e, "Input").c_str());
    } else if (primitive != nullptr) {
      out.put("0, 0, (TEV_C_InputFn) %sInput%s, 0", k == kind_boolean ? "TEV_C_" : "tev_",
              primitive->marshalled_as);
    } else {
      bad();
    }
    out.put(" }");
    return;
  }
  if (k == kind_object) {
    out.put("_%s__TEVType, (TEV_C_SizeFn) ", t);
  } else {
    out.put("(tev_Class) 0, (TEV_C_SizeFn) ");
  }
  if (k == kind_void || k == kind_object) {
    // The text so far ends in a cast, so the first zero completes it as a null size function.
    out.put("0, 0");
  } else if (needs_adapter(v, side)) {
    // Tested before the sequence branch, because strings are sequences as well and would otherwise
    // be given functions that expect another form. Optionals are caught here too, which is why the
    // next branch does not list them.
    out.put("%s, (TEV_C_OutputFn) %s", adapter_name(e, "SizeOf").c_str(),
            adapter_name(e, "Output").c_str());
  } else if (k == kind_union || k == kind_sequence || k == kind_record || k == kind_array) {
    out.put("_%s__SizeOf, (TEV_C_OutputFn) _%s__Output", t, t);
  } else if (k == kind_enumeration) {
    out.put("tev_SizeOfEnum, (TEV_C_OutputFn) tev_OutputEnum");
  } else if (primitive != nullptr) {
    const char* prefix = k == kind_boolean ? "TEV_C_" : "tev_";
    out.put("%sSizeOf%s, (TEV_C_OutputFn) %sOutput%s", prefix, primitive->marshalled_as, prefix,
            primitive->marshalled_as);
  } else {
    bad();
  }
  out.put(", 0, 0 }");
}

// The letter of an exception's value on the server: a value reached through an adapter travels
// through its functions.
char exception_value_letter(Exception* e) {
  NamedType* v = value_type(e);
  if (v == nullptr) return '*';
  if (needs_adapter(v, Side::server)) return 'z';
  return signature_letter(v, mode_in);
}

}  // namespace cgen
