// The server-stubs file <I>-server-stubs.cpp: one true stub per method and the load-time object
// that installs them.
#include <cstdlib>
#include <string>

#include "emit.h"
#include "kinds.h"
#include "names.h"
#include "writers.h"

namespace cxxgen {
namespace {

// Records and unions are handed to the size, output and free emitters by address; other values go
// by name, whatever their direction.
std::string reply_expression(Argument* a) {
  return std::string(is_record_or_union(a->type) ? "&" : "") + cplusplus_argument_name(a);
}

// Matches the argument to the text of cplusplus_parameter_type. The record test comes first
// because records take a pointer even as In; arrays and class sequences are passed as they are; of
// the rest, only Out and InOut need an address.
const char* call_prefix(Argument* a) {
  if (is_record_or_union(a->type)) return "&";
  if (is_array(a->type) || is_class_sequence(a->type)) return "";
  return a->direction == In ? "" : "&";
}

// The generated stub declares its locals, reads the object and the arguments, calls the method,
// sends a reply or an exception, and frees under the faild label. The locals come first because
// that cleanup names them, and C++ does not let a goto skip an initialisation that is still in
// scope at its label.
void write_true_stub(NamedType* type, Procedure* m, Output& out) {
  const char* tn = cplusplus_type_name(type);
  const char* holder = cplusplus_interface_name(type_interface(m->object));
  const bool v = ur_kind(m->return_type) != kind_void;
  out.f("void _%s_%s_stub (tevCall _call)\n{\n    %sStatus _status;\n", tn,
        cplusplus_simple_name(m->name), holder);
  each<Argument>(m->arguments, [&](Argument* a) {
    out.f("    %s %s",
          ur_kind(a->type) == kind_object ? cplusplus_return_type(a->type)
                                          : cplusplus_type_name(a->type),
          cplusplus_argument_name(a));
    // The method receives a class sequence without an added level of pointer, so it can only fill
    // an object that already exists. Nothing is read for an Out argument, so the object is made
    // right in the declaration.
    if (a->direction == Out && is_class_sequence(a->type))
      out.f(" = new _%s_sequence", cplusplus_type_name(ur_type(a->type)));
    else
      out.put(" = {}");
    out.put(";\n");
  });
  if (v) out.f("  %s _retvalue = {};\n", cplusplus_return_type(m->return_type));
  out.f("    %s *_realobj;\n\n", tn);
  out.f("    _realobj = (%s *) tevObject::InputObject(_call, tev_TRUE, %s::TEVClassRecord);\n", tn,
        tn);
  each<Argument>(m->arguments, [&](Argument* a) {
    // Out arguments are not read from the call; they keep the initial value from their
    // declaration.
    if (a->direction == Out) return;
    const bool class_seq = is_class_sequence(a->type);
    // An InOut sequence object is made here and filled by the input.
    if (a->direction == InOut && class_seq)
      out.f("    %s = new _%s_sequence;\n", cplusplus_argument_name(a),
            cplusplus_type_name(ur_type(a->type)));
    emit_cplusplus_input(out, a->type, a->def, cplusplus_argument_name(a),
                         is_array(a->type) || class_seq,
                         ur_kind(a->type) == kind_object ||
                             (ur_kind(a->type) == kind_sequence && a->direction == In));
  });
  // A method is never called with arguments that failed to arrive.
  emit_input_check(out);
  emit_guarded_call(out, "tev::FinishParameters(_call, (void *) _realobj)");
  // returnCode is cleared before the call because its value afterwards chooses between the normal
  // reply and SendException.
  out.put("    _status.returnCode = NULL;\n    _status.callerPassport = _call->call.ca_caller;\n");
  // A method get with a result, an In integer a and an Out record r gives: _retvalue =
  // _realobj->get (&_status, a, &r);
  out.f("    %s_realobj->%s (&_status", v ? "_retvalue = " : "", cplusplus_method_name(m));
  each<Argument>(m->arguments,
                 [&](Argument* a) { out.f(", %s%s", call_prefix(a), cplusplus_argument_name(a)); });
  out.put(");\n\n");
  // The variable is looked up while the stubs are generated, not when the server runs. Its mere
  // presence counts, even with an empty value.
  if (!m->asynchronous || std::getenv("CPLUSPLUS_SEND_REPLY_ON_ASYNCH") != nullptr) {
    const char* exceptions = list_size(m->exceptions) > 0 ? "tev_TRUE" : "tev_FALSE";
    // An array result is a pointer in C++ (see cplusplus_return_type), so the emitters get the
    // dereferenced value, or 0 when the method returned NULL.
    const std::string x =
        is_array(m->return_type) ? "((_retvalue == NULL) ? 0 : *_retvalue)" : "_retvalue";
    // The size of the reply is passed to BeginReply before any value is written. The sizing and
    // output passes must therefore cover the same values in the same order, result first and then
    // the Out and InOut arguments, with the same exceptions flag.
    out.put("    if (_status.returnCode == NULL) {\n\ttev_Cardinal _dSize, _argSize = 0;\n");
    out.f("\t_argSize=tev::BeginSizingReply(_call, %s);\n", exceptions);
    emit_cplusplus_sizeof(out, m->return_type, x);
    each<Argument>(m->arguments, [&](Argument* a) {
      if (a->direction != In) emit_cplusplus_sizeof(out, a->type, reply_expression(a));
    });
    emit_guarded_call(out, std::string("tev::BeginReply (_call, ") + exceptions + ", _argSize)");
    if (v) emit_cplusplus_output(out, m->return_type, x);
    each<Argument>(m->arguments, [&](Argument* a) {
      if (a->direction != In) emit_cplusplus_output(out, a->type, reply_expression(a));
    });
    out.f(
        "\ttev::FinishReply (_call);\n\t}\n    else {\n\t%s_G::SendException (_call, &_status);\n  "
        "  }\n",
        holder);
  } else {
    out.put("    /* asynchronous method -- no reply */\n    tev::NoReply (_call);\n");
  }
  // Every path frees what the stub and its inputs allocated.
  out.put("faild:\n");
  each<Argument>(m->arguments,
                 [&](Argument* a) { emit_cplusplus_free(out, a->type, reply_expression(a)); });
  if (v) {
    // A returned string, and the storage of a returned record or array, stay with the method.
    if (is_array(m->return_type)) {
      // The emitted if has no braces and governs the one statement the free emitter writes next.
      // It is left out when nothing needs freeing, since it would then attach to the return that
      // follows.
      if (needs_free_cplusplus(m->return_type)) out.put("\tif (_retvalue != NULL)\n\t");
      emit_cplusplus_free(out, m->return_type, "*_retvalue");
    } else if (!is_cstring_sequence(m->return_type)) {
      emit_cplusplus_free(out, m->return_type, "_retvalue");
    }
  }
  out.put("    return;\n}\n\n");
}

}  // namespace

// Writes the stubs first, then the code that registers them. At load time the constructor of the
// static instance calls <I>__InitializeServer, which calls <I>__Initialize and then sets the stub
// of each method.
void write_cplusplus_server_stubs(Interface* interface, Output& out) {
  const char* i = cplusplus_interface_name(interface);
  out.f("#include <tev.hh>\n#include \"%s.hh\"\n\n", translate_header_name(i).c_str());
  out.f(
      "extern \"C\" {\n#include <stdio.h>\n#include <stdlib.h>\n#include <string.h>\n};\nextern "
      "tev_Class %sClasses;\n\n",
      i);
  each<NamedType>(interface->classes, [&](NamedType* t) {
    // Only an object type has the description->object that the next statement reads.
    if (type_kind(t) != kind_object) return;
    each<Procedure>(t->description->object->methods,
                    [&](Procedure* m) { write_true_stub(t, m, out); });
  });
  each<NamedType>(interface->classes, [&](NamedType* t) { write_method_record_defines(t, out); });
  out.put(
      "\n\n/* the following is all done to achieve load-time module initialization.\n"
      "   We declare a private class which only has one instance, statically declared.\n"
      "   We use the constructor of the class to do all the initializations we need\n"
      "   for the module, trusting that the single static instance of the class will\n"
      "   be initialized before the user code is given control. */\n\n");
  out.f("class _%s_InitializeServerClass {\n\n public:\n\n  _%s_InitializeServerClass();\n};\n\n",
        i, i);
  out.f("static class _%s_InitializeServerClass _%s_InitializationInstance;\n\n", i, i);
  // The static flag makes repeated calls harmless, so the function may also be called directly
  // besides from the constructor.
  out.f(
      "void %s__InitializeServer(void)\n{\n\tstatic int initialized = 0;\n\n\tif (initialized) "
      "return;\n"
      "\tinitialized = 1;\n\n\t%s__Initialize();\n",
      i, i);
  each<NamedType>(interface->classes, [&](NamedType* t) {
    if (type_kind(t) != kind_object) return;
    const char* tn = cplusplus_type_name(t);
    each<Procedure>(t->description->object->methods, [&](Procedure* m) {
      // The two names differ on purpose of use: for a method "delete" of T without a synonym, the
      // record is MethodRecord_T_tevdelete but the stub is _T_delete_stub. The stub name must be
      // spelled as write_true_stub defines it.
      out.f("\ttev_SetMethodStubProc(MethodRecord_%s_%s, (tev_StubProc) _%s_%s_stub);\n", tn,
            cplusplus_method_name(m), tn, cplusplus_simple_name(m->name));
    });
  });
  // The leading brace closes <I>__InitializeServer, whose body was left open for the registrations
  // above.
  out.f(
      "}\n\n_%s_InitializeServerClass::_%s_InitializeServerClass()\n{\n\t%s__InitializeServer();\n}"
      "\n\n",
      i, i, i);
}

}  // namespace cxxgen
