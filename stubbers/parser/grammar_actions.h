// What the rules of the TDF grammar build: each grammar action is one call in here. A call
// that returns NULL or false has reported an error, and the rule then recovers from it as from
// a syntax error.
#pragma once

#include <cstdint>

#include "lexer.h"
#include "model.h"
#include "numbers.h"
#include "parse_context.h"
#include "tevparser.h"

namespace tdf {

// Declares the calls that turn the tokens of a TDF file into model records. The parser pulls
// tokens through next_token and passes their texts, with the records built so far, to the
// declaring and building calls, whose results go into the calls for enclosing rules. Keywords of
// an OBJECT gather in ObjectKeywords before object takes them. Calls on one Grammar share its
// parse context and lexer, so a mode set by one call changes how later tokens are read.
enum PrimitiveSize : int32_t { size_plain, size_long, size_short };

// The kinds come in the order plain, shorter, longer, which is not the order of the enum. With
// size_short, kind_integer, kind_shortinteger and kind_longinteger the result is
// kind_shortinteger; a size other than size_short or size_long gives the plain kind.
constexpr TypeKind sized_kind(int32_t size, TypeKind plain, TypeKind shorter, TypeKind longer) {
  return size == size_short ? shorter : size == size_long ? longer : plain;
}

// INT32_MIN has no positive counterpart in 32 bits and negating it would overflow, so it
// saturates: 5 gives -5, INT32_MIN gives 2147483647.
constexpr int32_t negated(int32_t value) {
  return value == INT32_MIN ? INT32_MAX : -value;
}

enum MethodFlavour : int32_t { plain_method, functional_method, asynchronous_method };

// The nine keywords of an OBJECT description, collected while they are read. A keyword given
// more than once leaves its field empty.
enum ObjectKeyword {
  keyword_brand,
  keyword_collectible,
  keyword_optional,
  keyword_singleton,
  keyword_superclasses,
  keyword_authentication,
  keyword_corba_rep_id,
  keyword_methods,
  keyword_documentation,
  // Sizes the slots array below, so it stays last and new keywords go before it.
  keyword_count
};

struct ObjectKeywords {
  struct Slot {
    int given;
    void* value;
  } slots[keyword_count];
};

ObjectKeywords* note(ObjectKeywords* keywords, ObjectKeyword which, void* value);
ObjectKeywords* note(ObjectKeywords* keywords, ObjectKeyword which, int32_t flag);

class Grammar {
 public:
  explicit Grammar(ParseContext& context);

  int next_token(char** text) { return lexer_.next(text); }
  // Takes effect with the next token the lexer scans; a token the parser already holds as
  // lookahead keeps its reading.
  void set_number_mode(bool on) { lexer_.set_number_mode(on); }
  void case_value_modes(bool on);
  void modes_off() { case_value_modes(false); }

  // Messages, with the file name and current line.
  void parser_error(const char* message);
  void report(const char* message);
  // The hidden this counts as argument 1 for the attribute, so the format is 2 and its values
  // start at 3.
  void report_formatted(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void warn(const char* message);

  // Interfaces.
  void add_interface(Interface* interface);
  void bad_interface();
  Interface* declare_interface(char* name, char* brand, ItemList* imports);
  ImportSpec* import_spec(char* name, char* filename);
  ItemList* add_import(ItemList* imports, ImportSpec* import);

  // Types.
  NamedType* declare_type(char* name, TypeDescription* description, NamedType* alias_of);
  NamedType* builtin(TypeKind kind);
  NamedType* find_type(char* name);
  NamedType* used(NamedType* type);
  TypeDescription* record(ItemList* fields);
  TypeDescription* optional(NamedType* target);
  TypeDescription* array(NamedType* element, ItemList* dimensions);
  TypeDescription* sequence(int32_t size, NamedType* element, int32_t limit);
  TypeDescription* pipe(int32_t sink, NamedType* element);
  TypeDescription* union_of(NamedType* discriminator, ItemList* arms, int32_t others);
  TypeDescription* enumeration(ItemList* fields);
  TypeDescription* object(ObjectKeywords* keywords);
  ObjectKeywords* object_keywords();
  Argument* field(char* name, NamedType* type);
  Argument* arm(char* name, NamedType* type, ItemList* values);
  EnumField* enum_field(char* name, char* number);
  ItemList* list_of_number(char* number);
  ItemList* add_number(ItemList* numbers, char* number);

  // Exceptions and methods.
  void declare_exception(char* name, NamedType* type, char* corba_rep_id, char* documentation);
  Exception* raised(char* name);
  Argument* argument(char* name, NamedType* type, int32_t direction, int32_t sibling);
  Procedure* method(int32_t flavour, char* name, ItemList* arguments, NamedType* return_type,
                    ItemList* exceptions, int32_t id, char* authentication, char* documentation);
  ItemList* add_method(ItemList* methods, Procedure* method);

  // Constants.
  void declare_constant(char* name, NamedType* type, ConstantValue* value);
  ConstantValue* integer_value(int32_t sign, char* number);
  ConstantValue* string_value(char* text);
  ConstantValue* boolean_value(int32_t b);
  ConstantValue* real_value(int32_t sign, char* digits, char* fraction, int32_t exponent);
  ItemList* add_value(ItemList* values, ConstantValue* value);

  bool check_identifier(const char* text, bool scoped);

  template <class T>
  ItemList* list_of(T* element) {
    // Stores only the pointer, so the element must live as long as the list. The new list is never
    // NULL, since a failed allocation ends the process.
    return list_insert(tevparser_new_list(), element);
  }

 private:
  int32_t line() const { return static_cast<int32_t>(context_.line); }
  const char* filename() const { return context_.filename; }

  // Held by reference, so the context must outlive the Grammar.
  ParseContext& context_;
  Lexer lexer_;
  bool debug_;
  bool skipping_to_interface_ = false;
};

}  // namespace tdf
