/* The TDF grammar. Each action is a short call into the Grammar builder; the error
   alternatives recover in the LALR(1) manner: pop to a state that accepts `error`, shift it,
   then discard input until a token can be shifted. */

%code requires {
#include "grammar_actions.h"
}

%code top {
/* The parser stack starts at 200 entries and doubles up to 10000. */
#define YYINITDEPTH 200
#define YYMAXDEPTH 10000
}

%code {
static int tdf_yylex(TDF_YYSTYPE* value, tdf::Grammar& g) { return g.next_token(&value->text); }
static void tdf_yyerror(tdf::Grammar& g, const char* message) { g.parser_error(message); }
}

%define api.prefix {tdf_yy}
%define api.pure full
%define parse.trace
%parse-param {tdf::Grammar& g}
%lex-param {tdf::Grammar& g}

%union {
  char* text;
  int32_t number;
  ItemList* list;
  Interface* interface;
  NamedType* type;
  TypeDescription* description;
  TypeKind kind;
  Argument* argument;
  Procedure* procedure;
  Exception* exception;
  ConstantValue* value;
  ImportSpec* import;
  EnumField* field;
  tdf::ObjectKeywords* keywords;
}

%token <text> K_INTERFACE 258 K_EXCEPTION 259 K_TYPE 260 K_CONSTANT 261 K_IMPORTS 262
%token <text> K_FROM 263 K_END 264 K_BRAND 265 K_TRUE 266 K_INTEGER 267 K_CARDINAL 268
%token <text> K_REAL 269 K_CHARACTER 270 K_BYTE 271 K_LONG 272 K_SHORT 273 K_BOOLEAN 274
%token <text> K_FALSE 275 K_EQUALS 276 K_COLON 277 K_LEFTPAREN 278 K_RIGHTPAREN 279
%token <text> K_SEMICOLON 280 K_COMMA 281 K_IN 282 K_OUT 283 K_INOUT 284 K_RECORD 285
%token <text> K_UNION 286 K_ARRAY 287 K_OF 288 K_ENUMERATION 289 K_SEQUENCE 290
%token <text> K_OPTIONAL 291 K_DEFAULT 292 K_OBJECT 293 K_SUPERCLASS 294 K_SUPERTYPES 295
%token <text> K_AUTHENTICATION 296 K_FUNCTIONAL 297 K_ASYNCH 298 K_DOCUMENTATION 299
%token <text> K_METHODS 300 K_RAISES 301 K_SIBLING 302 K_SINGLETON 303 K_COLLECTIBLE 304
%token <text> K_SOURCE 305 K_SINK 306 K_TYPEID 307 T_STRING 308 T_NUMBER 309 K_EXPONENT 310
%token <text> K_PERIOD 311 K_HYPHEN 312 K_PLUS 313 K_LIMIT 314 K_OTHERS 315

%type <interface> interface interface_declaration
%type <list> interface_end import_list import_list2 number_list record_description
%type <list> record_field_list union_type_list union_value_specifier possible_value
%type <list> enumeration_prefix arguments argument_list exception_list object_method_list
%type <list> method_exceptions object_superclasses class_list object_methods
%type <list> constant_value_list
%type <text> identifier scoped_identifier optional_brand corba_rep_id possible_id
%type <text> possible_documentation possible_authentication object_singleton
%type <text> object_authentication object_brand object_documentation
%type <type> type_declaration type_stamp possible_type_stamp union_prefix exception_type
%type <type> method_type optional_description
%type <description> type_description array_description sequence_description
%type <description> pipe_description union_description enumeration_description
%type <description> object_description
%type <kind> primitive_type
%type <number> primitive_size possible_limit pipe_side possible_others direction_decl
%type <number> sibling_decl possible_asynch_or_functional method_id object_collectible
%type <number> object_optional sign real_exponent
%type <argument> record_field_description union_type argument
%type <procedure> object_method
%type <value> constant_value nonreal_constant_value real_constant_value
%type <import> import_statement
%type <field> enumeration_field
%type <keywords> object_keywords

/* One conflict: an error after a declaration is taken as a bad statement of the same interface
   (shift), not as the end of the interface. */
%expect 1

%start interface_list

%%

interface_list
  : interface                  { g.add_interface($1); }
  | interface_list interface   { g.add_interface($2); }
  ;

interface
  : interface_declaration declaration_list  { $$ = $1; }
  | error  {
      $$ = nullptr;
      g.bad_interface();
      /* Resuming in front of anything but a new interface would meet the same error at once,
         forever; there the skipping goes on silently. */
      if (yychar == K_INTERFACE || yychar == TDF_YYEOF) yyerrok;
    }
  ;

declaration_list
  : simple_declaration
  | declaration_list simple_declaration
  ;

