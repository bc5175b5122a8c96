/* The interface parser (libtevfront): the in-memory model of parsed TDF interfaces, its lists and
 * names, the parse entry points and the support services the tools share.
 *
 * Memory: every record, list header, list cell and string of the model comes from
 * tevparser_Malloc and is never freed; a parsed interface lives until the process ends and
 * callers may keep pointers into it freely. The tools read the records field by field, so the
 * order and width of every field below is part of this interface: each field is one machine
 * word, a pointer or a 32-bit integer. Booleans are 32-bit 0 or 1; line fields count from 1 in the
 * parsed file, 0 meaning none.
 *
 * Threads: the library keeps process-wide state (loaded interfaces, search path, parse contexts)
 * and must be used from one thread only.
 *
 * Messages go to standard error as "file:line:  text". A few conditions end the process with
 * status 1 (an unusable union, an undefined type in a type id, an allocation failure). */
#ifndef TEV_PARSER_H
#define TEV_PARSER_H

#include <stdint.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

#define TEVFRONT_API __attribute__((visibility("default")))

/* Lists */

typedef struct ListCell {
  void* data; /* a record pointer, a string pointer or a plain integer such as a line number */
  struct ListCell* next;
} ListCell;

typedef struct ItemList {
  ListCell* head; /* NULL when empty */
  ListCell* tail; /* NULL when empty */
  int32_t count;
} ItemList;

/* Names */

typedef struct LangName {
  char* lang; /* key, compared exactly */
  char* name;
} LangName;

/* The parser stores only the keys "import" (the name a scoped reference has inside its own
 * interface) and "parser:full" (the full name of a type); tools cache their own names here. */
typedef struct Name {
  char* base;          /* the declared name, or NULL */
  ItemList* langnames; /* of LangName */
} Name;

typedef enum TypeKind {
  kind_invalid = 0, /* a type without description */
  kind_void = 1,
  kind_byte = 2,
  kind_boolean = 3,
  kind_character = 4,
  kind_shortcharacter = 5,
  kind_shortinteger = 6,
  kind_integer = 7,
  kind_longinteger = 8,
  kind_shortcardinal = 9,
  kind_cardinal = 10,
  kind_longcardinal = 11,
  kind_real = 12,
  kind_shortreal = 13,
  kind_longreal = 14,
  kind_object = 15,
  kind_pipe = 16,
  kind_optional = 17,
  kind_alias = 18,
  kind_union = 19,
  kind_sequence = 20,
  kind_record = 21,
  kind_array = 22,
  kind_enumeration = 23
} TypeKind;

typedef enum ArgumentDirection { In = 0, Out = 1, InOut = 2 } ArgumentDirection;

struct Interface;
struct NamedType;
struct Class;
struct Argument;

/* The words of a type description depend on its kind; words not listed for a kind are 0. The
 * built-in types carry a description of their kind alone. */
typedef struct TypeDescription {
  TypeKind kind;
  union {
    struct Class* object; /* kind_object */
    struct {              /* kind_pipe */
      struct NamedType* pipe_type;
      int32_t sink; /* 0 SOURCE, 1 SINK */
    };
    struct NamedType* optional_type; /* kind_optional */
    struct {                         /* kind_union */
      struct NamedType* discriminator_type;
      ItemList* arms;               /* of Argument */
      struct Argument* default_arm; /* set by the semantic passes; NULL when none */
      int32_t others_allowed;       /* 1 when OTHERS was given */
    };
    struct { /* kind_sequence */
      struct NamedType* sequence_type;
      int32_t sequence_reserved; /* always 0 */
      uint32_t limit;            /* maximum length, 0 for none */
    };
    ItemList* fields; /* kind_record: of Argument */
    struct {          /* kind_array */
      struct NamedType* array_type;
      ItemList* dimensions; /* of 32-bit integers, outermost first */
    };
    ItemList* values; /* kind_enumeration: of EnumField */
  };
} TypeDescription;

typedef struct EnumField {
  char* name;
  int32_t value; /* -1 until assigned */
} EnumField;

/* A constant's or case label's value. The kind is the TypeKind of its natural type: 3 boolean,
 * 5 string, 7 integer, 12 real. An integer keeps every magnitude up to 4294967295; the
 * canonical text of a type id writes a case value's magnitude saturated at 2147483647. */
typedef struct ConstantValue {
  TypeKind kind;
  union {
    int32_t b; /* kind_boolean: 0 or 1 */
    char* s;   /* kind_shortcharacter: the text */
    struct {
      int32_t sign; /* kind_integer and kind_real: +1 or -1 */
      union {
        uint32_t value;   /* kind_integer: the magnitude */
        struct {          /* kind_real */
          char* digits;   /* before the point */
          char* fraction; /* after the point, or NULL */
          int32_t exponent;
        };
      };
    };
  };
} ConstantValue;

