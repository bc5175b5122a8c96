#include "report.h"

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <system_error>

#include "model_access.h"
#include "ttyview_stdio.h"

namespace tdf {
namespace {

// The modification time as ctime writes it, without the newline.
std::string modification_time(const char* path) {
  std::error_code failed;
  const auto written = std::filesystem::last_write_time(path ? path : "", failed);
  if (failed) return "(time unknown)";
  const std::time_t when = std::chrono::system_clock::to_time_t(
      std::chrono::file_clock::to_sys(written));
  std::string text = std::ctime(&when);
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

std::string type_reference(NamedType* type) {
  std::string text;
  if (type->import_interface) text.append(type->import_interface).append(".");
  return text.append(type_name(type));
}

std::string exception_reference(Exception* exception) {
  std::string text;
  if (exception->import_interface) text.append(exception->import_interface).append(".");
  return text.append(exception_name(exception));
}

// Where a type or exception comes from, as the report words it.
void write_origin(bool builtin, long def, const char* import_interface) {
  if (builtin)
    printf("<built-in>");
  else if (def)
    printf("defined on line %ld", def);
  else if (import_interface)
    printf("from interface \"%s\"", import_interface);
  else
    printf("**** no definition ****");
}

// The padding idiom of the report: for names longer than the column, printf's negative field
// width turns into as many blanks as the excess.
int pad_to(int column, std::size_t used) { return column - static_cast<int>(used); }

void write_documentation(const char* text, int indent) {
  std::string_view rest = text;
  bool first = true;
  while (true) {
    const auto end = rest.find('\n');
    const std::string_view piece = rest.substr(0, end);
    const int length = static_cast<int>(piece.size());
    printf("%*.*s%s%*.*s", indent, indent, "", first ? "\"" : " ", length, length, piece.data());
    if (end == std::string_view::npos) break;
    printf("\n");
    rest.remove_prefix(end + 1);
    rest.remove_prefix(std::min(rest.find_first_not_of(" \t"), rest.size()));
    first = false;
  }
  printf("\"\n");
}

void write_type(NamedType* type) {
  const char* name = type_name(type);
  const int pad = pad_to(25, std::strlen(name));
  printf("  %s  %*.*s{", name, pad, pad, "");
  write_origin(type->builtin, type->def, type->import_interface);
  bool first = true;
  for (ListCell* c = first_cell(type->refs); c; c = c->next) {
    if (first)
      printf(", referenced on %d", static_cast<int>(as_line(c)));
    else
      printf(" %ld", as_line(c));
    first = false;
  }
  printf("}\n");
}

std::string method_text(Procedure* method) {
  std::string text = "      ";
  if (method->asynchronous) text += "ASYNCHRONOUS ";
  if (method->functional) text += "FUNCTIONAL ";
  text.append(procedure_name(method)).append(" (");
  const char* separator = "";
  for (ListCell* c = first_cell(method->arguments); c; c = c->next) {
    Argument* argument = as<Argument>(c);
    text.append(separator).append(argument_name(argument)).append(" : ");
    if (argument->sibling) text += "SIBLING ";
    text += type_reference(argument->type);
    separator = ", ";
  }
  text += ")";
  if (method->return_type) text.append(" : ").append(type_reference(method->return_type));
  if (list_size(method->exceptions) > 0) {
    text += " {";
    separator = "";
    for (ListCell* c = first_cell(method->exceptions); c; c = c->next) {
      text.append(separator).append(exception_reference(as<Exception>(c)));
      separator = ", ";
    }
    text += "}";
  }
  return text + ";";
}

void write_method(Procedure* method) {
  const std::string text = method_text(method);
  const int pad = std::max(0, pad_to(60, text.size()));
  printf("%s%*.*s{defined %ld, id %d", text.c_str(), pad, pad, "", static_cast<long>(method->def),
         method->id);
  if (method->authentication) printf(", auth \"%s\"", method->authentication);
  printf("}\n");
  if (method->documentation) write_documentation(method->documentation, 8);
}

void write_class(NamedType* type) {
  Class* object = class_object(type);
  const char* name = type_name(type);
  const int pad = pad_to(25, std::strlen(name));
  printf("  %s  %*.*s{", name, pad, pad, "");
  if (object->brand) printf("brand \"%s\", ", object->brand);
  write_origin(false, type->def, type->import_interface);
  if (list_size(type->refs) > 0) {
    printf(", refs ");
    for (ListCell* c = first_cell(type->refs); c; c = c->next) printf(" %ld", as_line(c));
  }
  if (object->collectible) printf(", collectible");
  if (object->optional) printf(", optional");
  if (object->singleton) printf(", singleton");
  if (object->authentication) printf(", authentication \"%s\"", object->authentication);
  printf("}\n");

  if (const int supers = list_size(object->superclasses); supers > 0) {
    printf("    superclass%s:  ", supers > 1 ? "es" : "");
    const char* separator = "";
    for (ListCell* c = first_cell(object->superclasses); c; c = c->next) {
      printf("%s%s", separator, type_reference(as<NamedType>(c)).c_str());
      separator = ", ";
    }
    printf("\n");
  }
  if (list_size(object->methods) > 0) {
    printf("    methods:\n");
    for (ListCell* c = first_cell(object->methods); c; c = c->next) write_method(as<Procedure>(c));
  }
  if (object->documentation) {
    printf("    documentation:\n");
    write_documentation(object->documentation, 6);
  }
  printf("    unique id:  %s\n\n", type->uid);
}

void write_exception(Exception* exception) {
  const char* name = exception_name(exception);
  const char* type = exception->type ? type_name(exception->type) : "";
  const int pad = pad_to(35, std::strlen(name) + std::strlen(type));
  printf("  %s%s%s  %*.*s{", name, exception->type ? " : " : "   ", type, pad, pad, "");
  write_origin(exception->builtin, exception->def, exception->import_interface);
  if (list_size(exception->refs) == 0) printf(", not used");
  bool first = true;
  for (ListCell* c = first_cell(exception->refs); c; c = c->next) {
    if (first)
      printf(", refs %d", static_cast<int>(as_line(c)));
    else
      printf(" %ld", as_line(c));
    first = false;
  }
  printf("}\n");
}

// A value that does not suit its type: the line stays open and the problem goes to standard error.
void value_problem(const char* format, const char* type) { fprintf(stderr, format, type); }

void write_constant_value(Constant* constant) {
  const ConstantValue* v = constant->value;
  const char* type = type_name(constant->type);
  if (!v) {
    printf("(undefined)\n");
    return;
  }
  const int kind = value_kind(v);
  const bool negative = (kind == 7 || kind == 12) && value_sign(v) < 0;
  switch (type_ur_kind(constant->type)) {
    case kind_byte: case kind_shortcardinal: case kind_cardinal: case kind_longcardinal:
      if (kind != 7) return value_problem("\n*** Constants of type \"%s\" must have an associated integer value.\n", type);
      if (negative) return value_problem("\n*** Constants of type \"%s\" may not be negative.\n", type);
      printf("%lu\n", static_cast<unsigned long>(value_magnitude(v)));
      return;
    case kind_boolean:
      if (kind != 3) return value_problem("\n*** Constants of type \"%s\" must have an associated boolean value.\n", type);
      printf("%s\n", value_boolean(v) ? "True" : "False");
      return;
    case kind_shortinteger: case kind_integer: case kind_longinteger:
      if (kind != 7) return value_problem("\n*** Constants of type \"%s\" must have an associated integer value.\n", type);
      printf("%s%lu\n", negative ? "-" : "", static_cast<unsigned long>(value_magnitude(v)));
      return;
    case kind_real: case kind_shortreal: case kind_longreal:
      if (kind == 7) {
        printf("%s%lu.0e0\n", negative ? "-" : "", static_cast<unsigned long>(value_magnitude(v)));
      } else if (kind == 12 && value_fraction(v)) {
        printf("%s%s.%se%ld\n", negative ? "-" : "", value_digits(v), value_fraction(v),
               static_cast<long>(value_exponent(v)));
      } else if (kind == 12) {
        printf("%s%se%ld.0e0\n", negative ? "-" : "", value_digits(v),
               static_cast<long>(value_exponent(v)));
      } else {
        value_problem("\n*** Constants of type \"%s\" must have an associated real or integer value.\n", type);
      }
      return;
    case kind_sequence:
      if (kind != 5) return value_problem("\n*** Constants of type \"%s\" must have an associated string value.\n", type);
      printf("\"%s\"\n", value_string(v));
      return;
    case kind_enumeration:
      if (kind != 5) return value_problem("*** Constants of type \"%s\" must have an associated string value.\n", type);
      printf("%s\n", value_string(v));
      return;
    default:
      value_problem("\n*** Constants of type \"%s\" not allowed.\n", type);
  }
}

void write_constant(Constant* constant) {
  printf("  %s (%s) = ", name_base_name(constant->name), type_name(constant->type));
  write_constant_value(constant);
}

}  // namespace

void report_interface(Interface* interface) {
  const char* brand = interface->brand;
  printf("Interface \"%s\"%s%s%s", interface_name(interface), brand ? " (" : "", brand ? brand : "",
         brand ? ")" : "");
  const char* separator = ", imports ";
  for (ListCell* c = first_cell(interface->imports); c; c = c->next) {
    printf("%s\"%s\"", separator, as<ImportSpec>(c)->name);
    separator = ", ";
  }
  printf("     {defined on line %ld of file %s (%s)}\n", static_cast<long>(interface->def),
         interface->filename, modification_time(interface->filename).c_str());

  if (list_size(interface->types) > 0) {
    printf("\nTypes:\n");
    for (ListCell* c = first_cell(interface->types); c; c = c->next) {
      NamedType* type = as<NamedType>(c);
      if ((list_size(type->refs) > 0 || type->def) && type_kind(type) != kind_object)
        write_type(type);
    }
  }
  if (list_size(interface->classes) > 0) {
    printf("\nClasses:\n");
    for (ListCell* c = first_cell(interface->classes); c; c = c->next) write_class(as<NamedType>(c));
  }
  if (list_size(interface->exceptions) > 0) {
    printf("Exceptions:\n");
    for (ListCell* c = first_cell(interface->exceptions); c; c = c->next)
      write_exception(as<Exception>(c));
  }
  if (list_size(interface->constants) > 0) {
    printf("\nConstants:\n");
    for (ListCell* c = first_cell(interface->constants); c; c = c->next)
      write_constant(as<Constant>(c));
  }
}

}  // namespace tdf