simple_declaration
  : type_declaration       {}
  | exception_declaration
  | constant_declaration
  | error K_SEMICOLON      { g.report("Bad statement."); g.modes_off(); yyerrok; }
  ;

interface_declaration
  : K_INTERFACE identifier optional_brand interface_end
      { if (!($$ = g.declare_interface($2, $3, $4))) YYERROR; }
  ;

optional_brand
  : %empty             { $$ = nullptr; }
  | K_BRAND T_STRING   { $$ = $2; }
  ;

interface_end
  : K_SEMICOLON               { $$ = tevparser_new_list(); }
  | import_list K_SEMICOLON   { $$ = $1; }
  ;

import_list
  : K_IMPORTS import_list2 K_END  { $$ = $2; }
  | K_IMPORTS import_list2 K_SEMICOLON error
      { g.report("Missing END statement in import list."); yyerrok; $$ = $2; }
  ;

import_list2
  : import_statement                       { $$ = g.list_of($1); }
  | import_list2 K_COMMA import_statement  { $$ = g.add_import($1, $3); }
  ;

import_statement
  : identifier                    { $$ = g.import_spec($1, nullptr); }
  | identifier K_FROM T_STRING    { $$ = g.import_spec($1, $3); }
  ;

/* A second definition of a type is reported and ignored. Recovering from it as from a syntax
   error would start behind the statement's semicolon and swallow the next statement. */
type_declaration
  : K_TYPE identifier K_EQUALS type_description K_SEMICOLON  { $$ = g.declare_type($2, $4, nullptr); }
  | K_TYPE identifier K_EQUALS type_stamp K_SEMICOLON        { $$ = g.declare_type($2, nullptr, $4); }
  ;

type_description
  : array_description
  | sequence_description
  | pipe_description
  | union_description
  | enumeration_description
  | object_description
  | record_description     { $$ = g.record($1); }
  | optional_description   { $$ = g.optional($1); }
  ;

optional_description
  : K_OPTIONAL type_stamp  { $$ = $2; }
  ;

primitive_size
  : %empty   { $$ = tdf::size_plain; }
  | K_LONG   { $$ = tdf::size_long; }
  | K_SHORT  { $$ = tdf::size_short; }
  ;

primitive_type
  : primitive_size K_INTEGER    { $$ = tdf::sized_kind($1, kind_integer, kind_shortinteger, kind_longinteger); }
  | primitive_size K_CARDINAL   { $$ = tdf::sized_kind($1, kind_cardinal, kind_shortcardinal, kind_longcardinal); }
  | primitive_size K_REAL       { $$ = tdf::sized_kind($1, kind_real, kind_shortreal, kind_longreal); }
  | primitive_size K_CHARACTER  { $$ = tdf::sized_kind($1, kind_character, kind_shortcharacter, kind_character); }
  | K_BOOLEAN                   { $$ = kind_boolean; }
  | K_BYTE                      { $$ = kind_byte; }
  ;

type_stamp
  : primitive_type     { $$ = g.builtin($1); }
  | scoped_identifier  { $$ = g.find_type($1); }
  ;

array_description
  : K_ARRAY K_OF number_list type_stamp  { $$ = g.array($4, $3); }
  | K_ARRAY number_list K_OF type_stamp  { $$ = g.array($4, $2); }
  ;

number_list
  : T_NUMBER                        { $$ = g.list_of_number($1); }
  | number_list K_COMMA T_NUMBER    { $$ = g.add_number($1, $3); }
  ;

sequence_description
  : primitive_size K_SEQUENCE K_OF type_stamp possible_limit  { $$ = g.sequence($1, $4, $5); }
  ;

possible_limit
  : %empty              { $$ = 0; }
  | K_LIMIT T_NUMBER    { $$ = tdf::saturated_value($2); }
  ;

pipe_description
  : pipe_side K_OF type_stamp  { $$ = g.pipe($1, $3); }
  ;

pipe_side
  : K_SOURCE  { $$ = 0; }
  | K_SINK    { $$ = 1; }
  ;

record_description
  : K_RECORD record_field_list K_END  { $$ = $2; }
  | K_RECORD error K_END
      { g.report("Error on record field definitions."); yyerrok; $$ = tevparser_new_list(); }
  | K_RECORD record_field_list error
      { g.report("Missing 'End' in record definition"); yyerrok; $$ = tevparser_new_list(); }
  ;

record_field_list
  : record_field_description                             { $$ = g.list_of($1); }
  | record_field_list K_COMMA record_field_description   { $$ = list_insert($1, $3); }
  ;

record_field_description
  : identifier K_COLON type_stamp  { $$ = g.field($1, $3); }
  ;

union_description
  : union_prefix union_type_list K_END possible_others  { $$ = g.union_of($1, $2, $4); }
  | union_prefix union_type_list error
      {
        g.report("missing 'END' in Union description.");
        g.modes_off();  /* the error may have cut a case value short */
        yyerrok;
        $$ = g.union_of($1, $2, 0);
      }
  ;