typedef struct ImportSpec {
  char* name;
  char* filename; /* the FROM text, or NULL */
} ImportSpec;

typedef struct Interface {
  Name* name;
  char* brand;          /* or NULL */
  ItemList* types;      /* of NamedType, newest first, the 13 built-in types last */
  ItemList* classes;    /* of NamedType: the object types defined here (filled after parsing) */
  ItemList* exceptions; /* of Exception, in order of first mention */
  ItemList* imports;    /* of ImportSpec, then the implicit import of "tev" */
  ItemList* constants;  /* of Constant, in order of declaration */
  int32_t def;          /* line on which the INTERFACE statement was completed */
  char* filename;       /* canonical path of the defining file, set after parsing */
} Interface;

typedef struct NamedType {
  Name* name; /* for a scoped reference I.T the base is T and the "import" key holds T */
  TypeDescription* description;
  struct NamedType* supertype; /* alias target, or what a resolved scoped reference stands for */
  ItemList* refs;              /* of lines on which the type is used */
  int32_t def;                 /* line of the TYPE statement; 0 when not defined here */
  int32_t builtin;
  char* import_interface; /* I of a scoped reference I.T, else NULL */
  Interface* interface;   /* the interface whose types list holds this record */
  TypeDescription* cached_description;
  int32_t marked; /* scratch mark of tree walks */
  char* uid;      /* the type id, or NULL */
} NamedType;

typedef struct Class {
  ItemList* superclasses; /* of NamedType, never NULL */
  char* brand;
  char* singleton; /* a protocol-info string, or NULL when not a singleton */
  int32_t collectible;
  int32_t optional;
  char* authentication;
  char* corba_rep_id; /* TYPEID */
  ItemList* methods;  /* of Procedure, never NULL */
  char* documentation;
} Class;

typedef struct Exception {
  Name* name;      /* for a scoped reference I.E the base is E and the "import" key holds E */
  NamedType* type; /* the value type, or NULL */
  void* reserved;
  int32_t def;     /* 0 when not declared in this interface */
  ItemList* refs;  /* lines of the RAISES clauses that name it */
  int32_t builtin; /* never set by the parser */
  int32_t reserved2;
  char* import_interface;
  struct Exception* import; /* what a scoped reference resolves to */
  Interface* interface;     /* for a reference: the referring interface */
  int32_t marked;
  char* corba_rep_id;
  char* documentation;
} Exception;

typedef struct Procedure {
  Name* name;
  ItemList* arguments;    /* of Argument, never NULL once accepted */
  void* reserved;         /* always NULL */
  NamedType* return_type; /* NULL when the method returns nothing */
  ItemList* exceptions;   /* of Exception; NULL when there is no RAISES clause */
  int32_t def;
  int32_t id;        /* -1 until assigned */
  NamedType* object; /* the declaring object type */
  Interface* interface;
  int32_t functional;
  int32_t asynchronous;
  int32_t marked;
  char* authentication;
  char* documentation;
} Procedure;

/* A method argument, a record field or a union arm. */
typedef struct Argument {
  Name* name; /* an unnamed union arm has a NULL base */
  NamedType* type;
  ArgumentDirection direction; /* In for fields and arms */
  int32_t sibling;
  ItemList* values; /* union arms: of ConstantValue, tevparser_DefaultArm(), or NULL */
  int32_t def;
} Argument;

typedef struct Constant {
  Name* name;
  int32_t def; /* 0 while undeclared */
  Interface* interface;
  NamedType* type;
  char* import_interface; /* always NULL */
  void* reserved;
  ConstantValue* value;
} Constant;

/* Strings */

/* A copy of s from tevparser_Malloc. */
TEVFRONT_API char* tev_strdup(const char* s);
/* Compares without regard to case; 0 also when a and b are the same pointer. */
TEVFRONT_API int tev_strcasecmp(const char* a, const char* b);

/* Lists. An element is one machine word. Functions given a NULL list do nothing. */

TEVFRONT_API ItemList* tevparser_new_list(void);
/* Appends; returns list. */
TEVFRONT_API ItemList* list_insert(ItemList* list, void* element);
/* Prepends; returns list. */
TEVFRONT_API ItemList* list_push(ItemList* list, void* element);
/* Removes and frees cells holding element: only the first cell when it matches, else every
 * match. Returns 1 when a cell was removed. */
TEVFRONT_API int list_remove(ItemList* list, void* element);
/* Frees every cell, and with free_elements also every non-zero element; the list stays, empty. */
TEVFRONT_API void list_clear(ItemList* list, int free_elements);
TEVFRONT_API void list_enumerate(ItemList* list, void (*fn)(void* element, void* rock), void* rock);
/* The first element for which predicate is nonzero, else NULL. */
TEVFRONT_API void* list_find(ItemList* list, int (*predicate)(void* element, void* rock),
                             void* rock);
