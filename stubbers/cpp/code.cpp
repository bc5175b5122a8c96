// The code file <I>.cpp: the exception functions of <I>_G, the marshalling members and sequence
// classes, the client side of every object type, and the load-time registration.
#include <string>

#include "emit.h"
#include "kinds.h"
#include "names.h"
#include "writers.h"

namespace cxxgen {
namespace {

bool has_value(Exception* e) {
  return ur_kind(exception_type(e)) != kind_void;
}

// An exception value's expression: arrays are held through a pointer to the whole array.
std::string exception_value(NamedType* type, const char* prefix, const char* e) {
  return std::string(is_array(type) ? "*" : "") + prefix + "values." + e + "_Value";
}

void write_exception_table(Interface* interface, Output& out) {
  if (list_size(interface->exceptions) == 0) return;
  const char* i = cplusplus_interface_name(interface);
  out.f("static struct %s_Exceptions_s exnstr = {", i);
  bool first = true;
  each<Exception>(interface->exceptions, [&](Exception* e) {
    if (!is_own_exception(interface, e)) return;
    out.f("\n\t%s(tev_Exception) 0\t//%s", first ? " " : ",", exception_name(e));
    if (e->corba_rep_id != nullptr) out.f("(CORBA rep = \"%s\")", e->corba_rep_id);
    first = false;
  });
  out.f("\n};\n\nstruct %s_Exceptions_s * %s_G::Exceptions()\n{\n\treturn(&exnstr);\n}\n\n", i, i);
}

// Frees the value of the user exception a status holds: a failure after it was read (or while
// it was read) puts the failure's code in its place, and the caller never sees the value.
void write_free_exception_value(Interface* interface, Output& out) {
  const char* i = cplusplus_interface_name(interface);
  out.f("static void %sFreeExceptionValue (%sStatus *_val)\n{\n", i, i);
  out.put(
      "\tif (_val->returnCode == NULL || _val->returnCode == tev::ProtocolError)\n\t\treturn;\n");
  each<Exception>(interface->exceptions, [&](Exception* e) {
    NamedType* type = exception_type(e);
    const bool block = is_record_or_union(type) || is_array(type);
    if (!has_value(e) || !(block || needs_free_cplusplus(type))) return;
    const char* en = cplusplus_exception_name(e);
    out.f("\telse if (_val->returnCode == %s) {\n\t", en);
    emit_cplusplus_free(out, type, exception_value(type, "_val->", en));
    if (block) out.f("\t\tfree(_val->values.%s_Value);\n", en);
    out.put("\t}\n");
  });
  out.put("}\n\n");
}

void write_catch_exception(Interface* interface, Output& out) {
  const char* i = cplusplus_interface_name(interface);
  write_free_exception_value(interface, out);
  out.f("static void %sCatchException (tevCall _call, %sStatus *_val, tev_Cardinal _ecode)\n{\n", i,
        i);
  out.put(
      "\tif (_ecode > tev_MethodOfCall(&_call->call)->me_exceptionCount || _ecode == 0) {\n"
      "\t\t_val->returnCode = tev::ProtocolError;\n"
      "\t\t_val->values.anyvalue = (tev_Cardinal) tev_ProtocolException_Unknown;\n\t}\n\telse {\n"
      "\t\t_val->returnCode = tev::ExceptionOfMethod(tev_MethodOfCall(&_call->call), _ecode);\n"
      "\t\tif (_val->returnCode == NULL) {\n"
      "\t\t\t_val->returnCode = tev::ProtocolError;\n"
      "\t\t\t_val->values.anyvalue = (tev_Cardinal) tev_ProtocolException_Unknown;\n"
      "\t\t\treturn;\n\t\t}\n\n");
  each<Exception>(interface->exceptions, [&](Exception* e) {
    if (!has_value(e)) return;
    NamedType* type = exception_type(e);
    const char* en = cplusplus_exception_name(e);
    out.f("\t\telse if (_val->returnCode == %s)\n\t\t\t{\n\t\t\t", en);
    if (is_record_or_union(type) || is_array(type))
      out.f("\t_val->values.%s_Value = (%s) calloc(1, sizeof(%s));\n\t\t\t", en,
            cplusplus_return_type(type), cplusplus_type_name(type));
    emit_cplusplus_input(out, type, e->def, exception_value(type, "_val->", en),
                         is_record_or_union(type) || is_array(type), false);
    emit_input_check(out);
    out.put("\t\t\t}\n");
  });
  out.f(
      "\n\t}\n\treturn;\nfaild:\n\t%sFreeExceptionValue (_val);\n"
      "\t_val->returnCode = tev::ProtocolError;\n"
      "\t_val->values.anyvalue = (tev_Cardinal) _call[0].call.ca_pe;\n"
      "\tif (_val->values.anyvalue == (tev_Cardinal) tev_ProtocolException_Success)\n"
      "\t\t_val->values.anyvalue = (tev_Cardinal) tev_ProtocolException_Unknown;\n}\n\n",
      i);
}

// Values narrower than int arrive promoted through the variable arguments.
std::string va_arg_of(NamedType* type) {
  const TypeKind k = ur_kind(type);
  const char* r = cplusplus_return_type(type);
  if (k == kind_shortreal) return "(float) va_arg(ap, double)";
  if (is_one_of(k, {kind_byte, kind_boolean, kind_character, kind_shortcharacter, kind_shortinteger,
                    kind_shortcardinal, kind_enumeration}))
    return std::string("(") + r + ") va_arg(ap, int)";
  return std::string("va_arg(ap, ") + r + ")";
}

void write_raise_exception(Interface* interface, Output& out) {
  const char* i = cplusplus_interface_name(interface);
  out.f(
      "#include <stdarg.h>\n\nvoid %s_G::RaiseException (%sStatus *stat, tev_Exception "
      "exception...)\n",
      i, i);
  out.put(
      "{\n\tva_list ap; va_start(ap, exception);\n\tstat->returnCode = exception;\n\tif (exception "
      "== NULL)\n\t\t;\n");
  each<Exception>(interface->exceptions, [&](Exception* e) {
    if (!has_value(e)) return;
    const char* en = cplusplus_exception_name(e);
    out.f("\telse if (stat->returnCode == %s)\n\t\t{\n\t\t\tstat->values.%s_Value = %s;\n\t\t}\n",
          en, en, va_arg_of(exception_type(e)).c_str());
  });
  out.put("\tva_end(ap);\n\treturn;\n}\n\n");
}

void write_send_exception(Interface* interface, Output& out) {
  const char* i = cplusplus_interface_name(interface);
  out.f("#include <stdarg.h>\n\nint %s_G::SendException (tevCall _call, %sStatus *stat)\n", i, i);
  out.put(
      "{\n  tev_Cardinal _dSize, _argSize = 0;\n  tev_Cardinal eCode = 0, i, limit;\n  tev_Method "
      "m;\n"
      "  m = tev_MethodOfCall(&_call->call);\n  limit = m->me_exceptionCount;\n"
      "  for (i = 1;  i <= limit;  i += 1)\n    if (tev::ExceptionOfMethod(m, i) == "
      "stat->returnCode)\n"
      "      {eCode = i; break;}\n");
  // A code that the method does not declare (such as a protocol error of a call that the method
  // made itself) is answered with the protocol exception Unknown.
  out.put(
      "  if (eCode == 0) {\n"
      "    _argSize = tev::BeginSizingException(_call, (tev_Cardinal) -(int) "
      "tev_ProtocolException_Unknown);\n"
      "    if (tev::BeginException (_call, (tev_Cardinal) -(int) tev_ProtocolException_Unknown, "
      "_argSize))\n"
      "      tev::FinishException (_call);\n    return(0);\n  }\n");
  out.put(
      "  _argSize = tev::BeginSizingException(_call, eCode);\n  if (stat->returnCode == NULL)\n    "
      "(void) 0;\t/* can't happen */\n");
  each<Exception>(interface->exceptions, [&](Exception* e) {
    if (!has_value(e)) return;
    const char* en = cplusplus_exception_name(e);
    out.f("  else if (stat->returnCode == %s) {\n", en);
    emit_cplusplus_sizeof(out, exception_type(e), exception_value(exception_type(e), "stat->", en));
    out.put("  }\n");
  });
  emit_guarded_call(out, "tev::BeginException (_call, eCode, _argSize)");
  out.put("  if (stat->returnCode == NULL)\n    (void) 0;\t/* can't happen*/\n");
  each<Exception>(interface->exceptions, [&](Exception* e) {
    if (!has_value(e)) return;
    const char* en = cplusplus_exception_name(e);
    out.f("  else if (stat->returnCode == %s) {\n", en);
    emit_cplusplus_output(out, exception_type(e), exception_value(exception_type(e), "stat->", en));
    out.put("\t}\n");
  });
  out.put("  tev::FinishException (_call);\nfaild:\n  return(0);\n}\n\n");
}

void write_cast_down_ancestors(NamedType* type, Output& out) {
  each<NamedType>(ur_type(type)->description->object->superclasses, [&](NamedType* s) {
    NamedType* a = ur_type(s);
    if (a->marked) return;
    out.f("\telse if (cast_to == %s::TEVClassRecord)\n\t\treturn ((void *)((class %s *) this));\n",
          cplusplus_type_name(a), cplusplus_type_name(a));
    a->marked = 1;
    write_cast_down_ancestors(a, out);
  });
}

// An In argument is its name; an Out or InOut one is dereferenced unless it is passed as a
// pointer or class already.
std::string argument_expression(Argument* a) {
  const char* name = cplusplus_argument_name(a);
  if (a->direction == In) return name;
  if (is_one_of(ur_kind(a->type), {kind_record, kind_union, kind_array}) ||
      is_class_sequence(a->type))
    return name;
  return std::string("*") + name;
}

void write_client_stub(Interface* interface, NamedType* type, Procedure* m, Output& out) {
  const char* i = cplusplus_interface_name(interface);
  const char* t = cplusplus_type_name(type);
  const char* mn = cplusplus_method_name(m);
  const char* r = return_text(m->return_type);
  const bool v = ur_kind(m->return_type) != kind_void;
  const bool singleton = type->description->object->singleton != nullptr;
  out.f("%s %s::%s (%sStatus *_status", r, t, mn, i);
  each<Argument>(m->arguments, [&](Argument* a) {
    out.f(", %s %s", cplusplus_parameter_type(a->type, static_cast<Mode>(a->direction)),
          cplusplus_argument_name(a));
  });
  out.put(")\n{\n");
  if (v) out.f("\t%s _retvalue = {};\n", r);
  out.put("\ttevCall_s _call[1];\n\ttev_Cardinal _dSize, _argSize = 0;\n");
  if (method_has_reply(m)) out.put("\ttev_ProtocolException _perror;\n\ttev_Cardinal _scode;\n");
  if (is_cacheable(m))
    out.f(
        "\tif (this->Cached_Value_for__%s__Bound)\n\t   {\n\t    _status->returnCode = NULL;\n"
        "\t    return (this->Cached_Value_for__%s);\n\t   };\n\n",
        mn, mn);
  // A call that never started is not finished.
  out.f(
      "\tif (!tev::StartCall (_call, this->TEVGetKernelServer(), %s::TEVClassRecord, "
      "MethodRecord_%s_%s)) {\n",
      cplusplus_type_name(m->object), t, mn);
  out.put(
      "\t\t_status->returnCode = tev::ProtocolError;\n"
      "\t\t_status->values.anyvalue = (tev_Cardinal) tev_ProtocolException_Unknown;\n");
  out.f("\t\treturn%s;\n\t}\n", v ? " (_retvalue)" : "");
  if (!singleton)
    emit_sizing_statement(out,
                          "tev::SizeOfObjectID(_call, this->TEVGetRPCObject(), tev_TRUE, NULL)");
  each<Argument>(m->arguments, [&](Argument* a) {
    if (a->direction != Out) emit_cplusplus_sizeof(out, a->type, argument_expression(a));
  });
  emit_guarded_call(out, "tev::StartRequest (_call, _argSize)");
  if (!singleton)
    emit_guarded_call(out, "tev::OutputObjectID (_call, this->TEVGetRPCObject(), tev_TRUE, NULL)");
  each<Argument>(m->arguments, [&](Argument* a) {
    if (a->direction != Out) emit_cplusplus_output(out, a->type, argument_expression(a));
  });
  emit_guarded_call(out, "tev::FinishRequest (_call)");
  if (method_has_reply(m)) {
    out.put(
        "\t_perror = tev::WaitForReply (_call, &_scode);\n\tif (TEV_ERRNOK(_call[0].err)) goto "
        "faild;\n"
        "\tif (_perror != tev_ProtocolException_Success) {\n\t\t_status->returnCode = "
        "tev::ProtocolError;\n"
        "\t\t_status->values.anyvalue = (tev_Cardinal) _perror;\n\t\tgoto returnnow;\n\t}\n"
        "\tif (_scode == 0)\n\t\t{\n\t\t_status->returnCode = NULL;\n\t");
    if (!v) {
      out.put("\t/* no return value */\n");
    } else {
      NamedType* rt = m->return_type;
      const bool block = is_array(rt) && dimension_count(rt) == 1 &&
                         is_one_of(ur_kind(element_type(rt)), {kind_byte, kind_shortcharacter});
      std::string e = "_retvalue";
      if (block)
        e = std::string("* (") +
            (ur_kind(element_type(rt)) == kind_byte ? "tev_Byte *" : "tev_CString") +
            " *) &_retvalue";
      emit_cplusplus_input(out, rt, m->def, e, !block && (is_record_or_union(rt) || is_array(rt)),
                           true);
      emit_input_check(out);
      if (is_cacheable(m))
        out.f(
            "\t\tif "
            "(!this->Cached_Value_for__%s__Bound)\n\t\t\t{\n\t\t\tthis->Cached_Value_for__%s = "
            "_retvalue;\n"
            "\t\t\tthis->Cached_Value_for__%s__Bound = tev_TRUE;\n\t\t\t};\n",
            mn, mn, mn);
    }
    each<Argument>(m->arguments, [&](Argument* a) {
      if (a->direction == In) return;
      const char* name = cplusplus_argument_name(a);
      // An InOut string or optional is replaced by what the reply holds; the old one goes first.
      if (a->direction == InOut &&
          (is_cstring_sequence(a->type) || ur_kind(a->type) == kind_optional)) {
        emit_cplusplus_free(out, a->type, std::string("*") + name);
        out.f("\t*%s = NULL;\n", name);
      }
      // A sequence object that the caller holds through a pointer is refilled when InOut and
      // made afresh when Out.
      if (ur_kind(a->type) == kind_sequence && !is_cstring_sequence(a->type) &&
          !is_class_sequence(a->type))
        out.f("\t*%s = %s_G::Input_%s (_call, %s);\n", name, cplusplus_home_interface(a->type),
              cplusplus_simple_name(a->type->name),
              a->direction == InOut ? (std::string("*") + name).c_str() : "NULL");
      else
        emit_cplusplus_input(out, a->type, 0, name, true, false);
      emit_input_check(out);
    });
    out.put("\t}");
    if (list_size(m->exceptions) > 0) {
      out.f("\n\telse\n\t\t%sCatchException (_call, _status, _scode);\n", i);
      out.f(
          "\tif (!tev::ReplyRead(_call) || TEV_ERRNOK(_call[0].err)) {\n"
          "\t\t%sFreeExceptionValue (_status);\n\t\tgoto faild;\n\t}\n",
          i);
    } else {
      out.put(
          "\n\telse {\n\t\t_status->returnCode = tev::ProtocolError;\n"
          "\t\t_status->values.anyvalue = (tev_Cardinal) tev_ProtocolException_Unknown;\n\t}\n");
      emit_guarded_call(out, "tev::ReplyRead(_call)");
    }
  } else {
    out.put("\t_status->returnCode = NULL;\n");
  }
  out.put(
      "\tgoto returnnow;\nfaild:\n\t_status->returnCode = tev::ProtocolError;\n"
      "\t_status->values.anyvalue = (tev_Cardinal) _call[0].call.ca_pe;\n"
      "\tif (_status->values.anyvalue == (tev_Cardinal) tev_ProtocolException_Success)\n"
      "\t\t_status->values.anyvalue = (tev_Cardinal) tev_ProtocolException_Unknown;\n"
      "returnnow:\n\ttev::FinishCall (_call);\n\treturn");
  out.put(v ? "(_retvalue)" : "");
  out.put(";\n}\n\n");
}

void write_client_side(Interface* interface, NamedType* type, Output& out) {
  const char* t = cplusplus_type_name(type);
  out.f("tev_Class %s::TEVClassRecord = NULL;\n\n", t);
  write_method_record_defines(type, out);
  out.f(
      "class %s * %s::TEVCreateFromSBH (tev_CString sbh)\n{\n\treturn (%s *) tev::SBHToObject(sbh, "
      "%s::TEVClassRecord);\n}\n\n",
      t, t, t, t);
  out.f(
      "class %s * %s::TEVQuaT (class tevObject *from)\n{\n\treturn((class %s *) (from->TEVCastDown "
      "(%s::TEVClassRecord)));\n}\n\n",
      t, t, t, t);
  out.f(
      "void * %s::TEVCastDown (tev_Class cast_to)\n{\n\tif (cast_to == NULL)\n\t\treturn((void "
      "*)((class tevObject *) this));\n"
      "\telse if (cast_to == %s::TEVClassRecord)\n\t\treturn ((void *) this);\n",
      t, t);
  clear_class_marks(type);
  ur_type(type)->marked = 1;
  write_cast_down_ancestors(type, out);
  out.put("\telse return (NULL);\n}\n\n");
  Class* c = type->description->object;
  out.f(
      "%s::%s ()\n{\n\tthis->TEVInstanceClassRecord = "
      "%s::TEVClassRecord;\n\tthis->TEVSetMostSpecificObject((void *) this);\n",
      t, t, t);
  each<Procedure>(c->methods, [&](Procedure* m) {
    if (is_cacheable(m))
      out.f("\tCached_Value_for__%s__Bound = tev_FALSE;\n", cplusplus_method_name(m));
  });
  out.f("}\n\n%s::~%s ()\n{\n}\n\n", t, t);
  each<Procedure>(c->methods, [&](Procedure* m) { write_client_stub(interface, type, m, out); });
  out.f("static class tevObject * Create_%s(tev_KernelObject obj) {\n\tclass %s *nobj = new %s;\n",
        t, t, t);
  out.put(
      "\tnobj->TEVSetRPCObject(obj);\n\ttev::SetLanguageSpecificObject(obj, (class tevObject *) "
      "nobj);\n"
      "\treturn ((class tevObject *) nobj);\n}\n\n");
}

const char* quoted_or_null(Output& scratch, const char* text) {
  if (text == nullptr) return "NULL";
  scratch = Output();
  scratch.string_literal(text);
  return scratch.text().c_str();
}

void write_registration(Interface* interface, Output& out) {
  const char* i = cplusplus_interface_name(interface);
  out.put(
      "/* the following is all done to achieve load-time module initialization.\n"
      "   We declare a private class which only has one instance, statically declared.\n"
      "   We use the constructor of the class to do all the initializations we need\n"
      "   for the module, trusting that the single static instance of the class will\n"
      "   be initialized before the user code is given control. */\n\n");
  out.f("class _%s_RegistrationClass {\n\n public:\n\n  _%s_RegistrationClass();\n};\n\n", i, i);
  out.f("static class _%s_RegistrationClass _%s_RegistrationInstance;\n\n", i, i);
  out.f(
      "void %s__Initialize(void)\n{\n  static int initialized = 0;\n  if (initialized)\n    "
      "return;\n  initialized = 1;\n\n",
      i);
  // Imported interfaces come first: their exception tables are filled before this one's methods
  // name them, whatever order the loader constructs the modules in.
  for (Interface* imported : imported_interfaces(interface))
    out.f("  %s__Initialize();\n", cplusplus_interface_name(imported));
  out.put("  tev::EnterOTMu();\n");
  Output q1, q2;
  each<Exception>(interface->exceptions, [&](Exception* e) {
    if (!is_own_exception(interface, e)) return;
    out.f("  exnstr.%s = tev::DefineException", cplusplus_simple_name(e->name));
    if (e->corba_rep_id != nullptr)
      out.f("(NULL, %s);\n", quoted_or_null(q1, e->corba_rep_id));
    else {
      const std::string iname = quoted_or_null(q1, interface_name(interface));
      out.f("(%s, %s);\n", iname.c_str(), quoted_or_null(q2, exception_name(e)));
    }
  });
  each<NamedType>(interface->classes, [&](NamedType* type) {
    Class* c = class_object(type);
    const char* t = cplusplus_type_name(type);
    out.f("  {\t// for definition of %s\n", t);
    const int supers = list_size(c->superclasses);
    if (supers > 0) {
      out.f("    static tev_CString Superclass_IDs[%d] = {\n", supers);
      bool first = true;
      each<NamedType>(c->superclasses, [&](NamedType* s) {
        out.f("%s\t(tev_CString) %s", first ? "" : ",\n",
              quoted_or_null(q1, ur_type(s)->uid != nullptr ? ur_type(s)->uid : ""));
        first = false;
      });
      out.put("\n\t};\n");
    }
    out.f("    tev_Class t;\n    %s::TEVClassRecord = t = tev::DefineObjectType(\n", t);
    const std::string full = std::string(interface_name(interface)) + "." + type_name(type);
    out.f("\t%s,\t/* TEV name */\n", quoted_or_null(q1, full.c_str()));
    out.f("\t%s,\t/* Brand */\n", quoted_or_null(q1, c->brand != nullptr ? c->brand : ""));
    out.f("\t%s,\t/* id */\n", quoted_or_null(q1, type->uid != nullptr ? type->uid : ""));
    out.f("\t%s,\t/* singleton */\n", quoted_or_null(q1, c->singleton));
    out.f("\t%s,\t/* optional? */\n\t%s,\t/* collectible? */\n",
          c->optional ? "tev_kernelTRUE" : "tev_kernelFALSE",
          c->collectible ? "tev_kernelTRUE" : "tev_kernelFALSE");
    out.f("\t%s,\t/* authentication */\n", quoted_or_null(q1, c->authentication));
    out.f("\t%d,\t/* number of methods */\n", list_size(c->methods));
    if (supers > 0)
      out.f("\t%d,\t/* number of superclasses */\n\tSuperclass_IDs\t/* IDs of superclasses */);\n",
            supers);
    else
      out.put("\t0,\t/* number of superclasses */\n\tNULL\t/* no superclass uids */);\n");
    out.f("    tevObject::RegisterSurrogateCreator(t, Create_%s);\n", t);
    unsigned index = 0;
    each<Procedure>(c->methods, [&](Procedure* m) {
      out.f("    {\t//for method %s\n", procedure_name(m));
      const int count = list_size(m->exceptions);
      if (count > 0) {
        out.f("      tev_Exception exns[%d];\n", count);
        int k = 0;
        each<Exception>(m->exceptions, [&](Exception* e) {
          // An imported exception comes from its own interface's table.
          if (is_own_exception(interface, e))
            out.f("      exns[%d] = exnstr.%s;\n", k, cplusplus_simple_name(e->name));
          else
            out.f("      exns[%d] = %s;\n", k, cplusplus_exception_name(e));
          ++k;
        });
      } else {
        out.put("      tev_Exception *exns = NULL;\n");
      }
      out.f(
          "      tev::DefineMethod(t,\n\t%u,\t//method index\n\t%s,\t//name\n\t%u,\t//method ID\n",
          index, quoted_or_null(q1, procedure_name(m)), static_cast<unsigned>(m->id));
      out.f(
          "\t%s,\t//cacheable\n\t%s,\t//asynchronous\n\t%d,\t//num. exns\n\texns);\t//the "
          "exceptions\n",
          m->functional ? "tev_kernelTRUE" : "tev_kernelFALSE",
          m->asynchronous ? "tev_kernelTRUE" : "tev_kernelFALSE", count);
      out.f("    }\t//end method %s\n", procedure_name(m));
      ++index;
    });
    out.f("    tev::ObjectTypeDefined(t);\n  }\t// end definition of %s\n", t);
  });
  out.put("  tev::ExitOTMu();\n}\n\n");
  out.f("_%s_RegistrationClass::_%s_RegistrationClass()\n{\n\t%s__Initialize();\n}\n\n", i, i, i);
}

}  // namespace

void write_method_record_defines(NamedType* type, Output& out) {
  NamedType* end = ur_type(type);
  if (ur_kind(end) != kind_object) return;
  unsigned long index = 0;
  const char* t = cplusplus_type_name(type);
  each<Procedure>(end->description->object->methods, [&](Procedure* m) {
    out.f("#define MethodRecord_%s_%s ((%s::TEVClassRecord)->cl_methods + %lu)\n", t,
          cplusplus_method_name(m), t, index++);
  });
  out.put("\n");
}

void write_cplusplus_common(Interface* interface, Output& out) {
  out.f("#include <tev.hh>\n#include \"%s.hh\"\n\n",
        translate_header_name(cplusplus_interface_name(interface)).c_str());
  out.put("extern \"C\" {\n#include <stdio.h>\n#include <stdlib.h>\n#include <string.h>\n};\n");
  write_exception_table(interface, out);
  write_catch_exception(interface, out);
  write_raise_exception(interface, out);
  write_send_exception(interface, out);
  each<NamedType>(interface->types,
                  [&](NamedType* t) { write_marshalling_members(interface, t, out); });
  each<NamedType>(interface->types, [&](NamedType* t) { write_sequence_class_members(t, out); });
  each<NamedType>(interface->classes, [&](NamedType* t) { write_client_side(interface, t, out); });
  write_registration(interface, out);
}

}  // namespace cxxgen
