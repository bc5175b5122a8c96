// The passes after parsing: implied values, scoped references, and the checks that drop an
// interface or end the process.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "parser_fixture.h"

namespace {

using parser_test::Directory;
using parser_test::interface_named;
using parser_test::named;
using parser_test::type_named;
using ::testing::HasSubstr;

// Gives each test a directory of its own that is also the current one, so a bare name handed to
// ParseFile finds the file the test has just written. parse covers inputs after which ParseFile
// returns; inputs that make it exit go through EXPECT_EXIT instead, since the exit would otherwise
// take the whole test program with it.
class Passes : public ::testing::Test {
 protected:
  void SetUp() override {
    // A value inherited from the caller's environment must not influence a parse.
    unsetenv("TEVPATH");
    // The current directory belongs to the whole process and is not put back afterwards; the next
    // test's SetUp moves on to its own.
    directory_.enter();
  }

  // Parses text as the file <name>.tdf; the interface, or NULL when it was dropped. The messages
  // written on standard error are kept in errors_.
  Interface* parse(const std::string& name, const std::string& text) {
    directory_.write(name + ".tdf", text);
    ::testing::internal::CaptureStderr();
    ItemList* interfaces = ParseFile(name.c_str());
    errors_ = ::testing::internal::GetCapturedStderr();
    // NULL therefore covers two outcomes: ParseFile returned no list at all, or the list lacks an
    // interface of this name.
    return interfaces ? interface_named(interfaces, name.c_str()) : nullptr;
  }

  // ParseFile is given the bare name, but the messages carry the full path, so expected texts are
  // built from this.
  std::string file(const std::string& name) const {
    return (directory_.path() / (name + ".tdf")).string();
  }

