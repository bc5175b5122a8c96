// The client side of an interface's object types: one stub per method over the runtime's generic
// call, the surrogate method blocks and type vectors, and the registration with the runtime.
#include <cstring>
#include <functional>

#include "exception_values.h"
#include "files.h"
#include "header_map.h"
#include "items.h"
#include "names.h"
#include "predicates.h"
#include "signature.h"
#include "ttyview.h"

namespace cgen {
namespace {

using stubs::Items;

const char* result_text(Procedure* m) {
  return m->return_type == nullptr || type_kind(m->return_type) == kind_void
             ? "void"
             : c_return_type(m->return_type);
}

// Decided from the text that the stub's header uses, so a stub declared void never gets a
// _retvalue or a return statement.
bool has_result(Procedure* m) {
  return std::strcmp(result_text(m), "void") != 0;
}

// Counts from zero in the list of the class that method->object names, not of the type being
// written, because the stub indexes that owner's cl_methods. The owner's third method gives 2.
int method_index(Procedure* method) {
  int index = 0;
  for (Procedure* m : Items<Procedure>(class_object(method->object)->methods)) {
    if (m == method) return index;
    ++index;
  }
  return 0;
}

// The function or limit that follows a value among the generic call's arguments.
void write_argument_extra(stubs::Output& out, NamedType* type, const char* suffix) {
  // What follows depends on the end of the alias chain: an object brings its type, a string its
  // limit, and another type that is neither built in nor an enumeration its own function. With the
  // suffix "Output", a record R adds ", _R__Output", and a string limited to 10 adds 0xa. Built-in
  // types and enumerations add nothing.
  NamedType* end = ur_type(type);
  const TypeKind kind = type_kind(end);
  if (kind == kind_object) {
    out.put(", _%s__TEVType", c_type_name(end));
  } else if (is_string_sequence(end)) {
    out.put(", (tev_cardinal) 0x%lx", static_cast<unsigned long>(type_description(end)->limit));
  } else if (!end->builtin && kind != kind_enumeration) {
    out.put(", _%s__%s", c_type_name(end), suffix);
  }
}

// Writes one static client stub. It declares the result and the exception table, makes a single
// generic call that does the marshalling, then returns the result. The handle has the type being
// written, while the type and method descriptors come from the method's owner.
void write_surrogate_method(Context& context, NamedType* type, Procedure* m) {
  stubs::Output& out = context.out;
  const char* t = c_type_name(type);
  out.put("static %s _%s_%s (%s _handle", result_text(m), t, c_simple_name(m->name), t);
  for (Argument* a : Items<Argument>(m->arguments))
    out.put(", %s %s", c_parameter_type(a->type, static_cast<PassingMode>(a->direction), false),
            c_argument_name(a));
  out.put(", TEV_C_ENVIRONMENT *_status)\n{\n");
  // Initialised, so that a failed call returns and frees nothing it did not receive.
  if (has_result(m)) out.put("  %s _retvalue = {0};\n", c_return_type(m->return_type));
  if (m->exceptions != nullptr) {
    // C allows only constant initialisers in a static array, so when names_a_class holds the table
    // is an automatic array, built again on each call.
    out.put("  %sstruct _TEV_C_ExceptionDescription_s _evec[] = {",
            names_a_class(m) ? "" : "static ");
    const char* separator = "";
    for (Exception* e : Items<Exception>(m->exceptions)) {
      out.put("%s\n    { ", separator);
      write_exception_description(context, e, Side::client);
      separator = ",";
    }
    out.put("};\n\n");
  }
  const char* owner = c_type_name(m->object);
  out.put("  _TEV_C_GenericCall (_%s__TEVType, &_%s__TEVType->cl_methods[%d],\n", owner, owner,
          method_index(m));
  // Without an exception list no _evec was declared, so TEV_NIL takes its place.
  out.put("                       %s, _handle, _status, \"%s\"",
          m->exceptions != nullptr ? "_evec" : "TEV_NIL", build_argument_signature(m).c_str());
  auto argument = [&](Argument* a, const char* suffix, bool sending) {
    // An InOut optional is a pointer to the optional, whose functions take the optional itself.
    const bool deref = sending && a->direction == InOut && type_ur_kind(a->type) == kind_optional;
    // The star is added only while sending. On the way back the same argument is passed as the
    // pointer it is, so that the call can store through it.
    out.put(",\n                       %s%s", deref ? "*" : "", c_argument_name(a));
    write_argument_extra(out, a->type, suffix);
  };
  // The suffix loop is the outer one, so the size functions of the inputs all come before their
  // output functions. For In a, InOut b, Out c and a result, the call lists a, b, a, b,
  // &_retvalue, b, c. The arguments are variadic in effect, so this order has to stay in step with
  // the signature string.
  for (const char* suffix : {"SizeOf", "Output"})
    for (Argument* a : Items<Argument>(m->arguments))
      if (a->direction == In || a->direction == InOut) argument(a, suffix, true);
  if (has_result(m)) {
    out.put(",\n                       &_retvalue");
    write_argument_extra(out, m->return_type, "Input");
  }
  for (Argument* a : Items<Argument>(m->arguments))
    if (a->direction == Out || a->direction == InOut) argument(a, "Input", false);
  out.put("\n                      );\n");
  if (m->return_type != nullptr && type_basic_type(m->return_type) == kind_array) {
    // The slice of a failed call goes with what it holds, and the caller must not get it back
    // to free again.
    const char* slice = c_type_name(m->return_type);
    out.put("  if (!TEV_C_SUCCESSFUL(_status) && _retvalue != NULL) {\n");
    out.put("    %s__Free ((%s *) _retvalue);\n", slice, slice);
    out.put("    tev_free(_retvalue);\n");
    out.put("    _retvalue = NULL;\n");
    out.put("  }\n");
  }
  if (has_result(m)) out.put("  return _retvalue;\n");
  out.put("}\n\n");
}

// The surrogate blocks of type's supertypes, depth first, each one's own supertypes before it.
void supertype_blocks(stubs::Output& out, NamedType* type) {
  // A type without a class object ends the recursion. A supertype reached by two paths is listed
  // once for each: with D over B and C, both over A, the entries are A, B, A, C.
  Class* c = class_object(type);
  if (c == nullptr) return;
  for (NamedType* super : Items<NamedType>(c->superclasses)) {
    supertype_blocks(out, super);
    out.put("  (_TEV_C_MethodBlock *) &_%s__SurrogateMethodBlock,\n", c_type_name(ur_type(super)));
  }
}

void write_method_block(Context& context, NamedType* type) {
  stubs::Output& out = context.out;
  const char* t = c_type_name(type);
  Class* c = class_object(type);
  // Only the interface that defines the type emits the block, which is not static. The type vector
  // below is static and is written for each class listed in this interface.
  if (type_home_interface(type) == context.interface) {
    for (Procedure* m : Items<Procedure>(c->methods)) {
      const char* owner = c_type_name(m->object);
      out.put("%s _%s_%s (%s", result_text(m), owner, c_simple_name(m->name), owner);
      for (Argument* a : Items<Argument>(m->arguments))
        out.put(", %s", c_parameter_type(a->type, static_cast<PassingMode>(a->direction), false));
      out.put(", TEV_C_ENVIRONMENT *);\n");
    }
    out.put("struct _%s__MethodBlock_s _%s__SurrogateMethodBlock = {\n", t, t);
    out.put("  TEV_NIL /* will be set to _%s__TEVType */", t);
    // The inner braces are left out for a class without methods, since C before C23 has no empty
    // initialiser.
    if (list_size(c->methods) != 0) {
      out.put(",\n  {\n");
      for (Procedure* m : Items<Procedure>(c->methods))
        out.put("    (void(*)()) _%s_%s,\n", c_type_name(m->object), c_simple_name(m->name));
      out.put("  }\n");
    }
    out.put("};\n\n");
  }
  out.put("static _TEV_C_MethodBlock *_%s__SurrogateTypeVector[] = {\n", t);
  out.put("  (_TEV_C_MethodBlock *) &_%s__SurrogateMethodBlock,\n", t);
  supertype_blocks(out, type);
  out.put("  TEV_NIL\n};\n\n");
}

void write_sbh_constructor(Context& context, NamedType* type) {
  const char* t = c_type_name(type);
  context.out.put("%s %s__CreateFromSBH (char *sbh, TEV_C_ENVIRONMENT * env)\n", t, t);
  context.out.put("{\n");
  context.out.put("  return (%s) (TEV_C_SBHToObject(sbh, _%s__TEVType, env));\n", t, t);
  context.out.put("}\n\n");
}

// Writes the client initialization, which runs its body once. Its flag is set before the imported
// interfaces are initialized, so two interfaces that import each other do not recurse for ever:
// the second entry returns at once.
void write_initialize(Context& context) {
  stubs::Output& out = context.out;
  Interface* interface = context.interface;
  const char* i = c_interface_name(interface);
  out.put("void %s__Initialize(void)\n{\n", i);
  out.put("  extern void _%s__GeneralInitialization(void);\n\n", i);
  out.put("  static tev_boolean initialized = tev_FALSE;\n");
  out.put("  if (initialized) return;\n");
  out.put("  initialized = tev_TRUE;\n\n");
  for (ImportSpec* import : Items<ImportSpec>(interface->imports)) {
    Interface* imported = GetInterface(import->name, import->filename);
    // An import that can't be found is reported and skipped, and the rest of the function is still
    // written.
    if (imported == nullptr) {
      ttyview_message(stderr, "Can't find interface <%s>\n", import->name);
      continue;
    }
    if (std::strcmp(import->name, "tev") != 0)
      out.put("  %s__Initialize();\n", c_interface_name(imported));
  }
  out.put("  _%s__GeneralInitialization();\n", i);
  for (NamedType* type : Items<NamedType>(interface->classes))
    if (type_home_interface(type) == interface)
      out.put("  _%s__SurrogateMethodBlock.c = _%s__TEVType;\n", c_type_name(type),
              c_type_name(type));
  // Registration is a second loop so that the c field of each block defined here is filled in
  // before any type vector is handed to the runtime.
  for (NamedType* type : Items<NamedType>(interface->classes))
    if (type_home_interface(type) == interface)
      out.put("  _TEV_C_RegisterSurrogateCType (_%s__TEVType, _%s__SurrogateTypeVector);\n",
              c_type_name(type), c_type_name(type));
  out.put("  return;\n");
  out.put("}\n");
}

}  // namespace

void write_surrogate(Context& context) {
  stubs::Output& out = context.out;
  out.put("#include \"%s.h\"\n\n",
          stubs::translate_header_name(c_interface_name(context.interface)));
  write_exception_value_adapters(context, Side::client);
  EmittedNames emitted;
  for (NamedType* type : Items<NamedType>(context.interface->classes)) {
    // Names are remembered for one type at a time. Two types may share a method name, because the
    // stub's name includes the type, but a name repeated within a type would define the same C
    // function twice, so the first one wins.
    emitted.forget();
    for (Procedure* m : Items<Procedure>(class_object(type)->methods)) {
      const char* name = c_simple_name(m->name);
      if (emitted.was_emitted(name)) continue;
      emitted.note(name);
      write_surrogate_method(context, type, m);
    }
    // The block comes after the stubs whose addresses it takes. Its prototypes lack static, which
    // C accepts for a function already declared static but not the other way round.
    write_method_block(context, type);
    write_sbh_constructor(context, type);
  }
  // Written last, since it refers to the method blocks and type vectors defined above it.
  write_initialize(context);
}

}  // namespace cgen