TEVFRONT_API int32_t list_size(ItemList* list);
/* The element at a 0-based index; 0 when out of range. */
TEVFRONT_API void* list_ref(ItemList* list, int32_t index);
TEVFRONT_API void* list_car(ItemList* list);
/* A new header sharing the cells after the first; for reading only (never insert into, clear or
 * free it cell by cell). NULL for a NULL or empty list. */
TEVFRONT_API ItemList* list_cdr(ItemList* list);

/* Names. Stored strings are private copies. */

TEVFRONT_API char* name_base_name(Name* name);
/* Frees the old base and stores a copy of s; returns the copy. */
TEVFRONT_API char* name_set_base_name(Name* name, const char* s);
TEVFRONT_API char* name_lang_name(Name* name, const char* key);
TEVFRONT_API void name_set_lang_name(Name* name, const char* key, const char* s);

/* Types */

/* The base name; "void" when t is NULL or unnamed. */
TEVFRONT_API char* type_name(NamedType* t);
/* The end of the supertype chain. */
TEVFRONT_API NamedType* ur_type(NamedType* t);
/* One step down an alias, through a scoped reference in the way; t must not be NULL. */
TEVFRONT_API NamedType* under_type(NamedType* t);
/* The first description along the supertype chain, cached in t. */
TEVFRONT_API TypeDescription* type_description(NamedType* t);
/* kind_void for NULL, kind_alias when t has a supertype, else the kind of its description. */
TEVFRONT_API TypeKind type_kind(NamedType* t);
TEVFRONT_API TypeKind type_basic_type(NamedType* t);
TEVFRONT_API TypeKind type_ur_kind(NamedType* t);
/* The interface of t, following scoped references. */
TEVFRONT_API Interface* type_interface(NamedType* t);
/* The Class of ur_type(t) when that is an object type, else NULL. */
TEVFRONT_API Class* class_object(NamedType* t);
/* Depth-first walk through aliases, fields, arms and element types, calling fn on the parts of a
 * type before the type; a type is not entered again below itself. Uses the marked fields. */
TEVFRONT_API void type_recurse(NamedType* t, void (*fn)(NamedType* type, void* rock), void* rock);

/* Other records */

TEVFRONT_API char* interface_name(Interface* i);
TEVFRONT_API char* exception_name(Exception* e);
TEVFRONT_API char* argument_name(Argument* a);
TEVFRONT_API char* procedure_name(Procedure* p);
/* The value type of the exception a chain of scoped references ends at. */
TEVFRONT_API NamedType* exception_type(Exception* e);
/* The marker stored as the values of a union arm declared DEFAULT; compare by identity. */
TEVFRONT_API ItemList* tevparser_DefaultArm(void);

/* Parsing. The parse driver opens a file and runs the grammar on it through
 * tdf::parse_interfaces (parse_context.h), then completes what the grammar built. ParseFile returns
 * the interfaces a file defines that passed the checks, in file order, or NULL. GetInterface
 * returns a loaded interface, parsing filename (or
 * "<name>.tdf") when it is not loaded yet. RegisterInterfaceDirectories makes list (of directory
 * strings) the search path; the library keeps the list. */
TEVFRONT_API ItemList* ParseFile(const char* name);
TEVFRONT_API Interface* GetInterface(const char* name, const char* filename);
TEVFRONT_API void tevparser_RegisterInterfaceDirectories(ItemList* list);

/* The number of errors the library has reported on standard error since the process started;
 * warnings are not counted. A tool ends with status 1 when it is not 0. */
TEVFRONT_API int tevparser_ErrorsReported(void);

/* Support */

/* Writes the banner of a generated file to file: prefixes[0] begins the first line, prefixes[1]
 * every other. Ends the process with status 1 when an import of interface is not loaded. */
TEVFRONT_API void tevparser_GenerateBoilerplate(FILE* file, Interface* interface,
                                                const char* program, const char* prefixes[2]);
TEVFRONT_API const char* tevparser_GetTEVVersionString(void);
/* Never NULL: a failure ends the process after a message. */
TEVFRONT_API void* tevparser_Malloc(size_t size);
/* A NULL p ends the process after a message. */
TEVFRONT_API void tevparser_Free(void* p);
/* Never NULL; a NULL p or a failure ends the process after a message. */
TEVFRONT_API void* tevparser_Realloc(void* p, size_t size);
/* A new string with the absolute form of path. */
TEVFRONT_API char* tevparser_CanonicalPathname(const char* path);
/* A new 260-byte string with the full path of the program name, or NULL when it is neither on PATH
 * nor in the directory of the running program. */
TEVFRONT_API char* tevparser_GetProgramName(const char* name);

#ifdef __cplusplus
}
#endif

#endif