  Directory directory_;
  std::string errors_;
};

// Values in the order of declaration. The type has to be an enumeration, because its description
// is read without a check.
std::vector<int> enum_values(NamedType* type) {
  std::vector<int> values;
  for (ListCell* c = type->description->values->head; c; c = c->next)
    values.push_back(static_cast<EnumField*>(c->data)->value);
  return values;
}

// Case values of all arms run together in order, so the bounds between arms are lost: one arm with
// 0, 1 and three arms with one value each can look alike.
std::vector<unsigned> case_values(NamedType* type) {
  std::vector<unsigned> values;
  for (ListCell* arm = type->description->arms->head; arm; arm = arm->next) {
    ItemList* list = static_cast<Argument*>(arm->data)->values;
    for (ListCell* c = list->head; c; c = c->next)
      values.push_back(static_cast<ConstantValue*>(c->data)->value);
  }
  return values;
}

// Ids of the methods the type declares itself; those of its supertypes are not followed.
std::vector<int> method_ids(NamedType* type) {
  std::vector<int> ids;
  for (ListCell* c = type->description->object->methods->head; c; c = c->next)
    ids.push_back(static_cast<Procedure*>(c->data)->id);
  return ids;
}

// An omitted value continues from the one before it. In Colour, a starts at 0, b sets 5 and c
// becomes 6. The arms of Plain are numbered from 0. Methods count from 1 unless an id is given, so
// Base gets 3, 4, 5, while Derived begins again at 1 in spite of its supertype.
TEST_F(Passes, FillInEnumerationValuesUnionCasesAndMethodIds) {
  Interface* i = parse("implied", R"(INTERFACE implied;
TYPE Colour = ENUMERATION a, b = 5, c END;
TYPE Plain = UNION INTEGER, BOOLEAN, Colour END;
TYPE Base = OBJECT METHODS One () = 3, Two (), Three () END;
TYPE Derived = OBJECT SUPERTYPES Base END METHODS Four (), Five (), Six () END;
)");
  ASSERT_NE(i, nullptr) << errors_;
  EXPECT_EQ(enum_values(type_named(i, "Colour")), (std::vector<int>{0, 5, 6}));
  EXPECT_EQ(case_values(type_named(i, "Plain")), (std::vector<unsigned>{0, 1, 2}));
  EXPECT_EQ(method_ids(type_named(i, "Base")), (std::vector<int>{3, 4, 5}));
  EXPECT_EQ(method_ids(type_named(i, "Derived")), (std::vector<int>{1, 2, 3}));
  // Numbering the arms must not turn one of them into a default.
  EXPECT_EQ(type_named(i, "Plain")->description->default_arm, nullptr);
}

// Fields a and b both write lib.T and must share one record, while j.T, which names the interface
// it stands in, must not create a record at all.
TEST_F(Passes, ScopedReferencesAreOneRecordPerNameAndResolveIntoTheirInterface) {
  directory_.write("lib.tdf", "INTERFACE lib;\nTYPE T = BYTE;\nEXCEPTION Oops;\n");
  Interface* j = parse("j", R"(INTERFACE j IMPORTS lib END;
TYPE T = CARDINAL;
TYPE R = RECORD a : lib.T, b : lib.T, c : j.T END;
TYPE O = OBJECT METHODS M () RAISES lib.Oops END END;
)");
  ASSERT_NE(j, nullptr) << errors_;
  // Only types with import_interface set are counted; lib.Oops is an exception and is looked up in
  // its own list below.
  int references = 0;
  NamedType* reference = nullptr;
  for (ListCell* c = j->types->head; c; c = c->next) {
    auto* type = static_cast<NamedType*>(c->data);
    if (type->import_interface) {
      ++references;
      reference = type;
    }
  }
  // Has to stop the test on failure, since reference is still NULL when no scoped type was found.
  ASSERT_EQ(references, 1);
  EXPECT_EQ(list_size(reference->refs), 2);
  // Compares addresses: the reference must lead to the very record that lib holds, not to an equal
  // one.
  EXPECT_EQ(reference->supertype, type_named(GetInterface("lib", nullptr), "T"));
  EXPECT_EQ(list_size(type_named(j, "T")->refs), 1);  // j.T is j's own T

  // The raised exception gets a record in j too, linked through import to the one declared in lib.
  Exception* oops = named<Exception>(j->exceptions, "Oops");
  ASSERT_NE(oops, nullptr);
  EXPECT_EQ(oops->import, named<Exception>(GetInterface("lib", nullptr)->exceptions, "Oops"));
}

TEST_F(Passes, ConstantsAreCheckedAgainstTheirTypes) {
  const struct {
    const char* declaration;
    const char* problem;  // empty when the constant passes
  } cases[] = {
      {"c : BYTE = 255", ""},
      {"c : BYTE = 256", "constants of type \"byte\" must be less than 255."},
      {"c : BYTE = -1", "constants of type \"byte\" may not be negative."},
      {"c : BYTE = TRUE", "constants of type \"byte\" must have an associated integer value."},
      {"c : SHORT CARDINAL = 65535", ""},
      {"c : SHORT CARDINAL = 65536",
       "constants of type \"shortcardinal\" must be less than 65535."},
      {"c : CARDINAL = 4294967295", ""},
      {"c : INTEGER = 0", ""},
      {"c : INTEGER = -2147483648", ""},
      {"c : INTEGER = 3000000000",
       "constants of type \"integer\" must be between -2147483648 and 2147483647."},
      {"c : SHORT INTEGER = -32768", ""},
      {"c : SHORT INTEGER = 40000",
       "constants of type \"shortinteger\" must be between -32768 and 32767."},
      {"c : LONG INTEGER = 4000000000", ""},
      {"c : BOOLEAN = 1", "constants of type \"boolean\" must have an associated boolean value."},
      {"c : REAL = 2", ""},
      {"c : REAL = -1.5e-3", ""},
      {"c : REAL = \"x\"",
       "constants of type \"real\" must have an associated real or integer value."},
      {"c : Text = \"x\"", ""},
      {"c : Text = 5", "constants of type \"Text\" must have an associated string value."},
      {"c : Colour = red", ""},
      {"c : Pair = 1", "constants of type \"Pair\" not allowed."},
  };
  // Numbers the interfaces k0, k1 and so on, so that each row has a file of its own and a failing
  // message shows which row it came from.
  int n = 0;
  for (const auto& [declaration, problem] : cases) {
    char numbered[16];
    std::snprintf(numbered, sizeof numbered, "k%d", n++);
    const std::string name = numbered;
    Interface* i = parse(name, "INTERFACE " + name +
                                   ";\nTYPE Text = SEQUENCE OF SHORT CHARACTER;\n"
                                   "TYPE Colour = ENUMERATION red END;\n"
                                   "TYPE Pair = RECORD a : BYTE END;\nCONSTANT " +
                                   declaration + ";\n");
    // A constant that passes must also leave standard error empty, so a stray warning fails the
    // row.
    if (*problem == '\0') {
      EXPECT_NE(i, nullptr) << declaration << "\n" << errors_;
      EXPECT_EQ(errors_, "") << declaration;
    } else {
      // A constant that fails drops the interface, and its message must be the entire output. The
      // second row, k1, expects the path of k1.tdf, then ":5:  c: " and the problem.
      EXPECT_EQ(i, nullptr) << declaration;
      EXPECT_EQ(errors_, file(name) + ":5:  c: " + problem + "\n") << declaration;
    }
  }
}

TEST_F(Passes, ChecksReportUndefinedAndClashingNamesWithTheirLines) {
  EXPECT_EQ(parse("names", R"(INTERFACE names;
TYPE Point = BYTE;
TYPE point = BYTE;
EXCEPTION Gone;
EXCEPTION gone;
TYPE O = OBJECT METHODS
  M () RAISES Lost END
END;
)"),
            nullptr);
  const std::string f = file("names");
  // The clash of types is reported from both sides, once at each declaration.
  EXPECT_THAT(errors_, HasSubstr(f + ":3:  type \"Point\" redefined as \"point\"\n"));
  EXPECT_THAT(errors_, HasSubstr(f + ":2:  type \"point\" redefined as \"Point\"\n"));
  EXPECT_THAT(errors_, HasSubstr(f + ":5:  exception \"Gone\" redefined as \"gone\"\n"));
  // One undefined exception gives two messages in direct succession, the first without a line
  // number.
  EXPECT_THAT(errors_, HasSubstr(f + ":  undefined exception Lost\n" + f +
                                 ":7:  undefined exception \"Lost\".\n"));
}

// Kept and Maybe each lack a supertype of their kind. Fine is accepted although Kept2 is declared
// after it, and the exact comparison proves that it causes no message.
TEST_F(Passes, CollectibleAndOptionalTypesMayOnlyInheritTheirKind) {
  EXPECT_EQ(parse("inherit", R"(INTERFACE inherit;
TYPE Plain = OBJECT METHODS M () END;
TYPE Kept = OBJECT COLLECTIBLE SUPERTYPES Plain END;
TYPE Maybe = OBJECT OPTIONAL SUPERTYPES Plain END;
TYPE Fine = OBJECT COLLECTIBLE OPTIONAL SUPERTYPES Kept2 END;
TYPE Kept2 = OBJECT COLLECTIBLE OPTIONAL;
)"),
            nullptr);
  const std::string f = file("inherit");
  EXPECT_EQ(errors_,
            f + ":3:  collectible type Kept inherits from non-collectible superclasses.\n" + f +
                ":4:  optional class Maybe inherits from non-optional superclasses.\n");
}

// A missing exception is only reported and the interface survives, whereas a missing type ends the
// process with status 1.
TEST_F(Passes, ReferencesThatResolveToNothingAreReported) {
  directory_.write("lib.tdf", "INTERFACE lib;\nTYPE T = BYTE;\n");
  Interface* i = parse("refs", R"(INTERFACE refs IMPORTS lib END;
TYPE O = OBJECT METHODS M () RAISES lib.Nothing END END;
)");
  EXPECT_NE(i, nullptr);
  EXPECT_EQ(errors_,
            "Can't find referred-to exception \"Nothing\" or perhaps interface \"lib\".\n");

  directory_.write("lost.tdf", "INTERFACE lost IMPORTS lib END;\nTYPE A = lib.Missing;\n");
  // EXPECT_EXIT runs the statement in a child process and matches standard error as a regular
  // expression, hence the escaped parentheses. The last line names the type under the referring
  // interface, lost.Missing, not under lib.
  EXPECT_EXIT(ParseFile("lost"), ::testing::ExitedWithCode(1),
              "\\(FindTypeInInterface\\):  Interface \"lib\" doesn't seem to contain a type "
              "\"Missing\".\nUndefined type:  lost.Missing\n");

  directory_.write("astray.tdf", "INTERFACE astray;\nTYPE A = nowhere.T;\n");
  EXPECT_EXIT(ParseFile("astray"), ::testing::ExitedWithCode(1),
              "\\(FindTypeInInterface\\):  Can't find interface \"nowhere\".\n"
              "Undefined type:  astray.T\n");
}

// Fine leads into the cycle of A and B without being part of it, so it gets no message. The exact
// comparison also fixes the order: aliases first, then Self before P and Q.
TEST_F(Passes, CyclesOfAliasesOrSupertypesFailTheInterfaceWithTheirLines) {
  EXPECT_EQ(parse("loop", R"(INTERFACE loop;
TYPE A = B;
TYPE B = A;
TYPE Fine = A;
TYPE P = OBJECT SUPERTYPES Q END;
TYPE Q = OBJECT SUPERTYPES P END;
TYPE Self = OBJECT SUPERCLASS Self;
)"),
            nullptr);
  const std::string f = file("loop");
  EXPECT_EQ(errors_, f + ":2:  type \"A\" is defined in terms of itself.\n" + f +
                         ":3:  type \"B\" is defined in terms of itself.\n" + f +
                         ":7:  object type \"Self\" inherits from itself.\n" + f +
                         ":5:  object type \"P\" inherits from itself.\n" + f +
                         ":6:  object type \"Q\" inherits from itself.\n");
}

// Status 3 or 0 would mean that both calls returned. Expecting 1 shows that the process ended
// inside one of them with the undefined type.
TEST_F(Passes, ACycleThroughAnotherInterfaceEndsWithoutHanging) {
  directory_.write("left.tdf", "INTERFACE left IMPORTS right END;\nTYPE L = right.R;\n");
  directory_.write("right.tdf", "INTERFACE right IMPORTS left END;\nTYPE R = left.L;\n");
  EXPECT_EXIT(
      {
        ParseFile("left");
        std::exit(ParseFile("left") == nullptr ? 3 : 0);
      },
      ::testing::ExitedWithCode(1), "Undefined type");
}

// The rows cover a tag type that is not allowed, two default arms, a default arm together with
// OTHERS, and a mix of arms with and without case values. The messages are regular expressions, so
// brackets are escaped.
TEST_F(Passes, UnusableUnionsEndTheProcess) {
  const struct {
    const char* union_type;
    const char* message;
  } cases[] = {
      {"REAL UNION a : BYTE END",
       "Error:  Type \"real\" specified as tag type for a union.  Only enumerations, "
       "\\[SHORT\\]CARDINAL, \\[SHORT\\]INTEGER, BYTE, or BOOLEAN are allowed.\n"},
      {"UNION a : BYTE = DEFAULT, b : BYTE = DEFAULT END",
       "Two arms of union \"U\" declared as default!\n"},
      {"UNION a : BYTE = DEFAULT, b : BYTE = 1 END END OTHERS",
       "Union \"U\":  the keyword OTHERS should not be used with a union type that has a "
       "default arm.\n"},
      {"UNION a : BYTE = 1 END, b : BYTE END",
       "If any arm of a union such as \"U\" is assigned particular case values or defaulted, "
       "all arms must be assigned values.\n"},
  };
  for (const auto& [union_type, message] : cases) {
    // Each row replaces bad.tdf before the child process reads it.
    directory_.write("bad.tdf", std::string("INTERFACE bad;\nTYPE U = ") + union_type + ";\n");
    EXPECT_EXIT(ParseFile("bad"), ::testing::ExitedWithCode(1), message) << union_type;
  }
}

TEST_F(Passes, AFileParsedAgainGetsTheSameTypeIds) {
  const char* text = "INTERFACE again;\nTYPE R = RECORD a : BYTE, b : BYTE END;\n";
  Interface* first = parse("again", text);
  Interface* second = parse("again", text);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  // Two distinct records show that the second call built a new model; otherwise the ids below
  // would be one string compared with itself.
  ASSERT_NE(first, second);
  EXPECT_STREQ(type_named(first, "R")->uid, type_named(second, "R")->uid);
}

}  // namespace
