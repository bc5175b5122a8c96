/*
 * Parses short interface texts with parse_text and checks the model that comes out: interfaces,
 * types, exceptions, constants and object types with their methods. A test asserts result first,
 * with the parser's messages as the failure text, because the checks after it dereference what was
 * built. Records are then reached by position or by name, and pointers are compared where two uses
 * must share one record. The numbers expected in def and refs are lines of the parsed text,
 * counted from 1, so a "\n" added to or taken from a text shifts them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parse_text.h"

namespace {

// Walks from head to tail, so the result shows the order in which the list holds the types. A
// reference into another interface gets its scope in front, as in "other.thing".
std::vector<std::string> names_of_types(Interface* interface) {
  std::vector<std::string> names;
  for (ListCell* cell = interface->types->head; cell != nullptr; cell = cell->next) {
    auto* type = static_cast<NamedType*>(cell->data);
    names.push_back(type->import_interface
                        ? std::string(type->import_interface) + "." + type_name(type)
                        : type_name(type));
  }
  return names;
}

std::vector<std::string> import_names(Interface* interface) {
  std::vector<std::string> names;
  for (ListCell* cell = interface->imports->head; cell != nullptr; cell = cell->next) {
    auto* import = static_cast<ImportSpec*>(cell->data);
    names.push_back(std::string(import->name) +
                    (import->filename ? std::string("@") + import->filename : ""));
  }
  return names;
}

TEST(Grammar, BuildsInterfacesWithImportsBrandsAndTypesNewestFirst) {
  const Parsed parsed = parse_text(
      "INTERFACE demo BRAND \"b1\" IMPORTS other FROM \"o.tdf\", more, other END;\n"
      "TYPE count = CARDINAL;\n"
      "TYPE pair = RECORD a : count, b : other.thing, c : demo.count END;\n"
      "INTERFACE tev;\n"
      "TYPE s = SHORT CHARACTER;\n"
      "INTERFACE last IMPORTS tev END;\n"
      "TYPE l = LONG CHARACTER;\n");
  ASSERT_EQ(parsed.result, 0) << parsed.messages;
  EXPECT_EQ(parsed.messages, "");
  ASSERT_EQ(list_size(parsed.interfaces), 3);

  Interface* demo = parsed.interface(0);
  EXPECT_STREQ(interface_name(demo), "demo");
  EXPECT_STREQ(demo->brand, "b1");
  EXPECT_EQ(demo->def, 1);
  // The second mention of other adds no entry and leaves the file from the first in place. The
  // entry tev is not written in the text; it is added after the written imports.
  EXPECT_EQ(import_names(demo), (std::vector<std::string>{"other@o.tdf", "more", "tev"}));
  // A TYPE statement names its type when it is complete, after the types it uses.
  EXPECT_EQ(names_of_types(demo),
            (std::vector<std::string>{"pair", "other.thing", "count", "shortcharacter", "character",
                                      "boolean", "byte", "longreal", "longcardinal", "longinteger",
                                      "shortreal", "shortcardinal", "shortinteger", "real",
                                      "cardinal", "integer"}));
  EXPECT_EQ(list_size(demo->classes), 0);

  NamedType* count = type_named(demo, "count");
  EXPECT_EQ(count->def, 2);
  EXPECT_EQ(count->supertype, type_named(demo, "cardinal"));
  EXPECT_EQ(type_kind(count), kind_alias);
  EXPECT_EQ(type_ur_kind(count), kind_cardinal);

  TypeDescription* pair = type_named(demo, "pair")->description;
  ASSERT_EQ(pair->kind, kind_record);
  ASSERT_EQ(list_size(pair->fields), 3);
  // Record fields are Argument records, as method parameters are, so they carry a direction too;
  // with no keyword in the text it is In.
  auto* b = element<Argument>(pair->fields, 1);
  EXPECT_STREQ(argument_name(b), "b");
  EXPECT_EQ(b->direction, In);
  EXPECT_EQ(b->def, 3);
  // The scoped name other.thing is split: the scope goes into import_interface, and the bare name
  // is kept as the "import" entry of the type's language names.
  EXPECT_STREQ(b->type->import_interface, "other");
  EXPECT_STREQ(name_lang_name(b->type->name, "import"), "thing");
  // demo.count inside demo is demo's own count, used twice on line 3.
  EXPECT_EQ(element<Argument>(pair->fields, 2)->type, count);
  EXPECT_EQ(list_size(count->refs), 2);
  EXPECT_EQ(word_at(count->refs, 1), 3);

  // The interface tev does not import itself, so its list is empty, and last, which writes IMPORTS
  // tev, ends up with one entry and not two.
  EXPECT_EQ(list_size(parsed.interface(1)->imports), 0);
  EXPECT_EQ(type_named(parsed.interface(1), "s")->supertype,
            type_named(parsed.interface(1), "shortcharacter"));
  EXPECT_EQ(import_names(parsed.interface(2)), (std::vector<std::string>{"tev"}));
  // LONG CHARACTER is the plain character type: the built-in types have a shortcharacter but no
  // longcharacter.
  EXPECT_EQ(type_named(parsed.interface(2), "l")->supertype,
            type_named(parsed.interface(2), "character"));
}

TEST(Grammar, DescribesSequencesArraysPipesOptionalsEnumerationsAndUnions) {
  const Parsed parsed = parse_text(
      "INTERFACE i;\n"
      "TYPE s1 = SEQUENCE OF BYTE;\n"
      "TYPE s2 = SHORT SEQUENCE OF BYTE LIMIT 70000;\n"
      "TYPE s3 = LONG SEQUENCE OF BYTE LIMIT 0x10;\n"
      "TYPE a1 = ARRAY OF 2, 3 SHORT INTEGER;\n"
      "TYPE a2 = ARRAY 4 OF a1;\n"
      "TYPE p = SINK OF REAL;\n"
      "TYPE o = OPTIONAL s1;\n"
      "TYPE e = ENUMERATION red, green = 5, blue END;\n"
      "TYPE u1 = UNION INTEGER, BOOLEAN END;\n"
      "TYPE u2 = e UNION x : BYTE = red, green END, y : s1 = DEFAULT END OTHERS;\n"
      "TYPE u3 = BOOLEAN UNION t : BYTE = TRUE END, f : BYTE = FALSE, 'east' END END;\n");
  ASSERT_EQ(parsed.result, 0) << parsed.messages;
  EXPECT_EQ(parsed.messages,
            "t.tdf:3:  WARNING -- Both a limit and SHORT are used on sequence declaration.  "
            "SHORT dominates.\n\n");
  Interface* i = parsed.interface();

  // A limit of 0 stands for no limit. For s2 SHORT wins over the written 70000 and the limit
  // becomes 65535, the largest 16-bit value; for s3 LONG leaves the written limit alone, and 0x10
  // is read as 16.
  const struct {
    const char* name;
    uint32_t limit;
  } sequences[] = {{"s1", 0}, {"s2", 65535}, {"s3", 16}};
  for (auto [name, limit] : sequences) {
    TypeDescription* d = type_named(i, name)->description;
    ASSERT_EQ(d->kind, kind_sequence) << name;
    EXPECT_EQ(d->sequence_type, type_named(i, "byte")) << name;
    EXPECT_EQ(d->limit, limit) << name;
  }
  EXPECT_EQ(list_size(type_named(i, "byte")->refs), 6);  // three sequences and three arms

  TypeDescription* a1 = type_named(i, "a1")->description;
  EXPECT_EQ(a1->array_type, type_named(i, "shortinteger"));
  ASSERT_EQ(list_size(a1->dimensions), 2);
  EXPECT_EQ(word_at(a1->dimensions, 0), 2);
  EXPECT_EQ(word_at(a1->dimensions, 1), 3);
  EXPECT_EQ(type_named(i, "a2")->description->array_type, type_named(i, "a1"));

  EXPECT_EQ(type_named(i, "p")->description->kind, kind_pipe);
  EXPECT_EQ(type_named(i, "p")->description->sink, 1);
  EXPECT_EQ(type_named(i, "o")->description->optional_type, type_named(i, "s1"));
  EXPECT_EQ(list_size(type_named(i, "s1")->refs), 1);  // the arm y, not the OPTIONAL target

  ItemList* colours = type_named(i, "e")->description->values;
  ASSERT_EQ(list_size(colours), 3);
  EXPECT_STREQ(element<EnumField>(colours, 0)->name, "red");
  // A value of -1 marks a name with no number in the text. Nothing is counted on from the
  // neighbour: blue follows green = 5 and still holds -1, not 6.
  EXPECT_EQ(element<EnumField>(colours, 0)->value, -1);
  EXPECT_EQ(element<EnumField>(colours, 1)->value, 5);
  EXPECT_EQ(element<EnumField>(colours, 2)->value, -1);

  TypeDescription* u1 = type_named(i, "u1")->description;
  // A union that names no discriminator type gets the built-in shortinteger.
  EXPECT_EQ(u1->discriminator_type, type_named(i, "shortinteger"));
  ASSERT_EQ(list_size(u1->arms), 2);
  EXPECT_EQ(argument_name(element<Argument>(u1->arms, 0)), nullptr);
  EXPECT_EQ(element<Argument>(u1->arms, 1)->values, nullptr);
  EXPECT_EQ(u1->others_allowed, 0);

  TypeDescription* u2 = type_named(i, "u2")->description;
  EXPECT_EQ(u2->discriminator_type, type_named(i, "e"));
  EXPECT_EQ(u2->others_allowed, 1);
  EXPECT_EQ(u2->default_arm, nullptr);
  auto* x = element<Argument>(u2->arms, 0);
  ASSERT_EQ(list_size(x->values), 2);
  // The bare words red and green stay text although the discriminator e defines both, so the
  // constant holds the name and not a position or number in e.
  EXPECT_EQ(element<ConstantValue>(x->values, 0)->kind, kind_shortcharacter);
  EXPECT_STREQ(element<ConstantValue>(x->values, 1)->s, "green");
  // DEFAULT is told by identity: values points to the one shared list that tevparser_DefaultArm
  // returns. Its size is 0, as list_size also gives for a null list, so it takes a pointer
  // comparison to separate a DEFAULT arm from one without cases.
  EXPECT_EQ(element<Argument>(u2->arms, 1)->values, tevparser_DefaultArm());
  EXPECT_EQ(list_size(tevparser_DefaultArm()), 0);

  TypeDescription* u3 = type_named(i, "u3")->description;
  auto* f = element<Argument>(u3->arms, 1);
  EXPECT_EQ(element<ConstantValue>(element<Argument>(u3->arms, 0)->values, 0)->b, 1);
  EXPECT_EQ(element<ConstantValue>(f->values, 0)->kind, kind_boolean);
  EXPECT_EQ(element<ConstantValue>(f->values, 0)->b, 0);
  EXPECT_STREQ(element<ConstantValue>(f->values, 1)->s, "east");
}

TEST(Grammar, BuildsObjectTypesWithEveryKeywordAndMethod) {
  const Parsed parsed = parse_text(
      "INTERFACE i;\n"
      "EXCEPTION gone : INTEGER TYPEID \"IDL:gone:1.0\" \"it went\";\n"
      "EXCEPTION plain;\n"
      "TYPE base = OBJECT OPTIONAL COLLECTIBLE;\n"
      "TYPE t = OBJECT\n"
      "  BRAND \"tb\" SINGLETON \"sunrpc_2_0x3_1\" COLLECTIBLE OPTIONAL\n"
      "  SUPERTYPES base, other.root END AUTHENTICATION \"none\" TYPEID \"IDL:t:1.0\"\n"
      "  DOCUMENTATION \"a t\"\n"
      "  METHODS\n"
      "    get (a : INTEGER, OUT b : SIBLING t, INOUT c : base) : t\n"
      "      RAISES gone, plain, other.bad END = 7 AUTHENTICATION \"x\" \"gets\",\n"
      "    FUNCTIONAL size () : CARDINAL,\n"
      "    ASYNCHRONOUS poke (IN v : BOOLEAN)\n"
      "  END;\n"
      "TYPE single = CLASS SUPERCLASS t;\n");
  ASSERT_EQ(parsed.result, 0) << parsed.messages;
  EXPECT_EQ(parsed.messages, "");
  Interface* i = parsed.interface();

  EXPECT_EQ(import_names(i), (std::vector<std::string>{"tev"}));
  // The list runs in order of first appearance, unlike the type list: gone and plain from their
  // EXCEPTION statements, then other.bad, which is here because the RAISES clause names it.
  ASSERT_EQ(list_size(i->exceptions), 3);
  auto* gone = element<Exception>(i->exceptions, 0);
  EXPECT_STREQ(exception_name(gone), "gone");
  EXPECT_EQ(gone->type, type_named(i, "integer"));
  EXPECT_STREQ(gone->corba_rep_id, "IDL:gone:1.0");
  EXPECT_STREQ(gone->documentation, "it went");
  EXPECT_EQ(gone->def, 2);
  EXPECT_EQ(list_size(gone->refs), 1);
  EXPECT_EQ(word_at(gone->refs, 0), 11);
  auto* bad = element<Exception>(i->exceptions, 2);
  EXPECT_STREQ(bad->import_interface, "other");
  // A def of 0 marks an exception that is referred to but has no statement in the text. Its
  // interface is still i, the one that uses it.
  EXPECT_EQ(bad->def, 0);
  EXPECT_EQ(bad->interface, i);

  NamedType* t = type_named(i, "t");
  // A statement that spans lines gets the line where it ends: t opens on the fifth line of the
  // text and its END stands on the fourteenth. Likewise get opens on the tenth and has def 11.
  EXPECT_EQ(t->def, 14);
  Class* c = class_object(t);
  ASSERT_NE(c, nullptr);
  EXPECT_STREQ(c->brand, "tb");
  EXPECT_STREQ(c->singleton, "sunrpc_2_0x3_1");
  EXPECT_EQ(c->collectible, 1);
  EXPECT_EQ(c->optional, 1);
  EXPECT_STREQ(c->authentication, "none");
  EXPECT_STREQ(c->corba_rep_id, "IDL:t:1.0");
  EXPECT_STREQ(c->documentation, "a t");
  ASSERT_EQ(list_size(c->superclasses), 2);
  EXPECT_EQ(element<NamedType>(c->superclasses, 0), type_named(i, "base"));
  EXPECT_STREQ(element<NamedType>(c->superclasses, 1)->import_interface, "other");

  ASSERT_EQ(list_size(c->methods), 3);
  auto* get = element<Procedure>(c->methods, 0);
  EXPECT_STREQ(procedure_name(get), "get");
  EXPECT_EQ(get->object, t);
  EXPECT_EQ(get->interface, i);
  EXPECT_EQ(get->id, 7);
  EXPECT_EQ(get->def, 11);
  EXPECT_EQ(get->return_type, t);
  EXPECT_STREQ(get->authentication, "x");
  EXPECT_STREQ(get->documentation, "gets");
  EXPECT_EQ(get->functional + get->asynchronous, 0);
  ASSERT_EQ(list_size(get->arguments), 3);
  const ArgumentDirection directions[] = {In, Out, InOut};
  for (int n = 0; n < 3; ++n) {
    EXPECT_EQ(element<Argument>(get->arguments, n)->direction, directions[n]);
    EXPECT_EQ(element<Argument>(get->arguments, n)->sibling, n == 1);
  }
  ASSERT_EQ(list_size(get->exceptions), 3);
  EXPECT_EQ(element<Exception>(get->exceptions, 0), gone);

  auto* size = element<Procedure>(c->methods, 1);
  EXPECT_EQ(size->functional, 1);
  EXPECT_EQ(size->id, -1);
  EXPECT_EQ(list_size(size->arguments), 0);
  // Without a RAISES clause the pointer is null and not an empty list, so code that reads
  // exceptions->head directly has to test it first.
  EXPECT_EQ(size->exceptions, nullptr);
  auto* poke = element<Procedure>(c->methods, 2);
  EXPECT_EQ(poke->asynchronous, 1);
  // A method without a result has a null return_type, and type_kind reads null as void, so the
  // kind can be asked for without a test.
  EXPECT_EQ(poke->return_type, nullptr);
  EXPECT_EQ(type_kind(poke->return_type), kind_void);

  Class* base = class_object(type_named(i, "base"));
  EXPECT_EQ(base->collectible, 1);
  EXPECT_EQ(list_size(base->methods), 0);
  EXPECT_EQ(list_size(base->superclasses), 0);
  Class* single = class_object(type_named(i, "single"));
  ASSERT_EQ(list_size(single->superclasses), 1);
  EXPECT_EQ(element<NamedType>(single->superclasses, 0), t);
}

// A second BRAND, COLLECTIBLE, METHODS or SUPERCLASS empties the field instead of replacing it or
// adding to it: neither "a" nor "b" survives, and both m and n are lost. The parse still succeeds,
// and OPTIONAL, given once, keeps its value of 1.
TEST(Grammar, KeywordsGivenTwiceInOneObjectLeaveTheirFieldsEmpty) {
  const Parsed parsed = parse_text(
      "INTERFACE i;\n"
      "TYPE t = OBJECT BRAND \"a\" BRAND \"b\" COLLECTIBLE COLLECTIBLE OPTIONAL\n"
      "  METHODS m () END METHODS n () END SUPERCLASS x SUPERCLASS y;\n");
  ASSERT_EQ(parsed.result, 0) << parsed.messages;
  Class* c = class_object(type_named(parsed.interface(), "t"));
  EXPECT_EQ(c->brand, nullptr);
  EXPECT_EQ(c->collectible, 0);
  EXPECT_EQ(c->optional, 1);
  EXPECT_EQ(list_size(c->methods), 0);
  EXPECT_EQ(list_size(c->superclasses), 0);
}

TEST(Grammar, ReadsConstantsOfEveryValueKind) {
  const Parsed parsed = parse_text(
      "INTERFACE i;\n"
      "CONSTANT a : INTEGER = -42;\n"
      "CONSTANT b : CARDINAL = 4000000000;\n"
      "CONSTANT c : CARDINAL = 0xFFFFFFFF;\n"
      "CONSTANT d : REAL = -1.5e-3;\n"
      "CONSTANT e : REAL = 2E+10;\n"
      "CONSTANT f : REAL = 3.25;\n"
      "CONSTANT g : BOOLEAN = TRUE;\n"
      "CONSTANT h : s = \"text\";\n"
      "CONSTANT k : s = bare-word;\n"
      "CONSTANT m : INTEGER = +0b101;\n");
  ASSERT_EQ(parsed.result, 0) << parsed.messages;
  EXPECT_EQ(parsed.messages, "");
  ItemList* constants = parsed.interface()->constants;
  ASSERT_EQ(list_size(constants), 10);
  auto value = [&](int n) { return element<Constant>(constants, n)->value; };

  EXPECT_STREQ(name_base_name(element<Constant>(constants, 0)->name), "a");
  EXPECT_EQ(element<Constant>(constants, 0)->def, 2);
  EXPECT_EQ(element<Constant>(constants, 0)->type, type_named(parsed.interface(), "integer"));
  // An integer is held as a sign and an unsigned 32-bit magnitude, so -42 is -1 and 42, and
  // 4000000000 fits although it exceeds the signed limit of 2147483647. Index 9 is +0b101, which
  // gives sign 1 and magnitude 5.
  const struct {
    int index;
    int32_t sign;
    uint32_t magnitude;
  } integers[] = {{0, -1, 42}, {1, 1, 4000000000u}, {2, 1, 4294967295u}, {9, 1, 5}};
  for (auto [n, sign, magnitude] : integers) {
    EXPECT_EQ(value(n)->kind, kind_integer) << n;
    EXPECT_EQ(value(n)->sign, sign) << n;
    EXPECT_EQ(value(n)->value, magnitude) << n;
  }
  // Digits and fraction stay text: -1.5e-3 is sign -1, digits "1", fraction "5" and exponent -3.
  // Without an exponent in the text the field is 0; without a decimal point the fraction is null,
  // which EXPECT_STREQ tells apart from an empty string.
  const struct {
    int index;
    int32_t sign;
    const char* digits;
    const char* fraction;
    int32_t exponent;
  } reals[] = {{3, -1, "1", "5", -3}, {4, 1, "2", nullptr, 10}, {5, 1, "3", "25", 0}};
  for (auto [n, sign, digits, fraction, exponent] : reals) {
    EXPECT_EQ(value(n)->kind, kind_real) << n;
    EXPECT_EQ(value(n)->sign, sign) << n;
    EXPECT_STREQ(value(n)->digits, digits) << n;
    EXPECT_STREQ(value(n)->fraction, fraction) << n;
    EXPECT_EQ(value(n)->exponent, exponent) << n;
  }
  EXPECT_EQ(value(6)->kind, kind_boolean);
  EXPECT_EQ(value(6)->b, 1);
  EXPECT_STREQ(value(7)->s, "text");
  EXPECT_STREQ(value(8)->s, "bare-word");
  // A constant's type is not counted as a use.
  EXPECT_EQ(list_size(type_named(parsed.interface(), "s")->refs), 0);
}

// Sequence limits and enumeration values stop at 2147483647 when the written number is larger, and
// the parse still succeeds.
TEST(Grammar, NumbersOtherThanConstantsSaturateAtTheSignedLimit) {
  const Parsed parsed = parse_text(
      "INTERFACE i;\n"
      "TYPE s = SEQUENCE OF BYTE LIMIT 99999999999;\n"
      "TYPE e = ENUMERATION a = 3000000000 END;\n"
      "TYPE u = UNION BYTE = 3000000000 END END;\n");
  ASSERT_EQ(parsed.result, 0) << parsed.messages;
  Interface* i = parsed.interface();
  EXPECT_EQ(type_named(i, "s")->description->limit, 2147483647u);
  EXPECT_EQ(element<EnumField>(type_named(i, "e")->description->values, 0)->value, 2147483647);
  auto* arm = element<Argument>(type_named(i, "u")->description->arms, 0);
  // A union case is held as a constant with an unsigned magnitude, so the same 3000000000 that is
  // cut in the enumeration survives here.
  EXPECT_EQ(element<ConstantValue>(arm->values, 0)->value, 3000000000u);
}

}  // namespace
