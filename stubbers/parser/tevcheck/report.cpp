/*
 * Prints one parsed interface as text: a header line, then its types, classes, exceptions and
 * constants. report_interface walks each list and hands every element it reports to a writer,
 * which prints straight to standard output. The writers share helpers for the name column, the
 * origin of a definition and the lists of reference lines. Only a constant whose value does not
 * suit its type is reported on standard error. The model is read and never changed, so the
 * descriptions, ids and reference lists must be complete before the report starts.
 */
#include "report.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <string>

#include "model_walk.h"
#include "platform_files.h"
#include "ttyview_stdio.h"

namespace tdf {
namespace {

// The modification time in the 24-character form of ctime.
std::string modification_time(const char* path) {
  // Both a missing file time and a failed conversion end in the fallback text. localtime hands out
  // shared storage, so the result is formatted at once and not kept.
  const auto when = plat::modification_time(path);
  const std::tm* local = when ? std::localtime(&*when) : nullptr;
  if (local == nullptr) return "an unknown time";
  char text[64];
  std::strftime(text, sizeof text, "%a %b %e %H:%M:%S %Y", local);
  return text;
}

// With "shapes" and "Point" this gives "shapes.Point"; with a null interface it gives "Point". The
// name itself must not be null, because append reads it as a C string.
std::string reference(const char* import_interface, const char* name) {
  std::string text;
  if (import_interface != nullptr) text.append(import_interface).append(".");
  return text.append(name);
}

std::string type_reference(NamedType* type) {
  return reference(type->import_interface, type_name(type));
}

std::string exception_reference(Exception* exception) {
  return reference(exception->import_interface, exception_name(exception));
}

template <class T>
std::string joined(ItemList* list, std::string (*text_of)(T*)) {
  // The separator depends on the text so far, not on a counter, so an empty list gives an empty
  // string.
  std::string text;
  for_each<T>(list, [&](T* element) {
    if (!text.empty()) text += ", ";
    text += text_of(element);
  });
  return text;
}

// The order of the tests decides: a built-in type never shows a line, and a line number wins over
// an import. A def of 0 means that no defining line is known.
void write_origin(bool builtin, long def, const char* import_interface) {
  if (builtin)
    printf("<built-in>");
  else if (def != 0)
    printf("defined on line %ld", def);
  else if (import_interface != nullptr)
    printf("from interface \"%s\"", import_interface);
  else
    printf("**** no definition ****");
}

// Reference lines: the first after its lead-in, each further one after a blank.
void write_lines(ItemList* lines, const char* lead_in) {
  bool first = true;
  for_each_line(lines, [&](long line) {
    if (first)
      printf("%s%d", lead_in, static_cast<int>(line));
    else
      printf(" %ld", line);
    first = false;
  });
}

// The name column. A name longer than the column gets as many blanks as it overruns, the way
// a negative printf field width pads.
void write_name_column(const char* name, const char* middle, const char* extra, int column) {
  // A 4-character name in column 25 gets 21 blanks. A 30-character name gives -5, which printf
  // takes as left-justified in width 5 with no precision, hence 5 blanks. The length of middle is
  // not counted, so callers that want aligned columns must pass middles of equal length.
  const int pad = column - static_cast<int>(std::strlen(name) + std::strlen(extra));
  printf("  %s%s%s  %*.*s{", name, middle, extra, pad, pad, "");
}

void write_documentation(const char* text, int indent) {
  // Each line of the text is indented afresh: its own leading blanks and tabs are dropped, and a
  // blank stands where the first line has its opening quote, so the lines align. The closing quote
  // follows the last line.
  std::string_view rest = text;
  for (bool first = true;; first = false) {
    const auto end = rest.find('\n');
    const std::string_view piece = rest.substr(0, end);
    const int length = static_cast<int>(piece.size());
    // The precision bounds the output, because a piece is a slice of the text and has no
    // terminator of its own.
    printf("%*.*s%s%*.*s", indent, indent, "", first ? "\"" : " ", length, length, piece.data());
    if (end == std::string_view::npos) break;
    printf("\n");
    rest.remove_prefix(end + 1);
    // A rest made up of blanks alone gives npos here; min turns that into the whole length, since
    // remove_prefix may not go past the end.
    rest.remove_prefix(std::min(rest.find_first_not_of(" \t"), rest.size()));
  }
  printf("\"\n");
}

void write_type(NamedType* type) {
  write_name_column(type_name(type), "", "", 25);
  write_origin(type->builtin, type->def, type->import_interface);
  write_lines(type->refs, ", referenced on ");
  printf("}\n");
}

std::string argument_text(Argument* argument) {
  // An argument without a name must not reach std::string as a null pointer; it is shown as " : "
  // and its type.
  std::string text = argument_name(argument) ? argument_name(argument) : "";
  text += " : ";
  if (argument->sibling) text += "SIBLING ";
  return text + type_reference(argument->type);
}

void write_method(Procedure* method) {
  // The whole signature is collected before anything is printed, because the padding depends on
  // its length.
  std::string text = "      ";
  if (method->asynchronous) text += "ASYNCHRONOUS ";
  if (method->functional) text += "FUNCTIONAL ";
  text.append(procedure_name(method)).append(" (");
  text.append(joined<Argument>(method->arguments, argument_text)).append(")");
  if (method->return_type != nullptr) text.append(" : ").append(type_reference(method->return_type));
  if (list_size(method->exceptions) > 0)
    text.append(" {").append(joined<Exception>(method->exceptions, exception_reference)).append("}");
  text += ";";

  // A signature of 45 characters gets 15 blanks and one of 72 gets none. Without the lower bound
  // of 0 a negative width would add blanks, as it does in write_name_column.
  const int pad = std::max(0, 60 - static_cast<int>(text.size()));
  printf("%s%*.*s{defined %ld, id %d", text.c_str(), pad, pad, "",
         static_cast<long>(method->def), method->id);
  if (method->authentication != nullptr) printf(", auth \"%s\"", method->authentication);
  printf("}\n");
  if (method->documentation != nullptr) write_documentation(method->documentation, 8);
}

void write_class(NamedType* type) {
  // class_object answers null for a type that does not end in an object type, and the result is
  // used unchecked, so only class types may be passed. The uid is printed as stored and is not
  // computed here.
  Class* object = class_object(type);
  write_name_column(type_name(type), "", "", 25);
  if (object->brand != nullptr) printf("brand \"%s\", ", object->brand);
  write_origin(false, type->def, type->import_interface);
  if (list_size(type->refs) > 0) {
    printf(", refs ");
    for_each_line(type->refs, [](long line) { printf(" %ld", line); });
  }
  if (object->collectible) printf(", collectible");
  if (object->optional) printf(", optional");
  if (object->singleton != nullptr) printf(", singleton");
  if (object->authentication != nullptr) printf(", authentication \"%s\"", object->authentication);
  printf("}\n");

  if (const int supers = list_size(object->superclasses); supers > 0)
    printf("    superclass%s:  %s\n", supers > 1 ? "es" : "",
           joined<NamedType>(object->superclasses, type_reference).c_str());
  if (list_size(object->methods) > 0) {
    printf("    methods:\n");
    for_each<Procedure>(object->methods, write_method);
  }
  if (object->documentation != nullptr) {
    printf("    documentation:\n");
    write_documentation(object->documentation, 6);
  }
  printf("    unique id:  %s\n\n", type->uid);
}

void write_exception(Exception* exception) {
  // Both middles are three characters wide, so exceptions with and without a value type line up.
  const bool typed = exception->type != nullptr;
  write_name_column(exception_name(exception), typed ? " : " : "   ",
                    typed ? type_name(exception->type) : "", 35);
  write_origin(exception->builtin, exception->def, exception->import_interface);
  if (list_size(exception->refs) == 0) printf(", not used");
  write_lines(exception->refs, ", refs ");
  printf("}\n");
}

// A value that does not suit its type leaves the line open and is reported on standard error.
void value_problem(const char* type, const char* problem, bool leading_newline = true) {
  fprintf(stderr, "%s*** Constants of type \"%s\" %s.\n", leading_newline ? "\n" : "", type,
          problem);
}

void write_constant(Constant* constant) {
  // The type's kind is looked up through its aliases, so a constant of an alias of a cardinal type
  // is checked as a cardinal. The sign is kept apart from the magnitude: -5 is stored as value 5
  // with a negative sign.
  const char* type = type_name(constant->type);
  printf("  %s (%s) = ", name_base_name(constant->name), type);
  const ConstantValue* v = constant->value;
  if (v == nullptr) {
    printf("(undefined)\n");
    return;
  }
  const bool integer = v->kind == kind_integer;
  const bool negative = (integer || v->kind == kind_real) && v->sign < 0;
  const char* sign = negative ? "-" : "";
  const auto magnitude = integer ? static_cast<unsigned long>(v->value) : 0UL;

  switch (type_ur_kind(constant->type)) {
    case kind_byte:
    case kind_shortcardinal:
    case kind_cardinal:
    case kind_longcardinal:
      if (!integer) return value_problem(type, "must have an associated integer value");
      if (negative) return value_problem(type, "may not be negative");
      printf("%lu\n", magnitude);
      return;
    case kind_boolean:
      if (v->kind != kind_boolean) return value_problem(type, "must have an associated boolean value");
      printf("%s\n", v->b ? "True" : "False");
      return;
    case kind_shortinteger:
    case kind_integer:
    case kind_longinteger:
      if (!integer) return value_problem(type, "must have an associated integer value");
      printf("%s%lu\n", sign, magnitude);
      return;
    case kind_real:
    case kind_shortreal:
    case kind_longreal:
      // An integer value is accepted for a real type and given a fraction and an exponent: 3 is
      // printed as 3.0e0.
      if (integer)
        printf("%s%lu.0e0\n", sign, magnitude);
      else if (v->kind == kind_real && v->fraction != nullptr)
        printf("%s%s.%se%ld\n", sign, v->digits, v->fraction, static_cast<long>(v->exponent));
      else if (v->kind == kind_real)
        printf("%s%se%ld.0e0\n", sign, v->digits, static_cast<long>(v->exponent));
      else
        value_problem(type, "must have an associated real or integer value");
      return;
    case kind_sequence:
      // String and enumeration values both arrive as kind_shortcharacter with their text in s;
      // strings are printed in quotes, enumeration values bare.
      if (v->kind != kind_shortcharacter) return value_problem(type, "must have an associated string value");
      printf("\"%s\"\n", v->s);
      return;
    case kind_enumeration:
      if (v->kind != kind_shortcharacter)
        return value_problem(type, "must have an associated string value", false);
      printf("%s\n", v->s);
      return;
    default:
      value_problem(type, "not allowed");
  }
}

}  // namespace

void report_interface(Interface* interface) {
  const char* brand = interface->brand;
  printf("Interface \"%s\"%s%s%s", interface_name(interface), brand ? " (" : "", brand ? brand : "",
         brand ? ")" : "");
  // The separator starts as the lead-in and becomes a comma after the first import, so an
  // interface without imports prints neither.
  const char* separator = ", imports ";
  for_each<ImportSpec>(interface->imports, [&](ImportSpec* import) {
    printf("%s\"%s\"", separator, import->name);
    separator = ", ";
  });
  printf("     {defined on line %ld of file %s (%s)}\n", static_cast<long>(interface->def),
         interface->filename, modification_time(interface->filename).c_str());

  if (list_size(interface->types) > 0) {
    printf("\nTypes:\n");
    for_each<NamedType>(interface->types, [](NamedType* type) {
      // Types neither defined here nor referenced are left out, and object types appear under
      // Classes instead. type_kind does not look through aliases, so an alias of an object type
      // still belongs in this list.
      if ((list_size(type->refs) > 0 || type->def != 0) && type_kind(type) != kind_object)
        write_type(type);
    });
  }
  if (list_size(interface->classes) > 0) {
    printf("\nClasses:\n");
    for_each<NamedType>(interface->classes, write_class);
  }
  if (list_size(interface->exceptions) > 0) {
    printf("Exceptions:\n");
    for_each<Exception>(interface->exceptions, write_exception);
  }
  if (list_size(interface->constants) > 0) {
    printf("\nConstants:\n");
    for_each<Constant>(interface->constants, write_constant);
  }
}

}  // namespace tdf