union_prefix
  : possible_type_stamp K_UNION  { $$ = $1 ? $1 : g.builtin(kind_shortinteger); }
  ;

possible_type_stamp
  : %empty      { $$ = nullptr; }
  | type_stamp
  ;

union_type_list
  : union_type                          { $$ = g.list_of($1); }
  | union_type_list K_COMMA union_type  { $$ = list_insert($1, $3); }
  ;

union_type
  : type_stamp possible_value                       { $$ = g.arm(nullptr, $1, $2); }
  | identifier K_COLON type_stamp possible_value    { $$ = g.arm($1, $3, $4); }
  ;

possible_value
  : %empty  { $$ = nullptr; }
  | K_EQUALS { g.case_value_modes(true); } union_value_specifier { g.case_value_modes(false); $$ = $3; }
  ;

union_value_specifier
  : K_DEFAULT                    { $$ = tdf::default_arm_marker(); }
  | constant_value_list K_END    { $$ = $1; }
  ;

possible_others
  : %empty    { $$ = 0; }
  | K_OTHERS  { $$ = 1; }
  ;

enumeration_description
  : enumeration_prefix K_END  { $$ = g.enumeration($1); }
  | enumeration_prefix error
      { g.report("Missing 'END' in enumeration element list."); yyerrok; $$ = g.enumeration($1); }
  ;

enumeration_prefix
  : K_ENUMERATION enumeration_field            { $$ = g.list_of($2); }
  | enumeration_prefix K_COMMA enumeration_field  { $$ = list_insert($1, $3); }
  ;

enumeration_field
  : identifier                     { $$ = g.enum_field($1, nullptr); }
  | identifier K_EQUALS T_NUMBER   { $$ = g.enum_field($1, $3); }
  ;

exception_declaration
  : K_EXCEPTION identifier exception_type possible_id possible_documentation K_SEMICOLON
      { g.declare_exception($2, $3, $4, $5); }
  ;

corba_rep_id
  : K_TYPEID T_STRING  { $$ = $2; }
  ;

possible_id
  : %empty        { $$ = nullptr; }
  | corba_rep_id
  ;

exception_type
  : %empty              { $$ = nullptr; }
  | K_COLON type_stamp  { $$ = g.used($2); }
  ;

arguments
  : K_LEFTPAREN argument_list K_RIGHTPAREN  { $$ = $2; }
  | K_LEFTPAREN K_RIGHTPAREN                { $$ = tevparser_new_list(); }
  | K_LEFTPAREN error K_RIGHTPAREN          { yyerrok; $$ = nullptr; }
  ;

argument_list
  : argument                         { $$ = g.list_of($1); }
  | argument_list K_COMMA argument   { $$ = list_insert($1, $3); }
  ;

direction_decl
  : %empty    { $$ = In; }
  | K_IN      { $$ = In; }
  | K_OUT     { $$ = Out; }
  | K_INOUT   { $$ = InOut; }
  ;

argument
  : direction_decl identifier K_COLON sibling_decl type_stamp
      { $$ = g.argument($2, $5, $1, $4); }
  ;

sibling_decl
  : %empty     { $$ = 0; }
  | K_SIBLING  { $$ = 1; }
  ;

exception_list
  : scoped_identifier                         { $$ = g.list_of(g.raised($1)); }
  | exception_list K_COMMA scoped_identifier  { $$ = list_insert($1, g.raised($3)); }
  ;

object_method_list
  : object_method                             { $$ = g.add_method(tevparser_new_list(), $1); }
  | object_method_list K_COMMA object_method  { $$ = g.add_method($1, $3); }
  | object_method_list error K_COMMA
      { g.report("Bad method definition, possible missing comma."); yyerrok; $$ = $1; }
  ;

object_method
  : possible_asynch_or_functional identifier arguments method_type method_exceptions method_id
    possible_authentication possible_documentation
      { $$ = g.method($1, $2, $3, $4, $5, $6, $7, $8); }
  ;

method_type
  : %empty              { $$ = nullptr; }
  | K_COLON type_stamp  { $$ = g.used($2); }
  ;

possible_asynch_or_functional
  : %empty        { $$ = tdf::plain_method; }
  | K_FUNCTIONAL  { $$ = tdf::functional_method; }
  | K_ASYNCH      { $$ = tdf::asynchronous_method; }
  ;

possible_documentation
  : %empty    { $$ = nullptr; }
  | T_STRING
  ;

method_exceptions
  : %empty                           { $$ = nullptr; }
  | K_RAISES exception_list K_END    { $$ = $2; }
  | K_RAISES error K_COMMA           { g.report("Missing END on exception list"); $$ = nullptr; }
  ;

