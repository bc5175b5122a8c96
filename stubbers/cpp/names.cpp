#include "names.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string_view>
#include <vector>

#include "kinds.h"
#include "ttyview_stdio.h"

namespace cxxgen {
namespace {

constexpr std::string_view attribute_prefix = "tev--prefix-idlAttribute-";

enum class SynonymKind { method, type, exception, constant, interface };

struct Synonym {
  SynonymKind kind;
  std::string key;
  std::string value;
};

std::vector<Synonym> synonyms;

struct HeaderMap {
  std::string path;
  bool read = false;
  std::vector<std::pair<std::string, std::string>> entries;
} header_map;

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

bool is_reserved(const std::string& name) {
  return std::any_of(std::begin(reserved_words), std::end(reserved_words),
                     [&](const char* word) { return name == word; });
}

std::string dashes_fixed(std::string text) {
  std::replace(text.begin(), text.end(), '-', '_');
  return text;
}

const char* cached(Name* name, const char* key) {
  return name_lang_name(name, key);
}

const char* cache(Name* name, const char* key, const std::string& value) {
  name_set_lang_name(name, key, value.c_str());
  return name_lang_name(name, key);
}

const char* lookup_synonym(SynonymKind kind, const std::string& key) {
  for (const Synonym& s : synonyms)
    if (s.kind == kind && s.key == key) return s.value.c_str();
  return nullptr;
}

// The interface name as written in TDF: the import interface of a scoped reference, else the
// base name of the interface that holds the record.
std::string written_interface(const char* import_interface, Interface* holder) {
  if (import_interface != nullptr) return import_interface;
  return holder != nullptr ? interface_name(holder) : "";
}

struct Builtin {
  TypeKind kind;
  const char* name;
};

constexpr Builtin builtins[] = {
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

std::string builtin_name(NamedType* type) {
  for (const Builtin& b : builtins)
    if (b.kind == type_kind(type)) return b.name;
  fprintf(stderr, "Error:  No standard C++ name for type %s.\n", type_name(type));
  return "";
}

std::string unreserved_argument(std::string name, const char* base) {
  if (!is_reserved(name)) return name;
  std::string renamed = "tev" + name;
  fprintf(stderr,
          "Warning:  argument \"%s\" will be called \"%s\" in the C++ interface, as simple \"%s\" "
          "conflicts with a built-in C++ method of the same name.\n",
          base, renamed.c_str(), name.c_str());
  return renamed;
}

bool starts_with(const std::string& line, std::string_view word) {
  return line.compare(0, word.size(), word) == 0;
}

}  // namespace

std::string fixed_name_copy(const char* name) {
  std::string_view text = name != nullptr ? name : "";
  if (text.substr(0, attribute_prefix.size()) == attribute_prefix)
    text.remove_prefix(attribute_prefix.size());
  return dashes_fixed(std::string(text));
}

const char* cplusplus_interface_name(Interface* interface) {
  Name* name = interface->name;
  if (const char* c = cached(name, "C++")) return c;
  const char* base = interface_name(interface);
  const char* renamed = lookup_synonym(SynonymKind::interface, base);
  return cache(name, "C++", renamed != nullptr ? renamed : dashes_fixed(base));
}

const char* cplusplus_type_name(NamedType* type) {
  Name* name = type->name;
  if (const char* c = cached(name, "C++")) return c;
  if (const char* renamed = lookup_synonym(
          SynonymKind::type,
          written_interface(type->import_interface, type->interface) + "." + type_name(type)))
    return cache(name, "C++", renamed);
  std::string text;
  if (type->import_interface != nullptr) {
    const char* imported = name_lang_name(name, "import");
    text = std::string(type->import_interface) + "_T_" +
           (imported != nullptr ? imported : type_name(type));
  } else if (type->builtin) {
    text = builtin_name(type);
  } else {
    text = std::string(cplusplus_interface_name(type->interface)) + "_T_" + type_name(type);
  }
  return cache(name, "C++", dashes_fixed(text));
}

const char* cplusplus_simple_name(Name* name) {
  if (const char* c = cached(name, "simple")) return c;
  return cache(name, "simple", fixed_name_copy(name_base_name(name)));
}

const char* cplusplus_method_name(Procedure* method) {
  Name* name = method->name;
  if (const char* c = cached(name, "C++")) return c;
  const std::string key =
      written_interface(method->object->import_interface, method->object->interface) + "." +
      type_name(method->object) + "." + procedure_name(method);
  const char* renamed = lookup_synonym(SynonymKind::method, key);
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

const char* cplusplus_exception_name(Exception* exception) {
  Name* name = exception->name;
  if (const char* c = cached(name, "C++")) return c;
  const char* base = exception_name(exception);
  if (const char* renamed = lookup_synonym(
          SynonymKind::exception,
          written_interface(exception->import_interface, exception->interface) + "." + base))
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

const char* cplusplus_constant_name(Constant* constant) {
  Name* name = constant->name;
  if (const char* c = cached(name, "C++")) return c;
  const char* base = name_base_name(name);
  if (const char* renamed = lookup_synonym(
          SynonymKind::constant,
          written_interface(constant->import_interface, constant->interface) + "." + base))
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

const char* cplusplus_return_type(NamedType* type) {
  if (type == nullptr) return "void";
  if (const char* c = cached(type->name, "C++return")) return c;
  const char* t = cplusplus_type_name(type);
  std::string text;
  if (type_kind(type) == kind_object)
    text = std::string("class ") + t + " *";
  else if (is_one_of(ur_kind(type), {kind_object, kind_record, kind_union, kind_array}))
    text = std::string(t) + " *";
  else
    text = t;
  return cache(type->name, "C++return", text);
}

const char* cplusplus_parameter_type(NamedType* type, Mode mode) {
  if (type == nullptr) return "void";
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

bool read_renames_file(const char* path) {
  std::ifstream file(path);
  if (!file) return false;
  synonyms.clear();
  static constexpr std::pair<const char*, SynonymKind> kinds[] = {
      {"method", SynonymKind::method},       {"type", SynonymKind::type},
      {"constant", SynonymKind::constant},   {"exception", SynonymKind::exception},
      {"interface", SynonymKind::interface},
  };
  std::string line;
  while (std::getline(file, line)) {
    if (line.empty() || line[0] == '#') continue;
    const size_t blank = line.find(' ');
    const std::string word = line.substr(0, blank);
    const auto kind = std::find_if(std::begin(kinds), std::end(kinds),
                                   [&](const auto& k) { return starts_with(k.first, word); });
    const size_t second = blank == std::string::npos ? blank : line.find(' ', blank + 1);
    if (blank == std::string::npos || kind == std::end(kinds) || second == std::string::npos) {
      fprintf(stderr, "Warning:  Synonyms file %s contains bad line <%s>.  Ignoring it.\n", path,
              word.c_str());
      continue;
    }
    synonyms.push_back(
        {kind->second, line.substr(blank + 1, second - blank - 1), line.substr(second + 1)});
  }
  return true;
}

void set_header_map_file(const char* path) {
  header_map.path = path;
}

std::string translate_header_name(const char* interface_name) {
  if (header_map.path.empty()) return interface_name;
  if (!header_map.read) {
    header_map.read = true;
    std::ifstream file(header_map.path);
    bool usable = static_cast<bool>(file);
    std::string line;
    while (usable && std::getline(file, line)) {
      if (line.empty() || line[0] == '#') continue;
      const char* separators = " \t\r";
      const size_t a = line.find_first_not_of(separators);
      const size_t a_end = a == std::string::npos ? a : line.find_first_of(separators, a);
      const size_t b =
          a_end == std::string::npos ? a_end : line.find_first_not_of(separators, a_end);
      if (b == std::string::npos) {
        usable = false;
        break;
      }
      const size_t b_end = line.find_first_of(separators, b);
      header_map.entries.emplace_back(line.substr(a, a_end - a), line.substr(b, b_end - b));
    }
    if (!usable) {
      header_map.entries.clear();
      fprintf(stderr, "Couldn't make translations from file %s - ignoring file",
              header_map.path.c_str());
    }
  }
  for (const auto& [name, header] : header_map.entries)
    if (name == interface_name) return header;
  return interface_name;
}

}  // namespace cxxgen
