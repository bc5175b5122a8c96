/*
 * Turns the records of a parsed interface into C++ names and type texts. Each cplusplus_ function
 * that takes a record first looks in its Name for text stored under a language key and, if there
 * is none, works the text out, stores it and returns the stored pointer. Interface, type, method,
 * exception and constant names ask the synonym table before building anything, and a synonym is
 * not passed through the dash fix. Since stored text wins, read_renames_file has to run before the
 * first name is requested; a synonym read later does not change a name already stored.
 */
#include "names.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string_view>
#include <utility>
#include <vector>

#include "header_map.h"
#include "identifiers.h"
#include "kinds.h"
#include "renames.h"
#include "ttyview_stdio.h"

namespace cxxgen {
namespace {

// Every word the C++ language reserves, and the names that the generated classes use
// themselves; an identifier of the interface that is one of them gets "tev" in front.
constexpr const char* reserved_words[] = {
    "alignas",
    "alignof",
    "and",
    "and_eq",
    "asm",
    "auto",
    "bitand",
    "bitor",
    "bool",
    "break",
    "case",
    "catch",
    "char",
    "char16_t",
    "char32_t",
    "char8_t",
    "class",
    "co_await",
    "co_return",
    "co_yield",
    "compl",
    "concept",
    "const",
    "const_cast",
    "consteval",
    "constexpr",
    "constinit",
    "continue",
    "decltype",
    "default",
    "delete",
    "do",
    "double",
    "dynamic_cast",
    "else",
    "enum",
    "explicit",
    "export",
    "extern",
    "false",
    "float",
    "for",
    "friend",
    "goto",
    "if",
    "inline",
    "int",
    "long",
    "mutable",
    "namespace",
    "new",
    "noexcept",
    "not",
    "not_eq",
    "nullptr",
    "operator",
    "or",
    "or_eq",
    "overload",
    "private",
    "protected",
    "public",
    "register",
    "reinterpret_cast",
    "requires",
    "return",
    "short",
    "signed",
    "sizeof",
    "static",
    "static_assert",
    "static_cast",
    "struct",
    "switch",
    "template",
    "this",
    "thread_local",
    "throw",
    "true",
    "try",
    "typedef",
    "typeid",
    "typename",
    "union",
    "unsigned",
    "using",
    "virtual",
    "void",
    "volatile",
    "wchar_t",
    "while",
    "xor",
    "xor_eq",
    // Members and macros that every generated class or stub has.
    "NULL",
    "errno",
    "assert",
    "stdin",
    "stdout",
    "stderr",
    "_call",
    "_status",
};

// The match is exact and case-sensitive, so "Delete" passes while "delete" does not. Callers test
// the text after dashes are fixed, because "and-eq" only collides once it has become "and_eq".
bool is_reserved(const std::string& name) {
  return std::any_of(std::begin(reserved_words), std::end(reserved_words),
                     [&](const char* word) { return name == word; });
}

// Passes false where fixed_name_copy passes true; the true form is the one that also strips a
// leading attribute prefix. Composed names such as interface plus "_T_" plus type go through this
// one.
std::string dashes_fixed(const std::string& text) {
  return stubs::fix_cplusplus_identifier(text.c_str(), false);
}

const char* cached(Name* name, const char* key) {
  return name_lang_name(name, key);
}

// Returns the pointer read back from the record, not value.c_str(): value is often a temporary
// that is gone once the caller's statement ends.
const char* cache(Name* name, const char* key, const std::string& value) {
  name_set_lang_name(name, key, value.c_str());
  return name_lang_name(name, key);
}

// name is null when the interface itself is looked up. method is given only for a method synonym,
// where name then holds the type that has the method.
const char* lookup_synonym(stubs::SynonymKind kind, const std::string& interface, const char* name,
                           const char* method = nullptr) {
  return stubs::lookup_synonym(kind, interface.c_str(), name, method);
}

// The interface name as written in TDF: the import interface of a scoped reference, else the
// base name of the interface that holds the record.
std::string written_interface(const char* import_interface, Interface* holder) {
  if (import_interface != nullptr) return import_interface;
  return holder != nullptr ? interface_name(holder) : "";
}

// A kind without an entry in the scalar table is reported on stderr and yields an empty string;
// generation goes on.
std::string builtin_name(NamedType* type) {
  if (const char* name = scalar_type_name(type_kind(type))) return name;
  fprintf(stderr, "Error:  No standard C++ name for type %s.\n", type_name(type));
  return "";
}

// base is the name as the interface spells it and serves only the warning. An argument "and-eq"
// arrives here as "and_eq" and leaves as "tevand_eq", with the warning quoting "and-eq".
std::string unreserved_argument(std::string name, const char* base) {
  if (!is_reserved(name)) return name;
  std::string renamed = "tev" + name;
  fprintf(stderr,
          "Warning:  argument \"%s\" will be called \"%s\" in the C++ interface, as simple \"%s\" "
          "conflicts with a built-in C++ method of the same name.\n",
          base, renamed.c_str(), name.c_str());
  return renamed;
}

}  // namespace

// The null result for a kind outside the table is what builtin_name relies on to detect a type it
// cannot name.
const char* scalar_type_name(TypeKind kind) {
  static constexpr std::pair<TypeKind, const char*> scalars[] = {
      {kind_byte, "tev_Byte"},
      {kind_boolean, "tev_Boolean"},
      {kind_character, "tev_Character"},
      {kind_shortcharacter, "tev_ShortCharacter"},
      {kind_shortinteger, "tev_ShortInteger"},
      {kind_integer, "tev_Integer"},
      {kind_longinteger, "tev_LongInteger"},
      {kind_shortcardinal, "tev_ShortCardinal"},
      {kind_cardinal, "tev_Cardinal"},
      {kind_longcardinal, "tev_LongCardinal"},
      {kind_real, "tev_Real"},
      {kind_shortreal, "tev_ShortReal"},
      {kind_longreal, "tev_LongReal"},
  };
  for (const auto& [scalar, name] : scalars)
    if (scalar == kind) return name;
  return nullptr;
}

// A null name is treated as an empty one.
std::string fixed_name_copy(const char* name) {
  return stubs::fix_cplusplus_identifier(name != nullptr ? name : "", true);
}

const char* cplusplus_interface_name(Interface* interface) {
  Name* name = interface->name;
  if (const char* c = cached(name, "C++")) return c;
  const char* base = interface_name(interface);
  const char* renamed = lookup_synonym(stubs::SynonymKind::interface, base, nullptr);
  return cache(name, "C++", renamed != nullptr ? renamed : dashes_fixed(base));
}

// The cases are tried in order: stored text, synonym, imported type, builtin, type of a local
// interface. For a local type "foo-bar" in interface "my-if" without synonyms, the interface part
// is "my_if", the joined text "my_if_T_foo-bar" and the result "my_if_T_foo_bar". The last case
// needs a non-null type->interface, because cplusplus_interface_name reads its name at once.
const char* cplusplus_type_name(NamedType* type) {
  Name* name = type->name;
  if (const char* c = cached(name, "C++")) return c;
  if (const char* renamed = lookup_synonym(
          stubs::SynonymKind::type, written_interface(type->import_interface, type->interface),
          type_name(type)))
    return cache(name, "C++", renamed);
  std::string text;
  if (type->import_interface != nullptr) {
    // A name stored under "import" takes precedence over the record's own name after the "_T_".
    const char* imported = name_lang_name(name, "import");
    text = std::string(type->import_interface) + "_T_" +
           (imported != nullptr ? imported : type_name(type));
  } else if (type->builtin) {
    // Builtins get the bare runtime type name, with no interface in front.
    text = builtin_name(type);
  } else {
    text = std::string(cplusplus_interface_name(type->interface)) + "_T_" + type_name(type);
  }
  return cache(name, "C++", dashes_fixed(text));
}

// Stored under its own key, so it can differ from the "C++" text in the same Name. No
// reserved-word test is made: the server stubs put this name inside a longer identifier, and
// "delete" is harmless in _T_delete_stub.
const char* cplusplus_simple_name(Name* name) {
  if (const char* c = cached(name, "simple")) return c;
  return cache(name, "simple", fixed_name_copy(name_base_name(name)));
}

// A method is a class member and carries no interface prefix, so it can collide with a keyword
// where types and exceptions cannot. The reserved test therefore comes after the synonym lookup
// and covers synonyms too: "delete" becomes "tevdelete", and so does a method renamed to "delete".
const char* cplusplus_method_name(Procedure* method) {
  Name* name = method->name;
  if (const char* c = cached(name, "C++")) return c;
  const char* renamed =
      lookup_synonym(stubs::SynonymKind::method,
                     written_interface(method->object->import_interface, method->object->interface),
                     type_name(method->object), procedure_name(method));
  std::string text =
      renamed != nullptr ? std::string(renamed) : fixed_name_copy(procedure_name(method));
  if (is_reserved(text)) {
    const std::string new_name = "tev" + text;
    fprintf(
        stderr,
        "Warning:  TEV method \"%s:%s\" will be called \"%s\" in the CLASS interface, as simple "
        "\"%s\" conflicts with a built-in CLASS method of the same name.\n",
        type_name(method->object), text.c_str(), new_name.c_str(), text.c_str());
    text = new_name;
  }
  return cache(name, "C++", text);
}

// Follows the pattern of cplusplus_type_name with "_E_" as the separator, but has no builtin case.
const char* cplusplus_exception_name(Exception* exception) {
  Name* name = exception->name;
  if (const char* c = cached(name, "C++")) return c;
  const char* base = exception_name(exception);
  if (const char* renamed = lookup_synonym(
          stubs::SynonymKind::exception,
          written_interface(exception->import_interface, exception->interface), base))
    return cache(name, "C++", renamed);
  std::string text;
  if (exception->import_interface != nullptr) {
    const char* imported = name_lang_name(name, "import");
    text =
        std::string(exception->import_interface) + "_E_" + (imported != nullptr ? imported : base);
  } else {
    text = std::string(cplusplus_interface_name(exception->interface)) + "_E_" + base;
  }
  return cache(name, "C++", dashes_fixed(text));
}

// There is no separate form for imports here: without a synonym the name is built from
// constant->interface, which must then be non-null.
const char* cplusplus_constant_name(Constant* constant) {
  Name* name = constant->name;
  if (const char* c = cached(name, "C++")) return c;
  const char* base = name_base_name(name);
  if (const char* renamed =
          lookup_synonym(stubs::SynonymKind::constant,
                         written_interface(constant->import_interface, constant->interface), base))
    return cache(name, "C++", renamed);
  return cache(
      name, "C++",
      dashes_fixed(std::string(cplusplus_interface_name(constant->interface)) + "_C_" + base));
}

const char* cplusplus_argument_name(Argument* argument) {
  Name* name = argument->name;
  if (const char* c = cached(name, "C++")) return c;
  const char* base = argument_name(argument);
  return cache(name, "C++", unreserved_argument(dashes_fixed(base), base));
}

// An object type gives "class T *", a record, union or array "T *", and the rest plain T. The void
// answer for a null type is not stored, as there is no Name to hold it.
const char* cplusplus_return_type(NamedType* type) {
  if (type == nullptr) return "void";
  if (const char* c = cached(type->name, "C++return")) return c;
  const char* t = cplusplus_type_name(type);
  std::string text;
  // C++ rejects "class X" when X is a typedef name, so the keyword is added only when the type's
  // own kind is object. A type that is an object only by its ur_kind gets "T *".
  if (type_kind(type) == kind_object)
    text = std::string("class ") + t + " *";
  else if (is_one_of(ur_kind(type), {kind_object, kind_record, kind_union, kind_array}))
    text = std::string(t) + " *";
  else
    text = t;
  return cache(type->name, "C++return", text);
}

// The text depends on the mode, so each mode has its own key. An object is "class T *" for in and
// "class T **" otherwise; a record or union is "T *" in every mode; an array or class sequence is
// plain T in every mode; an integer is T for in and "T *" for out and in_out. call_prefix in the
// server stubs has to agree with these forms.
const char* cplusplus_parameter_type(NamedType* type, Mode mode) {
  if (type == nullptr) return "void";
  // A value outside the enum would index past the end of keys below, so it is reported and handled
  // as in.
  if (mode != Mode::in && mode != Mode::out && mode != Mode::in_out) {
    fprintf(stderr, "cplusplus_parameter_type given bogus passingMode!\n");
    mode = Mode::in;
  }
  // Indexed by the numeric value of Mode, so the order must follow the enumerators 0, 1 and 2.
  static constexpr const char* keys[] = {"C++parm-In", "C++parm-Out", "C++parm-InOut"};
  const char* key = keys[static_cast<int>(mode)];
  if (const char* c = cached(type->name, key)) return c;
  const std::string t = cplusplus_type_name(type);
  const char* star = mode == Mode::in ? "" : " *";
  std::string text;
  const TypeKind k = ur_kind(type);
  if (type_kind(type) == kind_object)
    text = "class " + t + (mode == Mode::in ? " *" : " **");
  else if (is_one_of(k, {kind_object, kind_record, kind_union}))
    text = t + " *";
  else if (k == kind_array || is_class_sequence(type))
    text = t;
  else
    text = t + star;
  return cache(type->name, key, text);
}

// The warning format takes the file and the bad line, in that order. The finished message is
// printed through "%s" so that a percent sign in the quoted line is not read as a conversion.
bool read_renames_file(const char* path) {
  return stubs::read_renames(
      path, "Warning:  Synonyms file %s contains bad line <%s>.  Ignoring it.\n",
      [](const std::string& message) { fprintf(stderr, "%s", message.c_str()); });
}

void set_header_map_file(const char* path) {
  stubs::set_header_map_file(path);
}

std::string translate_header_name(const char* interface_name) {
  return stubs::translate_header_name(interface_name);
}

}  // namespace cxxgen