method_id
  : %empty              { $$ = -1; }
  | K_EQUALS T_NUMBER   { $$ = tdf::saturated_value($2); }
  ;

possible_authentication
  : %empty                       { $$ = nullptr; }
  | K_AUTHENTICATION T_STRING    { $$ = tev_strdup($2); }
  ;

object_description
  : K_OBJECT object_keywords  { $$ = g.object($2); }
  ;

object_keywords
  : %empty                                { $$ = g.object_keywords(); }
  | object_keywords object_brand          { $$ = tdf::note($1, tdf::keyword_brand, $2); }
  | object_keywords object_collectible    { $$ = tdf::note($1, tdf::keyword_collectible, $2); }
  | object_keywords object_optional       { $$ = tdf::note($1, tdf::keyword_optional, $2); }
  | object_keywords object_singleton      { $$ = tdf::note($1, tdf::keyword_singleton, $2); }
  | object_keywords object_superclasses   { $$ = tdf::note($1, tdf::keyword_superclasses, $2); }
  | object_keywords object_authentication { $$ = tdf::note($1, tdf::keyword_authentication, $2); }
  | object_keywords corba_rep_id          { $$ = tdf::note($1, tdf::keyword_corba_rep_id, $2); }
  | object_keywords object_methods        { $$ = tdf::note($1, tdf::keyword_methods, $2); }
  | object_keywords object_documentation  { $$ = tdf::note($1, tdf::keyword_documentation, $2); }
  ;

object_singleton
  : K_SINGLETON T_STRING  { $$ = $2; }
  ;

object_collectible
  : K_COLLECTIBLE  { $$ = 1; }
  ;

object_optional
  : K_OPTIONAL  { $$ = 1; }
  ;

object_superclasses
  : K_SUPERCLASS scoped_identifier  { $$ = g.list_of(g.find_type($2)); }
  | K_SUPERTYPES class_list K_END   { $$ = $2; }
  ;

class_list
  : type_stamp                       { $$ = g.list_of($1); }
  | class_list K_COMMA type_stamp    { $$ = list_insert($1, $3); }
  ;

object_authentication
  : K_AUTHENTICATION T_STRING  { $$ = $2; }
  ;

object_brand
  : K_BRAND T_STRING  { $$ = $2; }
  ;

object_documentation
  : K_DOCUMENTATION T_STRING  { $$ = $2; }
  ;

object_methods
  : K_METHODS object_method_list K_END  { $$ = $2; }
  | K_METHODS object_method_list K_COMMA K_END error
      { g.report("Trailing comma in list of methods."); yyerrok; $$ = $2; }
  | K_METHODS error K_COMMA
      { g.report("Bad method definition."); yyerrok; $$ = tevparser_new_list(); }
  ;

constant_declaration
  : K_CONSTANT identifier K_COLON type_stamp K_EQUALS { g.set_number_mode(true); }
    constant_value { g.set_number_mode(false); } K_SEMICOLON
      { g.declare_constant($2, $4, $7); }
  ;

constant_value
  : real_constant_value
  | nonreal_constant_value
  ;

nonreal_constant_value
  : sign T_NUMBER  { $$ = g.integer_value($1, $2); }
  | T_STRING       { $$ = g.string_value($1); }
  | K_TRUE         { $$ = g.boolean_value(1); }
  | K_FALSE        { $$ = g.boolean_value(0); }
  ;

real_constant_value
  : sign T_NUMBER real_exponent                     { $$ = g.real_value($1, $2, nullptr, $3); }
  | sign T_NUMBER K_PERIOD T_NUMBER real_exponent   { $$ = g.real_value($1, $2, $4, $5); }
  | sign T_NUMBER K_PERIOD T_NUMBER                 { $$ = g.real_value($1, $2, $4, 0); }
  ;

constant_value_list
  : constant_value                              { $$ = g.add_value(tevparser_new_list(), $1); }
  | constant_value_list K_COMMA constant_value  { $$ = g.add_value($1, $3); }
  ;

real_exponent
  : K_EXPONENT T_NUMBER            { $$ = tdf::saturated_value($2); }
  | K_EXPONENT K_HYPHEN T_NUMBER   { $$ = tdf::negated(tdf::saturated_value($3)); }
  | K_EXPONENT K_PLUS T_NUMBER     { $$ = tdf::saturated_value($3); }
  ;

sign
  : K_HYPHEN  { $$ = -1; }
  | K_PLUS    { $$ = 1; }
  | %empty    { $$ = 1; }
  ;

identifier
  : T_STRING  { if (!g.check_identifier($1, false)) YYERROR; $$ = $1; }
  ;

scoped_identifier
  : T_STRING  { if (!g.check_identifier($1, true)) YYERROR; $$ = $1; }
  ;

%%
