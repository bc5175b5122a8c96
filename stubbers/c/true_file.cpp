// The server side of an interface's object types: true method blocks and type vectors, one true
// stub per method, the constructors of true objects and the server initialization.
#include <cstring>
#include <functional>

#include "exception_values.h"
#include "files.h"
#include "header_map.h"
#include "items.h"
#include "names.h"
#include "predicates.h"
#include "report.h"
#include "signature.h"
#include "ttyview.h"

namespace cgen {
namespace {

using stubs::format;
using stubs::Items;

// Levels of pointer in the C form of a value: as the stub's local variable when temporary is true,
// as a parameter when it is false. Comparing two depths tells whether an expression needs "&", "*"
// or nothing.
int d(NamedType* type, PassingMode mode, bool temporary) {
  return indirection_depth(type, mode, temporary, 0);
}

bool has_result(Procedure* m) {
  return type_ur_kind(m->return_type) != kind_void;
}

// The supertypes of type depth first, each one's own supertypes before it.
void for_each_supertype(NamedType* type, const std::function<void(NamedType*)>& fn) {
  // A supertype reached by two paths is passed to fn twice, so callers that define something for
  // it must filter the repeats themselves.
  Class* c = class_object(type);
  if (c == nullptr) return;
  for (NamedType* super : Items<NamedType>(c->superclasses)) {
    for_each_supertype(super, fn);
    fn(ur_type(super));
  }
}

// Each true class gets its own copy of the block of every ancestor, named after both. The slots
// follow p's method list but point at the server functions of outer, so a call through an
// ancestor's block reaches outer's implementation. The emitted names keep a shared ancestor from
// being defined twice.
void write_true_method_block(Context& context, NamedType* outer, NamedType* p,
                             EmittedNames& emitted) {
  const char* pn = c_type_name(p);
  if (emitted.was_emitted(pn)) return;
  emitted.note(pn);
  const char* c = c_type_name(outer);
  stubs::Output& out = context.out;
  out.put("static struct _%s__MethodBlock_s _%s_%s__TrueMethodBlock = {\n", pn, c, pn);
  out.put("  NULL /* will be set to _%s__TEVType */", pn);
  Class* pc = class_object(p);
  if (list_size(pc->methods) != 0) {
    out.put(",\n  {\n");
    for (Procedure* m : Items<Procedure>(pc->methods))
      out.put("    (void(*)(void)) server_%s_%s,\n", c, c_simple_name(m->name));
    out.put("  }\n");
  }
  out.put("};\n");
}

// Writes the function that serves one incoming call. The generated code gets the object, reads the
// inputs into locals, calls the implementation, sends the results or an exception, and releases
// everything at a common exit.
void write_true_stub(Context& context, NamedType* type, Procedure* m) {
  stubs::Output& out = context.out;
  const char* c = c_type_name(type);
  const char* mn = c_simple_name(m->name);
  out.put("static void _%s_%s__truestub(tev_Call _call, tev_Error *_err)\n{\n", c, mn);
  out.put("  %s _h;\n", c);
  // Cleared, so that every way out may free the exception the method raised.
  out.put("  TEV_C_ENVIRONMENT _status = {0};\n");
  // The locals are declared and zeroed before the first goto, because a failure while reading one
  // argument jumps to cleanup code that also looks at the ones not yet read.
  for (Argument* a : Items<Argument>(m->arguments))
    out.put("  %s %s = {0};\n",
            c_parameter_type(a->type, static_cast<PassingMode>(a->direction), true),
            c_argument_name(a));
  if (has_result(m))
    out.put("  %s _retvalue = {0};\n", c_parameter_type(m->return_type, mode_return, true));
  const bool raises = m->exceptions != nullptr && list_size(m->exceptions) != 0;
  if (m->exceptions != nullptr) {
    out.put("  %sstruct _TEV_C_ExceptionDescription_s _evec[] = {",
            names_a_class(m) ? "" : "static ");
    const char* separator = "";
    for (Exception* e : Items<Exception>(m->exceptions)) {
      // The server's table entry starts with the letter of the exception's value, which the
      // client's entry does not have.
      out.put("%s\n    { (unsigned int) '%c', ", separator, exception_value_letter(e));
      write_exception_description(context, e, Side::server);
      separator = ",";
    }
    out.put("};\n\n");
  }
  out.put("\n");
  out.put("  TEV_CLER(*_err);\n");
  out.put("  _h = (%s) ", c);
  // The object is obtained before any argument is read. A singleton class asks for the server's
  // singleton; any other reads an object of the expected type from the call.
  if (class_object(type)->singleton != nullptr) {
    out.put("_TEV_C_GetServerSingleton (_call, _err);\n");
  } else {
    out.put("_TEV_C_InputObject (_call, _%s__TEVType, tev_TRUE, _err);\n", c);
  }
  out.put("  if (TEV_ERRNOK(*_err)) goto errexit;\n");
  for (Argument* a : Items<Argument>(m->arguments)) {
    if (a->direction != In && a->direction != InOut) continue;
    const PassingMode mode = static_cast<PassingMode>(a->direction);
    const std::string name = c_argument_name(a);
    // The reading statement is given the value at the depth of an InOut parameter, so a shallower
    // local is passed by address: a local of depth 0 against a parameter of depth 1 gives "&name".
    const bool address = d(a->type, mode, true) < d(a->type, mode_inout, false);
    emit_input_statement(context, ur_type(a->type), a->def, (address ? "&" : "") + name, 2);
  }
  out.put("\n");
  // The implementation runs only when the parameters were finished successfully; otherwise control
  // falls through to the closing code.
  out.put("  if (_TEV_C_FinishParameters (_call, _h, _err)) {\n");
  // TEV_NIL stands for success here: the implementation changes returnCode to raise, and the reply
  // code below tests it.
  out.put("    _status.returnCode = TEV_NIL;\n");
  out.put("    _status.callerPassport = tev_CallerPassportOfCall(_call);\n    ");
  if (has_result(m)) out.put("_retvalue = ");
  out.put("%s_%s (_h", c, mn);
  for (Argument* a : Items<Argument>(m->arguments)) {
    const PassingMode mode = static_cast<PassingMode>(a->direction);
    // Here the comparison is with the parameter of the same mode, so the implementation receives
    // an address exactly where its declaration has one more level of pointer than the local.
    out.put(", %s%s", d(a->type, mode, true) < d(a->type, mode, false) ? "&" : "",
            c_argument_name(a));
  }
  out.put(", &_status);\n\n");
  if (m->asynchronous) {
    out.put("    /* asynchronous method -- no reply */\n");
    out.put("  }\n");
    // The block is closed before this statement, so it also runs when the parameters could not be
    // finished.
    out.put("  if (!_TEV_C_NoReply(_call, _err)) goto errexit;\n");
  } else {
    struct Result {
      NamedType* type;
      PassingMode mode;
      std::string name;
    };
    // The values of the reply in order: the result first, then Out and InOut arguments as
    // declared, as after the colon of the signature. Sizing and writing both walk this list, so
    // they cover the same values in the same order.
    std::vector<Result> results;
    if (has_result(m)) results.push_back({m->return_type, mode_return, "_retvalue"});
    for (Argument* a : Items<Argument>(m->arguments))
      if (a->direction == Out || a->direction == InOut)
        results.push_back({a->type, static_cast<PassingMode>(a->direction), c_argument_name(a)});
    const char* with_exceptions = raises ? "tev_TRUE" : "tev_FALSE";
    out.put("    /* check for errors */\n");
    out.put("    if (_status.returnCode == TEV_NIL) {\n");
    out.put("      tev_cardinal _size = 0;\n");
    // Sizes are added up only when the call asks for them; otherwise _size stays 0.
    out.put("      if (tev_CallNeedsSizing(_call)) {\n");
    out.put("        _size = tev_BeginSizingReply(_call, %s, _err);\n", with_exceptions);
    out.put("        if (TEV_ERRNOK(*_err))\n");
    out.put("          goto errexit;\n");
    for (const Result& r : results) {
      out.put("        _size += ");
      // The size expression takes the value itself, so a local that is a pointer is dereferenced.
      emit_sizeof_expression(context, ur_type(r.type),
                             (d(r.type, r.mode, true) != 0 ? "*" : "") + r.name);
      out.put(";\n");
      out.put("        if (TEV_ERRNOK(*_err)) goto errexit;\n");
    }
    out.put("      };\n");
    out.put("      if (!_TEV_C_BeginReply (_call, %s, _size, _err)) goto errexit;\n",
            with_exceptions);
    for (const Result& r : results) {
      // The output statement takes the value as an In parameter would be passed. A local at depth
      // 1 against an In depth of 0 gets "*", depth 0 against 1 gets "&", and equal depths leave
      // the name as it is.
      const int in = d(r.type, mode_in, false);
      const int held = d(r.type, r.mode, true);
      emit_output_statement(context, ur_type(r.type),
                            (in < held   ? "*"
                             : held < in ? "&"
                                         : "") +
                                r.name,
                            6);
    }
    out.put("      if (! _TEV_C_FinishReply (_call, _err)) goto errexit;\n");
    out.put("    }\n");
    out.put("    else {\n");
    // Only a method with an exception list has an _evec to send from. For any other, a raised
    // exception becomes a bad_param error.
    if (m->exceptions != nullptr) {
      out.put("      _TEV_C_SendException (_call, _evec, &_status, _err);\n");
      out.put("      if (TEV_ERRNOK(*_err)) goto errexit;\n");
    } else {
      out.put("      (void) TEV_ERR_CONS1(bad_param, _err, minor, tev_bpm_some_raise, 6);\n");
    }
    out.put("    }\n");
    out.put("  }\n\n");
  }
  // Both labels lead to the same cleanup, and the successful path falls into it too. Values are
  // freed only here, after the reply that reads them has been written.
  out.put(" marshalError:\n errexit:\n");
  out.put("  _TEV_C_FinishServingCall(_call, _err);\n");
  out.put("  CORBA_exception_free (&_status);\n");
  if (has_result(m)) free_value(context, m->return_type, "_retvalue", mode_return, 2);
  // In arguments are released as well as results, since the stub itself read them into its locals.
  for (Argument* a : Items<Argument>(m->arguments))
    free_value(context, a->type, c_argument_name(a), a->direction, 2);
  out.put("  return;\n}\n\n");
}

// Writes two constructors over the same type vector. They differ in the last flag given to the
// runtime, and the second also returns TEV_NIL at once when the server or the instance handle is
// missing.
void write_constructors(Context& context, NamedType* type) {
  stubs::Output& out = context.out;
  const char* t = c_type_name(type);
  out.put(
      "TEV_C_OBJECT %s__CreateTrue  (tev_string instance_handle, tev_Server server, void * "
      "data)\n{\n",
      t);
  out.put(
      "  return (_TEV_C_CreateTrueObject (_%s__TrueTypeVector, instance_handle, server, data, "
      "tev_FALSE));\n}\n\n",
      t);
  out.put(
      "TEV_C_OBJECT %s__OTCreateTrue  (tev_string instance_handle, tev_Server server, void * "
      "data)\n{\n",
      t);
  out.put("  if (server == TEV_NIL || instance_handle == TEV_NIL) return TEV_NIL;\n");
  out.put(
      "  return (_TEV_C_CreateTrueObject (_%s__TrueTypeVector, instance_handle, server, data, "
      "tev_TRUE));\n}\n\n",
      t);
}

void write_initialize_server(Context& context) {
  stubs::Output& out = context.out;
  Interface* interface = context.interface;
  const char* i = c_interface_name(interface);
  out.put("void %s__InitializeServer(void)\n{\n", i);
  out.put("  extern void _%s__GeneralInitialization(void);\n", i);
  out.put("  static tev_boolean initialized = tev_FALSE;\n");
  out.put("  if (initialized) return;\n  initialized = tev_TRUE;\n\n");
  out.put("  _%s__GeneralInitialization ();\n", i);
  EmittedNames emitted;
  // Visits the ancestors and then the type with the same name filter as the block definitions, so
  // that a shared ancestor's block is bound once for each class.
  for (NamedType* type : Items<NamedType>(interface->classes)) {
    emitted.forget();
    const char* c = c_type_name(type);
    auto bind = [&](NamedType* p) {
      const char* pn = c_type_name(p);
      if (emitted.was_emitted(pn)) return;
      emitted.note(pn);
      out.put("  _%s_%s__TrueMethodBlock.c = _%s__TEVType;\n", c, pn, pn);
    };
    for_each_supertype(type, bind);
    bind(type);
  }
  for (NamedType* type : Items<NamedType>(interface->classes)) {
    out.put("\n");
    const char* c = c_type_name(type);
    // Counts methods in list order, the order in which the client side computes its method index,
    // so both use the same slot. A repeated method name still takes up an index, which keeps later
    // methods in place.
    long index = 0;
    for (Procedure* m : Items<Procedure>(class_object(type)->methods))
      out.put(
          "  _%s__TEVType->cl_methods[%ld].me_stubproc = (void (*)(tev_Call)) _%s_%s__truestub;\n",
          c, index++, c, c_simple_name(m->name));
  }
  out.put("}\n\n");
}

}  // namespace

// Writes the release of one local in two steps: first what the value holds, through its type's
// __Free, then the storage a pointer local refers to. The order matters because the contents are
// reached through that storage.
void free_value(Context& context, NamedType* type, const std::string& expression, int mode,
                int indent) {
  stubs::Output& out = context.out;
  NamedType* x = ur_type(type);
  const PassingMode pm = static_cast<PassingMode>(mode);
  // b is the pointer depth of the local, and c the depth that the type's __Free is called with.
  // With b at 0 the value lives in the local, so there is no NULL test and no CORBA_free.
  const int b = indirection_depth(x, pm, true, 1);
  const int c = indirection_depth(x, mode_exn, false, 1);
  const char* t = c_type_name(x);
  const char* e = expression.c_str();
  // What the method left NULL has nothing to free.
  const std::string guard = b != 0 ? format("if (%s != NULL) ", e) : std::string();
  if (needs_free_function(x)) {
    if (array_is_slice(x, pm)) {
      // A slice can't be adjusted with "&", so unequal depths are reported while generating and
      // also put an assertion in the generated code.
      if (b != c) {
        ttyview_message(stderr, "Bug at %s:%d: %d != %d, for %s, %d.\n", "server", 50, b, c, t,
                        mode);
        out.blanks(indent);
        out.put("_tev_Assert(0, \"FreeValue(%s, %d)\");\n", t, mode);
      }
      out.blanks(indent);
      out.put("%s%s__Free ((%s)%s);\n", guard.c_str(), t, c_parameter_type(x, mode_exn, false), e);
    } else {
      out.blanks(indent);
      // For b of 0 and c of 1 this writes "T__Free (&x)"; with equal depths the local is passed as
      // it is.
      out.put("%s%s__Free (%s%s);\n", guard.c_str(), t, b < c ? "&" : "", e);
    }
  }
  if (b != 0) out.put("  CORBA_free(%s);\n", e);
}

void write_true(Context& context) {
  stubs::Output& out = context.out;
  Interface* interface = context.interface;
  out.put("#include <stdio.h>\n\n");
  out.put("#include \"%s.h\"\n\n", stubs::translate_header_name(c_interface_name(interface)));
  write_exception_value_adapters(context, Side::server);
  EmittedNames emitted;
  for (NamedType* type : Items<NamedType>(interface->classes)) {
    if (type_kind(type) != kind_object) continue;
    emitted.forget();
    // Ancestors' blocks come first and the type's own last, all of them ahead of the vector that
    // takes their addresses.
    for_each_supertype(type,
                       [&](NamedType* p) { write_true_method_block(context, type, p, emitted); });
    write_true_method_block(context, type, type, emitted);
    const char* c = c_type_name(type);
    out.put("static _TEV_C_MethodBlock *_%s__TrueTypeVector[] = {\n", c);
    out.put("  (_TEV_C_MethodBlock *) &_%s_%s__TrueMethodBlock,\n", c, c);
    // Unlike the definitions, this list is not filtered, so an ancestor reached by two paths
    // appears twice in the vector. The type's own block is always the first entry.
    for_each_supertype(type, [&](NamedType* p) {
      out.put("  (_TEV_C_MethodBlock *) &_%s_%s__TrueMethodBlock,\n", c, c_type_name(p));
    });
    out.put("  TEV_NIL\n};\n\n");
  }
  for (NamedType* type : Items<NamedType>(interface->classes)) {
    emitted.forget();
    for (Procedure* m : Items<Procedure>(class_object(type)->methods)) {
      const char* name = c_simple_name(m->name);
      if (emitted.was_emitted(name)) continue;
      emitted.note(name);
      write_true_stub(context, type, m);
    }
  }
  // The constructors use the type vectors, and the server initialization uses the blocks and the
  // stubs, so both follow them in the generated file.
  for (NamedType* type : Items<NamedType>(interface->classes)) write_constructors(context, type);
  write_initialize_server(context);
}

}  // namespace cgen
