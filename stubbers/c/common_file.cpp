// The common file of an interface: class records, dispatchers, user data, exception codes and
// their binder, the marshalling functions and sequence operations of its types, and the general
// initialization that defines the interface to the kernel.
#include <algorithm>
#include <cstring>

#include "files.h"
#include "header_map.h"
#include "items.h"
#include "kinds.h"
#include "names.h"
#include "predicates.h"
#include "report.h"
#include "ttyview.h"
#include "type_order.h"

namespace cgen {
namespace {

using stubs::c_literal_text;
using stubs::Items;

bool is_object_type(NamedType* type) {
  return type_kind(type) == kind_object;
}

// The position of method in the method list of the object type that declares it.
int method_index(Procedure* method) {
  Class* c = class_object(method->object);
  int index = 0;
  for (Procedure* m : Items<Procedure>(c != nullptr ? c->methods : nullptr)) {
    if (m == method) return index;
    ++index;
  }
  return 0;
}

const char* result_text(Procedure* m) {
  return type_ur_kind(m->return_type) == kind_void ? "void" : c_return_type(m->return_type);
}

void write_dispatchers(Context& context, NamedType* type, EmittedNames& emitted) {
  stubs::Output& out = context.out;
  const char* t = c_type_name(type);
  emitted.forget();
  for (Procedure* m : Items<Procedure>(class_object(type)->methods)) {
    const char* name = c_simple_name(m->name);
    if (emitted.was_emitted(name)) continue;
    emitted.note(name);
    const char* r = result_text(m);
    const bool returns = std::strcmp(r, "void") != 0;
    out.put("%s %s_%s (%s _handle", r, t, name, t);
    for (Argument* a : Items<Argument>(m->arguments))
      out.put(", %s %s", c_parameter_type(a->type, static_cast<PassingMode>(a->direction), false),
              c_argument_name(a));
    out.put(", TEV_C_ENVIRONMENT *_status)\n{\n");
    auto argument_types = [&] {
      for (Argument* a : Items<Argument>(m->arguments))
        out.put(", %s", c_parameter_type(a->type, static_cast<PassingMode>(a->direction), false));
    };
    out.put("  %s (*_f)(%s", r, t);
    argument_types();
    out.put(", TEV_C_ENVIRONMENT *);\n");
    out.put("  _f = (%s (*)(%s", r, t);
    argument_types();
    out.put(", TEV_C_ENVIRONMENT *)) _TEV_C_FindMethod (_handle, _%s__TEVType, %d);\n", t,
            method_index(m));
    out.put("  _status->_major = TEV_C_NO_EXCEPTION;\n");
    out.put("  _status->ptr = TEV_NIL;\n");
    out.put("  _status->freeRoutine = (void(*)(void *)) 0;\n");
    out.put("  _status->returnCode = (tev_Exception) 0;\n");
    out.put("%s(*_f)(_handle", returns ? "  return (" : "  ");
    for (Argument* a : Items<Argument>(m->arguments)) out.put(", %s", c_argument_name(a));
    out.put(", _status%s);\n}\n\n", returns ? ")" : "");
  }
}

void write_user_data_accessors(Context& context, NamedType* type) {
  const char* t = c_type_name(type);
  context.out.put("void %s__SetUserData (%s self, void *userData)\n", t, t);
  context.out.put("{\n  ((TEV_C_Object *) self)->data = userData;\n}\n\n");
  context.out.put("void *%s__GetUserData (%s self)\n", t, t);
  context.out.put("{\n  return(((TEV_C_Object *) self)->data);\n}\n\n");
}

void write_binder_arm(Context& context, Exception* e) {
  stubs::Output& out = context.out;
  out.put("  else if (stat->returnCode == ex_%s) {\n", c_exception_name(e));
  if (exception_type(e) == nullptr) {
    out.put("    stat->ptr = TEV_NIL;\n");
    out.put("    stat->freeRoutine = ((void (*) (void *)) 0);\n");
    out.put("  }\n");
    return;
  }
  NamedType* v = ur_type(exception_type(e));
  const char* vn = c_type_name(v);
  const TypeKind kind = type_kind(v);
  if (kind == kind_object) {
    // The value of an object exception is the object itself; the runtime's marker keeps
    // CORBA_exception_free from freeing it.
    out.put("    stat->ptr = (void *) va_arg (ap, %s);\n", vn);
    out.put("    stat->freeRoutine = _TEV_C_FreeObjectValue;\n");
    out.put("  }\n");
    return;
  }
  out.put("    stat->ptr = (void *) tev_must_malloc (sizeof (%s));\n", vn);
  const stubs::Primitive* primitive = stubs::primitive_of(kind);
  if (kind == kind_array) {
    const char* r = c_return_type(v);
    out.put("    memcpy ((void *)((%s)stat->ptr), (void *) va_arg(ap, %s), sizeof(%s));\n", r, r,
            vn);
  } else if (kind == kind_record || kind == kind_union || is_plain_sequence(v)) {
    out.put("    *(%s*)stat->ptr = %sva_arg (ap, %s);\n", vn, "*",
            c_parameter_type(v, mode_in, false));
  } else if (kind == kind_shortreal) {
    out.put("    *(%s*)stat->ptr = %sva_arg (ap, %s);\n", vn, "(float) ", "double");
  } else if ((primitive != nullptr && primitive->narrower_than_int) || kind == kind_enumeration) {
    // What is narrower than int arrives promoted to int.
    out.put("    *(%s*)stat->ptr = (%s) va_arg (ap, %s);\n", vn, vn, "int");
  } else {
    out.put("    *(%s*)stat->ptr = %sva_arg (ap, %s);\n", vn, "",
            c_parameter_type(v, mode_in, false));
  }
  if (needs_free_function(v)) {
    out.put("    stat->freeRoutine = (void (*) (void *)) %s__Free;\n", vn);
  } else {
    out.put("    stat->freeRoutine = ((void (*) (void *)) 0);\n");
  }
  out.put("  }\n");
}

void write_binder(Context& context) {
  stubs::Output& out = context.out;
  const char* i = c_interface_name(context.interface);
  out.put("#include <stdarg.h>\n\n");
  out.put("void %s__BindExceptionValue (TEV_C_ENVIRONMENT *stat, tev_Exception exception, ...)\n",
          i);
  out.put("{\n");
  out.put("  va_list ap;\n");
  out.put("  va_start (ap, exception);\n");
  out.put("  stat->_major = TEV_C_USER_EXCEPTION;\n");
  out.put("  stat->returnCode = exception;\n");
  out.put("  if (exception == NULL)\n");
  out.put("    /* no exception */;\n");
  for (Exception* e : Items<Exception>(context.interface->exceptions)) write_binder_arm(context, e);
  out.put("  else\n");
  out.put("    _tev_Assert(0, \"bad exn given to %s__BindExceptionValue\");\n", i);
  out.put("  va_end (ap);\n");
  out.put("}\n\n");
}

void write_string_sequence_operations(Context& context, NamedType* type, NamedType* element,
                                      bool wide) {
  stubs::Output& out = context.out;
  const char* t = c_type_name(type);
  const char* n = c_type_name(element);
  const char* x = wide ? "W" : "";
  out.put("void %s_Every (%s *h, void (*f)(%s *, void *), void * data)\n{\n", t, t, n);
  out.put("  %s *p;\n", n);
  out.put("  for (p = *h;  *p != 0;  p++) (*f)(p, data);\n}\n\n");
  out.put("void %s_Append (%s *h, %s item)\n{\n", t, t, n);
  out.put("  _TEV_C_Extend%sString (h, item, (CORBA_boolean) 1);\n", x);
  out.put("}\n\n");
  out.put("void %s_Push (%s *h, %s item)\n{\n", t, t, n);
  out.put("  _TEV_C_Extend%sString (h, item, (CORBA_boolean) 0);\n", x);
  out.put("}\n\n");
  out.put("void %s_Pop (%s *h, %s *item)\n{\n", t, t, n);
  out.put("  _TEV_C_Pop%sString (h, item);\n}\n\n", x);
  out.put("CORBA_unsigned_long %s_Length (%s *h)\n{\n", t, t);
  out.put("  if (h == TEV_NIL || *h == TEV_NIL) return 0;\n");
  out.put(wide ? "  return _TEV_C_SafeWStrlen((tev_character *)(*h));\n"
               : "  return (strlen((char *)(*h)));\n");
  out.put("}\n\n");
  out.put("%s * %s_Nth (%s *h, CORBA_unsigned_long n)\n{\n", n, t, t);
  out.put("  if (h == TEV_NIL || *h == TEV_NIL) return TEV_NIL;\n");
  out.put("  if (n >= %s((%s*)(*h)))\n", wide ? "_TEV_C_SafeWStrlen" : "strlen",
          wide ? "tev_character" : "char");
  out.put("    return TEV_NIL;\n");
  out.put("else return &((*h)[n]);\n");
  out.put("}\n\n");
  out.put("%s %s_Create (CORBA_unsigned_long sz, %s *p)\n{\n", t, t, n);
  out.put("  %s s;\n\n  if (p == TEV_NIL)\n", t);
  out.put("    {\n      s = tev_malloc(sz * sizeof(%s));\n", n);
  out.put("      if (s == TEV_NIL) {");
  out.put("        _TEV_C_MallocFailure(sz * sizeof(%s));", n);
  out.put("        return TEV_NIL; }\n");
  out.put("      memset((void *) s, 0, sz * sizeof(%s));\n", n);
  out.put("      return s;\n");
  out.put("    }\n  else\n    return p;\n}\n\n");
  out.put("void %s_Init (%s *s, CORBA_unsigned_long sz)\n", t, t);
  out.put("{\n  return;\n}\n\n");
}

void write_generic_sequence_operations(Context& context, NamedType* type, NamedType* element) {
  stubs::Output& out = context.out;
  const char* t = c_type_name(type);
  const char* n = c_type_name(element);
  const char* p = c_parameter_type(element, mode_in, false);
  NamedType* w = ur_type(element);
  const bool compound = is_compound(w);
  // An array argument is already the address of its elements.
  const bool by_address = compound || type_kind(w) == kind_array;
  const char* g = "(TEV_C_Sequence) h";
  const char* c = by_address ? "(char *) item" : "(char *) &item";
  const char* star = compound ? "" : "*";
  out.put("void %s_Every (%s *h, void (*f)(%s%s, void *), void * data)\n", t, t, p,
          compound ? "" : " *");
  out.put("{\n");
  out.put("  _TEV_C_EveryElement (%s, %s, sizeof(%s), %s);\n}\n\n", g,
          "(void (*)(void *, void *)) f", n, "(void *) data");
  out.put("void %s_Append (%s *h, %s item)\n{\n", t, t, p);
  out.put("  _TEV_C_AppendGeneric (%s, %s, sizeof(%s));\n", g, c, n);
  out.put("}\n\n");
  out.put("void %s_Push (%s *h, %s item)\n{\n", t, t, p);
  out.put("  _TEV_C_PushGeneric (%s, %s, sizeof(%s));\n", g, c, n);
  out.put("}\n\n");
  out.put("void %s_Pop (%s *h, %s %sitem)\n{\n", t, t, p, by_address ? "" : "*");
  out.put("  _TEV_C_PopGeneric (%s, %s, sizeof(%s));\n}\n\n", g, "(char *) item", n);
  out.put("CORBA_unsigned_long %s_Length (%s *h)\n{\n", t, t);
  out.put("  if (h == TEV_NIL)\n    return 0;\n");
  out.put("  else return h->_length;\n}\n\n");
  out.put("%s * %s_Nth (%s *h, CORBA_unsigned_long n)\n{\n", n, t, t);
  out.put("  if (h == TEV_NIL || (n >= h->_length))\n");
  out.put("    return TEV_NIL;\n");
  out.put("  else return &(h->_buffer[n]);\n}\n\n");
  out.put("%s * %s_Create (CORBA_unsigned_long sz, %s %sp)\n", t, t, p, star);
  out.put("{\n  %s *s;\n", t);
  out.put("  s = (%s *) tev_malloc(sizeof(%s));\n", t, t);
  out.put("  if (s == TEV_NIL) { _TEV_C_MallocFailure(sizeof(%s)); return TEV_NIL; };\n", t);
  out.put("  s->_maximum = sz;\n");
  out.put("  s->_length = (sz > 0 && p != TEV_NIL) ? sz : 0;\n");
  out.put(
      "  s->_buffer = (p != TEV_NIL) ? p : ((sz > 0) ? ((%s *) tev_malloc(sz * sizeof(%s))) : "
      "TEV_NIL);\n",
      n, n);
  out.put("  if ((s->_buffer == TEV_NIL) && sz > 0 && p == TEV_NIL) {\n");
  out.put("    _TEV_C_MallocFailure(sz * sizeof(%s));  tev_free(s);  return TEV_NIL; };\n", n);
  out.put("  return s;\n}\n\n");
  out.put("void %s_Init (%s *s, CORBA_unsigned_long sz, %s %sp)\n", t, t, p, star);
  out.put("{\n");
  out.put("  if (sz == 0 && p != NULL)\n    return;\n");
  out.put("  if (sz > 0)\n    s->_maximum = sz;\n");
  out.put("  else\n    s->_maximum = 0;\n");
  out.put("  if (sz > 0 && p != NULL)\n    s->_length = sz;\n");
  out.put("  else\n    s->_length = 0;\n");
  out.put("  if (sz > 0 && p == NULL) {\n");
  out.put("    s->_buffer = (%s *) tev_malloc (sz * sizeof (%s));\n", n, n);
  out.put("    if (s->_buffer == TEV_NIL) {\n");
  out.put("      s->_length = 0;\n");
  out.put("      s->_maximum = 0;\n");
  out.put("      _TEV_C_MallocFailure(sz * sizeof(%s)); }}\n", n);
  out.put("  else\n    s->_buffer = p;\n");
  out.put("  return;\n}\n\n");
}

void write_sequence_operations(Context& context, NamedType* type) {
  if (type_kind(type) != kind_sequence || type->import_interface != nullptr || type->builtin)
    return;
  if (type->interface != context.interface) return;
  NamedType* element = type->description->sequence_type;
  const TypeKind k = type_ur_kind(element);
  if (k == kind_shortcharacter || k == kind_character) {
    write_string_sequence_operations(context, type, element, k == kind_character);
  } else {
    write_generic_sequence_operations(context, type, element);
  }
}

// The imported interface an import names, or NULL (with a message) when it cannot be found.
Interface* imported_interface(ImportSpec* import, bool report) {
  Interface* found = GetInterface(import->name, import->filename);
  if (found == nullptr && report)
    ttyview_message(stderr, "Can't find interface <%s>\n", import->name);
  return found;
}

void write_class_definition(Context& context, NamedType* type) {
  stubs::Output& out = context.out;
  Class* c = class_object(type);
  out.put("  { tev_string supers[] = {\n");
  for (NamedType* super : Items<NamedType>(c->superclasses)) {
    NamedType* end = ur_type(super);
    out.put("\t\"%s\",\n", c_literal_text(end->uid).c_str());
  }
  out.put("\tNULL};\n");
  out.put("    cl = tev_DefineObjectType(\"%s.%s\",\t/*name*/\n",
          c_literal_text(name_base_name(context.interface->name)).c_str(),
          c_literal_text(name_base_name(type->name)).c_str());
  out.put("\t\"%s\",\t/*brand*/\n", c_literal_text(c->brand != nullptr ? c->brand : "").c_str());
  out.put("\t\"%s\",\t/*uid*/\n", c_literal_text(type->uid).c_str());
  if (c->singleton != nullptr) {
    out.put("\t\"%s\",\t/*singleton*/\n", c_literal_text(c->singleton).c_str());
  } else {
    out.put("\tNULL,\t/*singleton*/\n");
  }
  out.put("\t%s,\t/* optional */\n\t%s,\t/* collectible */\n",
          c->optional ? "tev_TRUE" : "tev_FALSE", c->collectible ? "tev_TRUE" : "tev_FALSE");
  if (c->authentication != nullptr) {
    out.put("\t\"%s\",\t/*auth*/\n", c_literal_text(c->authentication).c_str());
  } else {
    out.put("\tNULL,\t/*auth*/\n");
  }
  out.put("\t%u,\t/*n methods*/\n", static_cast<unsigned>(list_size(c->methods)));
  out.put("\t%u,\t/*n supers*/\n", static_cast<unsigned>(list_size(c->superclasses)));
  out.put("\tsupers, &lerr);\n");
  out.put("    if (TEV_ERRNOK(lerr))\n");
  out.put("      goto fail2;\n");
  out.put("    _%s__TEVType = cl;\n", c_type_name(type));
  out.put("  }\n");
  unsigned count = 0;
  for (Procedure* m : Items<Procedure>(c->methods)) {
    out.put("  { tev_Exception\t");
    const int32_t exceptions = list_size(m->exceptions);
    if (exceptions != 0) {
      out.put("exns[%u];\n", static_cast<unsigned>(exceptions));
      unsigned index = 0;
      for (Exception* e : Items<Exception>(m->exceptions))
        out.put("    exns[%u] = ex_%s;\n", index++, c_exception_name(e));
    } else {
      out.put("*exns = NULL;\n");
    }
    out.put("    m = tev_DefineMethod(cl, %u,\n", count++);
    out.put("\t\"%s\",\t/*name*/\n", c_literal_text(name_base_name(m->name)).c_str());
    out.put("\t%u,\t/*id*/\n", static_cast<unsigned>(m->id));
    out.put("\t%u,\t/*functional*/\n", m->functional ? 1u : 0u);
    out.put("\t%u,\t/*asynch*/\n", m->asynchronous ? 1u : 0u);
    out.put("\t%u,\t/*n exns*/\n", static_cast<unsigned>(exceptions));
    out.put("\texns, &lerr);\n");
    out.put("    if (TEV_ERRNOK(lerr))\n");
    out.put("      goto fail2;\n");
    out.put("  }\n");
  }
}

void write_general_initialization(Context& context) {
  stubs::Output& out = context.out;
  Interface* interface = context.interface;
  const char* i = c_interface_name(interface);
  out.put("void _%s__GeneralInitialization (void)\n{\n", i);
  out.put("  static tev_boolean initialized = tev_FALSE;\n");
  out.put("  tev_Error lerr = TEV_INIT_NO_ERR;\n");
  out.put("  tev_Class cl = TEV_NIL;\n");
  out.put("  tev_Method m = TEV_NIL;\n");
  out.put("  tev_Mutex otmu = tev_GetOTMutex();\n");
  out.put("  if (initialized)\n    return;\n");
  out.put("  initialized = tev_TRUE;\n");
  for (ImportSpec* import : Items<ImportSpec>(interface->imports)) {
    Interface* imported = imported_interface(import, true);
    if (imported == nullptr || std::strcmp(import->name, "tev") == 0) continue;
    out.put("  _%s__GeneralInitialization();\n", c_interface_name(imported));
  }
  out.put("  if (!tev_EnterMutex(otmu, tev_TRUE, &lerr))\n");
  out.put("    goto fail1;\n");
  for (Exception* e : Items<Exception>(interface->exceptions)) {
    if (e->interface != interface || e->import != nullptr) continue;
    out.put("  _%s__Exception_%s = tev_DefineException(", c_interface_name(e->interface),
            c_simple_name(e->name));
    if (e->corba_rep_id != nullptr) {
      out.put("TEV_NIL, \"%s\"", c_literal_text(e->corba_rep_id).c_str());
    } else {
      out.put("\"%s\", \"%s\"", c_literal_text(name_base_name(interface->name)).c_str(),
              c_literal_text(name_base_name(e->name)).c_str());
    }
    out.put(", &lerr);\n");
    out.put("  if (TEV_ERRNOK(lerr))\n");
    out.put("    goto fail1;\n");
  }
  bool collectible = false;
  for (NamedType* type : Items<NamedType>(interface->classes)) {
    if (!is_object_type(type)) continue;
    write_class_definition(context, type);
    collectible = collectible || class_object(type)->collectible;
  }
  out.put("  if (!tev_ExitMutex(otmu, tev_TRUE, &lerr))\n");
  out.put("    goto fail2;\n");
  if (collectible) out.put("  _TEV_C_EnsureGcClient ();\n");
  out.put("fail1:\n");
  out.put("fail2:\n");
  out.put("  TEV_MUST_BE_SUCCESS(lerr);\n");
  out.put("}\n\n");
}

}  // namespace

void include_imported_headers(Context& context) {
  std::vector<std::string> listed;
  for (ImportSpec* import : Items<ImportSpec>(context.interface->imports)) {
    Interface* imported = imported_interface(import, false);
    if (imported == nullptr || imported == context.interface ||
        std::strcmp(import->name, "tev") == 0)
      continue;
    const std::string name = c_simple_name(imported->name);
    if (std::find(listed.begin(), listed.end(), name) == listed.end()) listed.push_back(name);
  }
  for (const std::string& name : listed)
    context.out.put("#include \"%s.h\"\n", stubs::translate_header_name(name.c_str()));
}

void write_common(Context& context) {
  stubs::Output& out = context.out;
  Interface* interface = context.interface;
  out.put("#include <stdio.h>\n");
  out.put("#include <string.h> /* used for error statements */\n");
  out.put("#include \"%s.h\"\n\n", stubs::translate_header_name(c_interface_name(interface)));
  for (NamedType* type : Items<NamedType>(interface->classes))
    if (is_object_type(type)) out.put("tev_Class _%s__TEVType = NULL;\n", c_type_name(type));
  EmittedNames emitted;
  for (NamedType* type : Items<NamedType>(interface->classes))
    write_dispatchers(context, type, emitted);
  for (NamedType* type : Items<NamedType>(interface->classes))
    write_user_data_accessors(context, type);
  for (Exception* e : Items<Exception>(interface->exceptions)) {
    if (e->interface != interface || e->import != nullptr) continue;
    out.put("TEV_C_ExceptionCode _%s__Exception_%s = TEV_NIL;\n", c_interface_name(e->interface),
            c_simple_name(e->name));
  }
  if (list_size(interface->exceptions) != 0) write_binder(context);
  for (NamedType* type : Items<NamedType>(interface->types))
    write_marshalling_functions(context, type);
  for (NamedType* type : Items<NamedType>(interface->types))
    write_sequence_operations(context, type);
  write_general_initialization(context);
}

}  // namespace cgen
