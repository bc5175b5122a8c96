// The header <I>.hh: typedefs in dependency order, declarations, constants, <I>_G, the status
// record and the exception table.
#include <algorithm>
#include <string>
#include <vector>

#include "emit.h"
#include "kinds.h"
#include "names.h"
#include "ttyview_stdio.h"
#include "writers.h"

namespace cxxgen {
namespace {

// Orders types depth first, so that a type comes after those it is built from: a record with an
// array field is listed after the array. sorted is both the result and the record of what is done,
// and in_progress holds the types whose dependencies are still being walked.
struct Sorter {
  std::vector<NamedType*> sorted;
  std::vector<NamedType*> in_progress;

  bool contains(const std::vector<NamedType*>& v, NamedType* t) {
    return std::find(v.begin(), v.end(), t) != v.end();
  }

  void sort_types_by_dependency(NamedType* type) {
    // Imported types are left out because their declarations come from the included headers. A
    // type already in sorted keeps its first position.
    if (type == nullptr || type->import_interface != nullptr || contains(sorted, type)) return;
    // Reaching a type that is still in progress means a cycle, which is cut by listing the type
    // right here. Take a record R with a field of type O, an optional of R: R leads to O, O leads
    // back to R, so R is listed, then O. This works because the typedef of R is a forward
    // declaration that O's typedef can point to.
    if (contains(in_progress, type)) {
      sorted.push_back(type);
      in_progress.erase(std::find(in_progress.begin(), in_progress.end(), type));
      return;
    }
    in_progress.push_back(type);
    TypeDescription* d = type->supertype != nullptr ? nullptr : type_description(type);
    // An alias depends on the type it stands for and on nothing else.
    if (type->supertype != nullptr) {
      sort_types_by_dependency(type->supertype);
    } else if (d != nullptr) {
      switch (d->kind) {
        case kind_object:
          // The mark stops a second walk over the superclasses and methods. A mark left over from
          // earlier work would make their types go unsorted, which is why write_cplusplus_header
          // clears the marks first.
          if (!type->marked) {
            each<NamedType>(d->object->superclasses,
                            [&](NamedType* s) { sort_types_by_dependency(s); });
            each<Procedure>(d->object->methods, [&](Procedure* m) {
              NamedType* r = m->return_type;
              // Results that are records, unions, sequences or objects, and by-reference
              // arguments, do not influence the order. The class body can still name them, because
              // the typedefs are written ahead of the class bodies.
              if (r != nullptr && !is_record_or_union(r) &&
                  !is_one_of(type_kind(r), {kind_sequence, kind_object}))
                sort_types_by_dependency(r);
              each<Argument>(m->arguments, [&](Argument* a) {
                if (!is_by_reference_kind(a->type)) sort_types_by_dependency(a->type);
              });
            });
            type->marked = 1;
          }
          break;
        case kind_union:
          each<Argument>(d->arms, [&](Argument* a) { sort_types_by_dependency(a->type); });
          break;
        case kind_record:
          each<Argument>(d->fields, [&](Argument* a) { sort_types_by_dependency(a->type); });
          break;
        case kind_array:
          sort_types_by_dependency(d->array_type);
          break;
        case kind_optional:
          sort_types_by_dependency(d->optional_type);
          break;
        case kind_sequence:
          sort_types_by_dependency(d->sequence_type);
          break;
        default:
          break;
      }
    }
    // When a cycle has already listed this type, it must not be added again, or its typedef and
    // body would be written twice.
    if (!contains(sorted, type)) sorted.push_back(type);
    auto it = std::find(in_progress.begin(), in_progress.end(), type);
    if (it != in_progress.end()) in_progress.erase(it);
  }
};

// The guard is tested around the include as well as inside the included header, so a header
// already seen is not opened again. If translation returns the name unchanged, the fixed spelling
// is used for the file name.
void write_include_list(Interface* interface, Output& out) {
  for (Interface* imported : imported_interfaces(interface)) {
    const char* base = interface_name(imported);
    const std::string fixed = fixed_name_copy(base);
    const std::string header = translate_header_name(base);
    out.f("#ifndef __%s_H_\n#include \"%s.hh\"\n#endif /* ndef __%s_H_ */\n\n", fixed.c_str(),
          header == base ? fixed.c_str() : header.c_str(), fixed.c_str());
  }
}

// Writes the first of two passes: enough for other declarations to name the type. Unions, records,
// classes and sequences are just announced here and get their bodies from write_declaration, so
// the struct and class tags must match in both.
void write_typedef(NamedType* type, Output& out) {
  if (type->builtin || type->import_interface != nullptr) return;
  const char* t = cplusplus_type_name(type);
  if (type->supertype != nullptr) {
    // An alias is tied to the end of its chain, not to the next alias, so its typedef does not
    // depend on the ones in between.
    NamedType* end = ur_type(type);
    out.f("typedef %s%s %s;\n", ur_kind(end) == kind_object ? "class " : "",
          cplusplus_type_name(end), t);
    // The macro has to follow the typedef, or it would replace the new name inside it. It also
    // lets "class T" work for an alias T of a class, which C++ does not accept for a plain typedef
    // name.
    out.f("#define %s %s\n", t, cplusplus_type_name(end));
    return;
  }
  TypeDescription* d = type->description;
  const TypeKind k = d != nullptr ? d->kind : kind_invalid;
  if (const char* name = scalar_type_name(k)) {
    out.f("typedef %s %s;\n", name, t);
    return;
  }
  switch (k) {
    case kind_void:
      return;
    case kind_object:
      out.f("class %s;\n", t);
      return;
    case kind_optional:
      // A payload kind that is passed by reference gets no further star here; other payloads
      // become a pointer, whose NULL stands for absence.
      out.f("typedef %s %s %s;\n", cplusplus_return_type(d->optional_type),
            is_by_reference_kind(d->optional_type) ? "" : "*", t);
      return;
    case kind_union:
      out.f("typedef struct _%s_union %s;\n", t, t);
      return;
    case kind_sequence:
      // A sequence of short characters is a plain C string and has no class; write_declaration
      // makes the same test, so no body is written for it.
      if (ur_kind(d->sequence_type) == kind_shortcharacter)
        out.f("typedef char * %s;\n", t);
      else
        out.f("typedef class _%s_sequence * %s;\n", t, t);
      return;
    case kind_record:
      out.f("typedef struct _%s_record %s;\n", t, t);
      return;
    case kind_array:
      out.f("typedef %s %s", cplusplus_type_name(d->array_type), t);
      // Dimensions keep their declared order: 2 and 3 give T[2][3].
      for (unsigned long i = 0; i < dimension_count(type); ++i) out.f("[%lu]", dimension(type, i));
      out.put(";\n");
      return;
    case kind_enumeration: {
      // A peer can send any 16-bit code. Without a fixed underlying type a C++ enumeration holds
      // only the bits its enumerators need, and storing any other code is undefined; with int
      // every code is a value of the type, as it is in C, and the size stays that of C's.
      out.f("typedef enum _%s_enum : int {", t);
      bool first = true;
      each<EnumField>(d->values, [&](EnumField* v) {
        out.f("%s%s_%s", first ? "" : ", ", t, fixed_name_copy(v->name).c_str());
        // A negative value leaves the initializer out, so C++ numbers the element one above its
        // predecessor, or 0 if it is the first. With a = 3 and b = -1, T_b becomes 4.
        if (v->value >= 0) out.f(" = %d", v->value);
        first = false;
      });
      out.f("} %s;\n", t);
      return;
    }
    default:
      fatal("Error:  Can't cope with typedef of type %s yet.\n", t);
  }
}

// The type must be a declared object type, as description->object is read without a test;
// write_declaration makes sure of that. The method signatures start with the status pointer of the
// interface being written, followed by the arguments in declared order.
void write_class_declaration(Interface* interface, NamedType* type, Output& out) {
  const char* t = cplusplus_type_name(type);
  Class* c = type->description->object;
  out.f("\n\n/* declaration of C++ class \"%s\"\n   from TEV class \"%s:%s\"  */\n\n", t,
        interface_name(type->interface), type_name(type));
  out.f("\nclass %s : ", t);
  // Inheritance is virtual throughout, so a class that reaches tevObject along several paths still
  // holds one copy of it. A class with no superclass derives from tevObject directly.
  if (list_size(c->superclasses) == 0) out.put("public virtual tevObject");
  bool first = true;
  each<NamedType>(c->superclasses, [&](NamedType* s) {
    out.f("%spublic virtual %s", first ? "" : ", ", cplusplus_type_name(ur_type(s)));
    first = false;
  });
  out.put(" {\n\n public:\n\n");
  out.f(
      "  %s();\t\t\t// constructor\n  virtual ~%s();\t\t// destructor\n\n // class procedures\n\n",
      t, t);
  out.f(
      "  static class %s * TEVCreateFromSBH(tev_CString sbh);\n  static class %s * TEVQuaT (class "
      "tevObject *from);\n\n",
      t, t);
  out.put(" // public variables\n\n  static tev_Class TEVClassRecord;\n // methods\n\n");
  out.put("  virtual void * TEVCastDown (tev_Class cast_to);\n\n");
  each<Procedure>(c->methods, [&](Procedure* m) {
    out.f("  virtual %s %s (%sStatus *_status", return_text(m->return_type),
          cplusplus_method_name(m), cplusplus_interface_name(interface));
    each<Argument>(m->arguments, [&](Argument* a) {
      // The cast relies on the parser's direction numbers being equal to the values of Mode.
      out.f(", %s %s", cplusplus_parameter_type(a->type, static_cast<Mode>(a->direction)),
            cplusplus_argument_name(a));
    });
    out.put(");\n");
  });
  out.put("\n // data slots for cacheable methods -- if any\n\n");
  // A cacheable method gets two slots, one for the value and one boolean ending in __Bound. The
  // names include the method's C++ name, so they differ between methods of the class.
  each<Procedure>(c->methods, [&](Procedure* m) {
    if (!is_cacheable(m)) return;
    out.f("  %s Cached_Value_for__%s;\n", return_text(m->return_type), cplusplus_method_name(m));
    out.f("  tev_Boolean Cached_Value_for__%s__Bound;\n", cplusplus_method_name(m));
  });
  out.put("};\n\n");
}

// Three spellings of the element type are in play: a is how one is passed in, r how one is handed
// back, and b how one is stored in the buffer. For objects the buffer uses the parameter form;
// other elements are stored under their type name.
void write_sequence_class(NamedType* type, Output& out) {
  const char* t = cplusplus_type_name(type);
  NamedType* p = type->description->sequence_type;
  const char* a = cplusplus_parameter_type(p, Mode::in);
  const char* r = cplusplus_return_type(p);
  const std::string b = ur_kind(p) == kind_object ? a : cplusplus_type_name(p);
  out.f(
      "  class _%s_sequence {\n   private:\n    tev_Cardinal _maximum;\n    tev_Cardinal "
      "_length;\n",
      t);
  out.f("    %s *_buffer;\n   public:\n    _%s_sequence ();\n    virtual ~_%s_sequence ();\n",
        b.c_str(), t, t);
  out.f("    static class _%s_sequence *Create (tev_Cardinal initial_size, %s *initial_data);\n", t,
        b.c_str());
  out.put(
      "    virtual void Clear(tev_Boolean free_contents);\n    virtual tev_Cardinal Length();\n");
  out.f(
      "    virtual void Append(%s);\n    virtual %s RemoveHead();\n    virtual %s RemoveTail();\n",
      a, r, r);
  out.f("    virtual tev_Cardinal RemoveAll(tev_Boolean (*matchproc)(%s, void *), void *arg);\n",
        a);
  out.f("    virtual %s Find(tev_Boolean (*matchproc)(%s, void *), void *arg);\n", r, a);
  out.f("    virtual void Enumerate(void (*enumproc)(%s, void *), void *arg);\n", r);
  out.f("    virtual %s * Array();\n    virtual %s Nth(tev_Cardinal index);\n  };\n\n", b.c_str(),
        r);
}

// Writes the second pass, the bodies. Kinds not listed are complete after their typedef and need
// nothing more. Records and unions may hold one another by value, which requires the held type's
// body first, so this pass depends on the sorted order.
void write_declaration(Interface* interface, NamedType* type, Output& out) {
  if (type->builtin || type->import_interface != nullptr || type->supertype != nullptr) return;
  TypeDescription* d = type->description;
  if (d == nullptr) return;
  const char* t = cplusplus_type_name(type);
  switch (d->kind) {
    case kind_object:
      return write_class_declaration(interface, type, out);
    case kind_union:
      out.f("struct _%s_union {\n\t%s discriminator;\n\tunion {\n", t,
            cplusplus_type_name(d->discriminator_type));
      each<Argument>(d->arms, [&](Argument* arm) {
        // The arm's aliases are resolved so that an object behind an alias is also held as a class
        // pointer; C++ could not place the class itself here while it is still incomplete.
        NamedType* end = ur_type(arm->type);
        if (ur_kind(end) == kind_object)
          out.f("\t\tclass %s *%s;\n", cplusplus_type_name(end), arm_name(arm).c_str());
        else
          out.f("\t\t%s %s;\n", cplusplus_type_name(arm->type), arm_name(arm).c_str());
      });
      out.put("\t} value;\n};\n");
      return;
    case kind_sequence:
      if (ur_kind(d->sequence_type) != kind_shortcharacter) write_sequence_class(type, out);
      return;
    case kind_record:
      out.f("struct _%s_record {\n", t);
      // Object fields use the return spelling for the same reason the union uses a pointer: a
      // record refers to an object instead of containing it.
      each<Argument>(d->fields, [&](Argument* f) {
        out.f("\t%s %s;\n",
              ur_kind(f->type) == kind_object ? cplusplus_return_type(f->type)
                                              : cplusplus_type_name(f->type),
              cplusplus_argument_name(f));
      });
      out.put("};\n");
      return;
    default:
      return;
  }
}

// Chooses the C++ form from two kinds together: that of the literal and that of the declared type.
// A pair that no branch accepts is reported on stderr and left out of the header, and the run goes
// on.
void write_constant(Interface* interface, Constant* c, Output& out) {
  if (c->interface != interface) return;
  const TypeKind k = ur_kind(c->type);
  ConstantValue* v = c->value;
  const char* name = cplusplus_constant_name(c);
  // Numbers are stored as a sign and a magnitude or digits, so -5 is printed as "-" followed by 5.
  // Other literals have no sign to print.
  const char* sign =
      v->kind == kind_integer || v->kind == kind_real ? (v->sign < 0 ? "-" : "") : "";
  const unsigned long magnitude = v->kind == kind_integer ? v->value : 0;
  if (v->kind == kind_integer && is_one_of(k, {kind_byte, kind_shortcardinal, kind_cardinal})) {
    out.f("static const %s %s = %lu;\n",
          k == kind_byte            ? "tev_Byte"
          : k == kind_shortcardinal ? "tev_ShortCardinal"
                                    : "tev_Cardinal",
          name, magnitude);
  } else if (v->kind == kind_integer && is_one_of(k, {kind_integer, kind_shortinteger})) {
    out.f("static const %s %s = %s%lu;\n", k == kind_integer ? "tev_Integer" : "tev_ShortInteger",
          name, sign, magnitude);
  } else if (v->kind == kind_integer && k == kind_shortcharacter) {
    out.f("static const tev_ShortCharacter %s = %s%lu;\n", name, sign, magnitude);
  } else if (v->kind == kind_shortcharacter && k == kind_shortcharacter) {
    out.f("static const tev_ShortCharacter %s = '", name);
    // The quote character is passed along so that it can be escaped inside the single quotes; just
    // the first character of the literal is used.
    out.escaped_char(static_cast<unsigned char>(v->s[0]), '\'');
    out.put("';\n");
  } else if (v->kind == kind_real && is_one_of(k, {kind_real, kind_shortreal})) {
    // A missing or empty fraction is printed as 0, so digits 3 with no fraction and exponent 2
    // give 3.0e2.
    out.f("static const %s %s = %s%s.%se%ld;\n", k == kind_real ? "tev_Real" : "tev_ShortReal",
          name, sign, v->digits, v->fraction != nullptr && *v->fraction != '\0' ? v->fraction : "0",
          static_cast<long>(v->exponent));
  } else if (v->kind == kind_integer && is_one_of(k, {kind_real, kind_shortreal})) {
    // The added .0 turns an integer literal into a floating one: 4 becomes 4.0.
    out.f("static const %s %s = %s%lu.0;\n", k == kind_real ? "tev_Real" : "tev_ShortReal", name,
          sign, magnitude);
  } else if (v->kind == kind_boolean && k == kind_boolean) {
    out.f("static const tev_Boolean %s = %s;\n", name, v->b ? "tev_TRUE" : "tev_FALSE");
  } else if (v->kind == kind_shortcharacter && is_cstring_sequence(c->type)) {
    out.f("static const tev_CString %s = (tev_CString) ", name);
    out.string_literal(v->s);
    out.put(";\n");
  } else {
    fprintf(stderr, "Invalid constant, %s, encountered.\n", name_base_name(c->name));
  }
}

// Declares the static members that the statements from emit.cpp call. The spellings Output_,
// Input_, SizeOf_ and Free_ followed by the simple name must agree with the ones built there.
// Types of other interfaces are skipped, because their members belong to those interfaces' own _G
// classes.
void write_g_class(Interface* interface, Output& out) {
  const char* i = cplusplus_interface_name(interface);
  out.f("class %s_G {\n\n public:\n\n  static struct %s_Exceptions_s *Exceptions();\n", i, i);
  out.f("  static void RaiseException (%sStatus *status, tev_Exception exception...);\n\n", i);
  each<NamedType>(interface->types, [&](NamedType* t) {
    if (t->builtin || t->interface != interface) return;
    const char* s = cplusplus_simple_name(t->name);
    const char* a = cplusplus_parameter_type(t, Mode::in);
    if (has_marshalling_functions(t)) {
      out.f("  static tev_Boolean Output_%s (tevCall call, %s val);\n", s, a);
      // Input_ hands back its value in the return form. The ref argument is the destination to
      // fill, or NULL when the caller wants the result alone; an array takes it in parameter form.
      out.f("  static %s Input_%s (tevCall call, %s ref);\n", cplusplus_return_type(t), s,
            is_array(t) ? a : cplusplus_return_type(t));
      out.f("  static tev_Cardinal SizeOf_%s (tevCall call, %s val);\n\n", s, a);
    }
    if (has_free_member(t)) out.f("  static void Free_%s (%s val);\n", s, a);
  });
  out.put("/* Note:  SendException should only be used by generated code, not by user code. */\n");
  out.f("  static int SendException (tevCall call, %sStatus *status);\n};\n\n", i);
}

}  // namespace

// Returns each import once, in the order first met. The name "tev" is skipped because the header
// includes <tev.hh> itself; an import that cannot be obtained, or that leads back to this
// interface, is dropped too.
std::vector<Interface*> imported_interfaces(Interface* interface) {
  std::vector<Interface*> found;
  each<ImportSpec>(interface->imports, [&](ImportSpec* import) {
    if (std::string(import->name) == "tev") return;
    Interface* imported = GetInterface(import->name, import->filename);
    if (imported == nullptr || imported == interface) return;
    // Compares names, not pointers, so two objects describing the same interface still count as
    // one.
    const bool listed = std::any_of(found.begin(), found.end(), [&](Interface* i) {
      return std::string(interface_name(i)) == interface_name(imported);
    });
    if (!listed) found.push_back(imported);
  });
  return found;
}

// A method without a result may have a null or empty return spelling; both must become the word
// void to give a valid declaration.
const char* return_text(NamedType* type) {
  const char* r = cplusplus_return_type(type);
  return r == nullptr || *r == '\0' ? "void" : r;
}

bool is_own_exception(Interface* interface, Exception* exception) {
  (void)interface;
  return exception->import_interface == nullptr && exception->import == nullptr;
}

// Clears the marks along the alias chain, on the class at its end, and then on its superclasses by
// recursion. It has no guard against repetition, so it relies on the superclasses not forming a
// cycle.
void clear_class_marks(NamedType* type) {
  if (type == nullptr || ur_kind(type) != kind_object) return;
  for (NamedType* t = type; t != nullptr; t = t->supertype) t->marked = 0;
  NamedType* end = ur_type(type);
  end->marked = 0;
  each<NamedType>(end->description->object->superclasses,
                  [](NamedType* s) { clear_class_marks(s); });
}

// The order of the parts is what makes the header compile. The status typedef comes first because
// methods and the _G class take pointers to it. Then come the typedefs, followed by the bodies
// that use them, the constants and the _G class, and last the definitions of the status record and
// the exception table.
void write_cplusplus_header(Interface* interface, Output& out) {
  const char* i = cplusplus_interface_name(interface);
  out.f(
      "#ifndef __%s_H_\n#define __%s_H_ 1\n#ifndef __tev_H_\n#include <tev.hh>\n#endif /* ndef "
      "__tev_H_ */\n\n",
      i, i);
  write_include_list(interface, out);
  out.put("\n");
  out.f("typedef struct _%s_Status_struct %sStatus;\n\n", i, i);
  // The marks must be cleared for the whole list before sorting starts, since sorting one class
  // can reach others further on.
  each<NamedType>(interface->types, [](NamedType* t) { clear_class_marks(t); });
  Sorter sorter;
  each<NamedType>(interface->types, [&](NamedType* t) { sorter.sort_types_by_dependency(t); });
  // Two loops, not one: with the typedefs out first, two records or classes can point to each
  // other whichever body comes first.
  for (NamedType* t : sorter.sorted) write_typedef(t, out);
  out.put("\n");
  for (NamedType* t : sorter.sorted) write_declaration(interface, t, out);
  out.put("\n");
  each<Constant>(interface->constants, [&](Constant* c) { write_constant(interface, c, out); });
  write_g_class(interface, out);
  // Success is the null exception, so a call's returnCode can be compared with this name like with
  // any other exception.
  out.f("#define %sReply_Success\t\t((tev_Exception) NULL)\n\n", i);
  out.f(
      "struct _%s_Status_struct {\n\ttev_Exception returnCode;\n\ttev_Passport "
      "callerPassport;\n\tunion {\n"
      "\t\ttev_Cardinal anyvalue;\n",
      i);
  // Imported exceptions are included here, as a method may raise them too. One without a value
  // gets no member, and anyvalue keeps the union from being empty.
  each<Exception>(interface->exceptions, [&](Exception* e) {
    NamedType* type = exception_type(e);
    if (ur_kind(type) != kind_void)
      out.f("\t\t%s %s_Value;\n", cplusplus_return_type(type), cplusplus_exception_name(e));
  });
  out.put("\t} values;\n};\n\n");
  out.f("struct %s_Exceptions_s {\n", i);
  if (list_size(interface->exceptions) == 0) out.put("\ttev_CString dummyException;\n");
  each<Exception>(interface->exceptions, [&](Exception* e) {
    // Imported exceptions have no slot in this table, and the loop below defines no macro for
    // them; both loops must use the same test, or a macro would name a missing member.
    if (is_own_exception(interface, e))
      out.f("\ttev_Exception %s;\n", cplusplus_simple_name(e->name));
  });
  out.put("};\n\n");
  each<Exception>(interface->exceptions, [&](Exception* e) {
    // An exception name is a macro that calls Exceptions() at each use, so the member's value is
    // looked up when the code runs and not copied into the header.
    if (is_own_exception(interface, e))
      out.f("#define %s\t\t(%s_G::Exceptions()->%s)\n", cplusplus_exception_name(e), i,
            cplusplus_simple_name(e->name));
  });
  out.f("\nextern void %s__Initialize(void);\t//TEV private\n\n#endif /* ndef __%s_H_ */\n", i, i);
}

}  // namespace cxxgen
