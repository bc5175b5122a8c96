/*
 * Builds the model of an interface from the pieces that the grammar recognises. parse_interfaces
 * starts the work: it wraps the caller's ParseContext in a Grammar and runs the parser, whose
 * rules call the methods here. declare_interface has to come before the other declarations, since
 * it sets the current interface in which they look up and create their records. Types, exceptions
 * and constants are found or created by name, and def stays 0 until the declaration itself is
 * reached, so a name can be used before it is declared and a second declaration can be refused.
 */
#include "grammar_actions.h"

#include <cctype>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "grammar.hpp"
#include "support.h"

namespace tdf {
namespace {

// List cells and keyword slots hold plain integers (lines, dimensions, flags) in their word.
template <class T>
T* word_as(int32_t flag) {
  // Going through intptr_t gives the integer the width of a pointer before the cast. The result is
  // only a carrier for the number and must never be dereferenced.
  return reinterpret_cast<T*>(static_cast<intptr_t>(flag));  // NOLINT(performance-no-int-to-ptr)
}

TypeDescription* new_description(TypeKind kind) {
  auto* description = make<TypeDescription>();
  description->kind = kind;
  return description;
}

ConstantValue* new_value(TypeKind kind) {
  auto* value = make<ConstantValue>();
  value->kind = kind;
  return value;
}

// Record fields, union arms and method arguments share this record. The direction starts as In,
// and only argument() replaces it.
Argument* new_argument(char* name, NamedType* type, int32_t line) {
  auto* argument = make<Argument>();
  argument->name = new_name(name);
  argument->type = type;
  argument->direction = In;
  argument->def = line;
  return argument;
}

// Compares names alone, with case, and ignores the filename of the import.
bool has_import(ItemList* imports, const char* name) {
  for (ListCell* cell = imports->head; cell != nullptr; cell = cell->next) {
    if (std::strcmp(static_cast<ImportSpec*>(cell->data)->name, name) == 0) return true;
  }
  return false;
}

template <class T>
T filed(const ObjectKeywords::Slot& slot) {
  // A keyword counts only when it was given exactly once. If it is absent or repeated, the result
  // is null or 0; a second brand, for instance, raises given to 2 and the object ends up with
  // none.
  if (slot.given != 1) return T{};
  if constexpr (std::is_pointer_v<T>) {
    return static_cast<T>(slot.value);
  } else {
    // Reverses word_as for flags that were stored in the pointer slot.
    return static_cast<T>(reinterpret_cast<intptr_t>(slot.value));
  }
}

}  // namespace

ObjectKeywords* note(ObjectKeywords* keywords, ObjectKeyword which, void* value) {
  // A repeated keyword overwrites the value, but the count keeps growing, which is how filed
  // notices the repetition.
  ++keywords->slots[which].given;
  keywords->slots[which].value = value;
  return keywords;
}

ObjectKeywords* note(ObjectKeywords* keywords, ObjectKeyword which, int32_t flag) {
  return note(keywords, which, word_as<void>(flag));
}

// The lexer receives a pointer to context.line, so it shares one line counter with the reports
// made here. The context must outlive this object.
Grammar::Grammar(ParseContext& context)
    : context_(context),
      lexer_(context.file, &context.line),
      debug_(std::getenv("TDFDEBUG") != nullptr) {}

void Grammar::case_value_modes(bool on) {
  lexer_.set_number_mode(on);
  lexer_.set_union_case_mode(on);
}

void Grammar::parser_error(const char* message) {
  if (std::strcmp(message, "syntax error") == 0) {
    // Every syntax error leads to a recovery that reports what it dropped, so the generic
    // message is only for those who trace the parser.
    if (debug_) {
      report_error(filename(), context_.line, "parse error");
    } else {
      // Nothing is printed, but the error is still counted.
      note_error();
    }
    return;
  }
  // "memory exhausted" is Bison's fixed text for a parser stack that cannot grow. Other messages
  // pass through unchanged.
  report(std::strcmp(message, "memory exhausted") == 0 ? "parser stack overflow" : message);
}

void Grammar::report(const char* message) {
  report_error(filename(), context_.line, message);
}

void Grammar::report_formatted(const char* format, ...) {
  char message[2048];
  va_list arguments;
  va_start(arguments, format);
  // Names from the source can be of any length; vsnprintf cuts the message at 2047 characters and
  // still terminates it.
  std::vsnprintf(message, sizeof message, format, arguments);
  va_end(arguments);
  report(message);
}

void Grammar::warn(const char* message) {
  report_warning(filename(), context_.line, message);
}

void Grammar::add_interface(Interface* interface) {
  // The list is created even when the interface is null. parse_open_file can thus tell a file
  // whose interface was refused, which yields an empty list, from one where none was reached,
  // which yields null.
  if (context_.interfaces == nullptr) context_.interfaces = tevparser_new_list();
  if (interface != nullptr) list_insert(context_.interfaces, interface);
}

void Grammar::bad_interface() {
  // Whatever was cut short, the next interface starts in the ordinary mode.
  modes_off();
  // One message covers a whole skipped stretch. declare_interface clears the flag, so trouble in
  // the next interface is reported again.
  if (skipping_to_interface_) return;
  report("Bad interface description.");
  skipping_to_interface_ = true;
}

Interface* Grammar::declare_interface(char* name, char* brand, ItemList* imports) {
  skipping_to_interface_ = false;
  Interface* interface = new_interface(name);
  interface->brand = brand;
  interface->def = line();
  // Set even if the interface is refused below, because the declarations in its body still need
  // somewhere to go.
  context_.current = interface;
  // Every interface imports tev implicitly, and an explicit import is not doubled. tev itself is
  // left out, as the added entry would trip the self-import test below.
  if (std::strcmp(name, "tev") != 0 && !has_import(imports, "tev")) {
    list_insert(imports, import_spec(tev_strdup("tev"), nullptr));
  }
  interface->imports = imports;
  if (has_import(imports, name)) {
    report_formatted("Interface \"%s\" may not import itself.", name);
    // add_interface leaves a null interface out of the list.
    return nullptr;
  }
  return interface;
}

ImportSpec* Grammar::import_spec(char* name, char* filename) {
  auto* import = make<ImportSpec>();
  import->name = name;
  import->filename = filename;
  return import;
}

ItemList* Grammar::add_import(ItemList* imports, ImportSpec* import) {
  // The first import of a name wins; a later one is dropped together with its filename.
  if (!has_import(imports, import->name)) list_insert(imports, import);
  return imports;
}

NamedType* Grammar::declare_type(char* name, TypeDescription* description, NamedType* alias_of) {
  // The record may exist already from an earlier mention. Filling it in place makes those earlier
  // references see the definition.
  NamedType* type = find_or_create_type(context_.current, name);
  if (type->def != 0) {
    report_formatted("type \"%s\" already defined on line %ld\n", name, long{type->def});
    return nullptr;
  }
  type->def = line();
  // An alias only points to its supertype; the description argument is not used for it.
  if (alias_of != nullptr) {
    type->supertype = alias_of;
    return type;
  }
  type->description = description;
  if (description->kind == kind_object) {
    // The methods were built before the type that owns them was known, so their back pointers can
    // only be set here.
    for (ListCell* cell = description->object->methods->head; cell != nullptr; cell = cell->next) {
      static_cast<Procedure*>(cell->data)->object = type;
    }
  }
  return type;
}

NamedType* Grammar::builtin(TypeKind kind) {
  return builtin_type(context_.current, kind);
}

NamedType* Grammar::find_type(char* name) {
  return find_or_create_type(context_.current, name);
}

// Records the current line as a use of the type. The checks list these lines if the type turns out
// to be undefined.
NamedType* Grammar::used(NamedType* type) {
  list_insert(type->refs, word_as<void>(line()));
  return type;
}

TypeDescription* Grammar::record(ItemList* fields) {
  TypeDescription* description = new_description(kind_record);
  description->fields = fields;
  return description;
}

TypeDescription* Grammar::optional(NamedType* target) {
  TypeDescription* description = new_description(kind_optional);
  description->optional_type = target;
  return description;
}

TypeDescription* Grammar::array(NamedType* element, ItemList* dimensions) {
  TypeDescription* description = new_description(kind_array);
  description->array_type = used(element);
  description->dimensions = dimensions;
  return description;
}

TypeDescription* Grammar::sequence(int32_t size, NamedType* element, int32_t limit) {
  constexpr int32_t short_limit = 65535;
  TypeDescription* description = new_description(kind_sequence);
  description->sequence_type = used(element);
  // With SHORT the limit becomes 65535 whatever was written: a limit of 100000 draws the warning
  // and is lowered, and no limit at all gives 65535 too. Without SHORT the limit is kept as given.
  if (size == size_short) {
    if (limit > short_limit) {
      warn("Both a limit and SHORT are used on sequence declaration.  SHORT dominates.\n");
    }
    limit = short_limit;
  }
  description->limit = static_cast<uint32_t>(limit);
  return description;
}

TypeDescription* Grammar::pipe(int32_t sink, NamedType* element) {
  TypeDescription* description = new_description(kind_pipe);
  description->pipe_type = used(element);
  description->sink = sink;
  return description;
}

TypeDescription* Grammar::union_of(NamedType* discriminator, ItemList* arms, int32_t others) {
  TypeDescription* description = new_description(kind_union);
  description->discriminator_type = discriminator;
  description->arms = arms;
  description->others_allowed = others;
  return description;
}

TypeDescription* Grammar::enumeration(ItemList* fields) {
  TypeDescription* description = new_description(kind_enumeration);
  description->values = fields;
  return description;
}

ObjectKeywords* Grammar::object_keywords() {
  // note increments the counters in the slots, so they must start at zero.
  return make<ObjectKeywords>();
}

// Moves the collected values into a Class and frees the keywords, which the caller must not use
// again.
TypeDescription* Grammar::object(ObjectKeywords* keywords) {
  const auto& slots = keywords->slots;
  auto* object = make<Class>();
  object->brand = filed<char*>(slots[keyword_brand]);
  object->collectible = filed<int32_t>(slots[keyword_collectible]);
  object->optional = filed<int32_t>(slots[keyword_optional]);
  object->singleton = filed<char*>(slots[keyword_singleton]);
  object->superclasses = filed<ItemList*>(slots[keyword_superclasses]);
  object->authentication = filed<char*>(slots[keyword_authentication]);
  object->corba_rep_id = filed<char*>(slots[keyword_corba_rep_id]);
  object->methods = filed<ItemList*>(slots[keyword_methods]);
  object->documentation = filed<char*>(slots[keyword_documentation]);
  // Both lists are made empty rather than left null, because declare_type walks the methods, and
  // the inheritance check the superclasses, without testing for null.
  if (object->superclasses == nullptr) object->superclasses = tevparser_new_list();
  if (object->methods == nullptr) object->methods = tevparser_new_list();
  tevparser_Free(keywords);
  TypeDescription* description = new_description(kind_object);
  description->object = object;
  return description;
}

Argument* Grammar::field(char* name, NamedType* type) {
  return new_argument(name, used(type), line());
}

Argument* Grammar::arm(char* name, NamedType* type, ItemList* values) {
  Argument* arm = new_argument(name, used(type), line());
  arm->values = values;
  return arm;
}

EnumField* Grammar::enum_field(char* name, char* number) {
  auto* field = make<EnumField>();
  field->name = name;
  // A value of -1 marks a field written without a number.
  field->value = number == nullptr ? -1 : saturated_value(number);
  return field;
}

ItemList* Grammar::list_of_number(char* number) {
  return add_number(tevparser_new_list(), number);
}

// The number sits in the cell's data word itself, so readers must cast it back instead of
// following it.
ItemList* Grammar::add_number(ItemList* numbers, char* number) {
  return list_insert(numbers, word_as<void>(saturated_value(number)));
}

void Grammar::declare_exception(char* name, NamedType* type, char* corba_rep_id,
                                char* documentation) {
  Exception* exception = find_or_create_exception(context_.current, name);
  // The first declaration stands; a second is reported and changes nothing.
  if (exception->def != 0) {
    report_formatted("exception \"%s\" already defined on line %ld\n", name, long{exception->def});
    return;
  }
  exception->type = type;
  exception->def = line();
  exception->corba_rep_id = corba_rep_id;
  exception->documentation = documentation;
}

// Creates the exception if it is not declared yet and notes the line, so that a name that stays
// undefined can be reported where it was raised.
Exception* Grammar::raised(char* name) {
  Exception* exception = find_or_create_exception(context_.current, name);
  list_insert(exception->refs, word_as<void>(line()));
  return exception;
}

Argument* Grammar::argument(char* name, NamedType* type, int32_t direction, int32_t sibling) {
  Argument* argument = new_argument(name, used(type), line());
  argument->direction = static_cast<ArgumentDirection>(direction);
  argument->sibling = sibling;
  return argument;
}

Procedure* Grammar::method(int32_t flavour, char* name, ItemList* arguments, NamedType* return_type,
                           ItemList* exceptions, int32_t id, char* authentication,
                           char* documentation) {
  // For an asynchronous method both must be null. An empty exception list would also be refused.
  if (flavour == asynchronous_method && (return_type != nullptr || exceptions != nullptr)) {
    report_formatted(
        "method \"%s\":  ASYNCHRONOUS methods cannot have return type or exceptions.\n", name);
    return nullptr;
  }
  // Null stands for a list that could not be built. A method without arguments has to pass an
  // empty list.
  if (arguments == nullptr) {
    report_formatted("method \"%s\":  Bad argument list.\n", name);
    return nullptr;
  }
  // The object field is not set here; declare_type fills it in when the enclosing type is
  // declared.
  auto* method = make<Procedure>();
  method->name = new_name(name);
  method->arguments = arguments;
  method->return_type = return_type;
  method->exceptions = exceptions;
  method->def = line();
  method->id = id;
  method->interface = context_.current;
  method->functional = flavour == functional_method;
  method->asynchronous = flavour == asynchronous_method;
  method->authentication = authentication;
  method->documentation = documentation;
  return method;
}

ItemList* Grammar::add_method(ItemList* methods, Procedure* method) {
  // Refused methods arrive as null and are skipped, so the rest of the object is kept.
  if (method != nullptr) list_insert(methods, method);
  return methods;
}

void Grammar::declare_constant(char* name, NamedType* type, ConstantValue* value) {
  Constant* constant = find_or_create_constant(context_.current, name);
  // As with types, a repeated constant is reported and the first value stays.
  if (constant->def != 0) {
    report_formatted("constant \"%s\" already defined on line %ld\n", name, long{constant->def});
    return;
  }
  constant->type = type;
  constant->value = value;
  constant->def = line();
}

ConstantValue* Grammar::integer_value(int32_t sign, char* number) {
  constexpr uint64_t largest = UINT32_MAX;
  const NumberText text = read_number(number);
  ConstantValue* value = new_value(kind_integer);
  // The sign is kept beside the magnitude, which lets the full range up to 4294967295 be stored
  // for either sign.
  value->sign = sign;
  // 4294967295 is accepted as it is; 4294967296 is reported and stored as 4294967295, so the
  // parser still gets a usable value and can go on.
  if (text.magnitude > largest) {
    report_formatted("Number %s is too large: constants and case values are at most %lu.", number,
                     static_cast<unsigned long>(largest));
    value->value = UINT32_MAX;
  } else {
    value->value = static_cast<uint32_t>(text.magnitude);
  }
  return value;
}

ConstantValue* Grammar::string_value(char* text) {
  // Strings are marked with this kind, which the check of sequence and enumeration constants
  // expects.
  ConstantValue* value = new_value(kind_shortcharacter);
  value->s = text;
  return value;
}

ConstantValue* Grammar::boolean_value(int32_t b) {
  ConstantValue* value = new_value(kind_boolean);
  value->b = b;
  return value;
}

// Keeps the digits, fraction and exponent as they were written, without converting to floating
// point, so no precision is lost here.
ConstantValue* Grammar::real_value(int32_t sign, char* digits, char* fraction, int32_t exponent) {
  ConstantValue* value = new_value(kind_real);
  value->sign = sign;
  value->digits = digits;
  value->fraction = fraction;
  value->exponent = exponent;
  return value;
}

ItemList* Grammar::add_value(ItemList* values, ConstantValue* value) {
  // Skipping null keeps the list free of empty cells.
  if (value != nullptr) list_insert(values, value);
  return values;
}

bool Grammar::check_identifier(const char* text, bool scoped) {
  // This also refuses an empty text, as the terminating zero is not alphabetic. The cast is needed
  // because isalpha is undefined for negative char values.
  if (!std::isalpha(static_cast<unsigned char>(text[0]))) {
    report_formatted("Identifier \"%s\" does not begin with alphabetic character.", text);
    return false;
  }
  // Stops at the first invalid character. For example, a-1 passes, a_b fails, and a.b passes only
  // when scoped is true.
  for (const char* c = text; *c != '\0'; ++c) {
    const auto byte = static_cast<unsigned char>(*c);
    if (std::isalnum(byte) || byte == '-' || (scoped && byte == '.')) continue;
    report_formatted(scoped ? "Scoped identifier \"%s\" contains invalid character %c."
                            : "Identifier \"%s\" contains invalid character %c.",
                     text, *c);
    return false;
  }
  return true;
}

int parse_interfaces(ParseContext& context) {
  // Each call has its own Grammar and lexer, so a parse started for an import does not disturb the
  // state of the outer one.
  Grammar grammar(context);
  // The trace switch is a global of the generated parser, hence set from the environment on each
  // run.
  tdf_yydebug = std::getenv("TDFDEBUG") != nullptr;
  // Bison returns 0 on success and nonzero when it gave up.
  return tdf_yyparse(grammar);
}

}  // namespace tdf
