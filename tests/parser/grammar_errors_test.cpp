#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "parse_text.h"

namespace {

// What is left of the first interface: its type, exception and constant names in declaration
// order, with the methods of object types after a colon.
std::string survivors(const Parsed& parsed) {
  Interface* i = parsed.interface();
  if (i == nullptr) return "-";
  std::string text;
  std::vector<NamedType*> defined;
  for (ListCell* cell = i->types->head; cell != nullptr; cell = cell->next) {
    auto* type = static_cast<NamedType*>(cell->data);
    if (type->def != 0) defined.insert(defined.begin(), type);
  }
  for (NamedType* type : defined) {
    text += std::string(text.empty() ? "" : " ") + type_name(type);
    if (Class* c = class_object(type)) {
      text += ":";
      for (ListCell* m = c->methods->head; m != nullptr; m = m->next) {
        text += procedure_name(static_cast<Procedure*>(m->data));
      }
    }
  }
  for (ListCell* cell = i->exceptions->head; cell != nullptr; cell = cell->next) {
    text += std::string(" !") + exception_name(static_cast<Exception*>(cell->data));
  }
  for (ListCell* cell = i->constants->head; cell != nullptr; cell = cell->next) {
    text += std::string(" =") + name_base_name(static_cast<Constant*>(cell->data)->name);
  }
  return text;
}

TEST(GrammarErrors, AreReportedWithTheirLineAndRecoveredFrom) {
  const struct {
    const char* text;
    const char* messages;
    int result;
    const char* survivors;
  } cases[] = {
      {"INTERFACE i IMPORTS x; ;\nTYPE t = INTEGER;\n",
       "t.tdf:1:  Missing END statement in import list.\n", 0, "t"},
      {"INTERFACE i;\nTYPE = ;\nTYPE t = INTEGER;\n", "t.tdf:2:  Bad statement.\n", 0, "t"},
      {"INTERFACE i;\nTYPE t = & ;\nTYPE u = BYTE;\n", "t.tdf:2:  Bad statement.\n", 0, "u"},
      {"INTERFACE i;\nTYPE a_b = INTEGER;\nTYPE a-b = BYTE;\n",
       "t.tdf:2:  Identifier \"a_b\" contains invalid character _.\n"
       "t.tdf:2:  Bad statement.\n",
       0, "a-b"},
      {"INTERFACE i;\nTYPE -x = INTEGER;\nTYPE t = x_y.z;\nTYPE u = BYTE;\n",
       "t.tdf:2:  Identifier \"-x\" does not begin with alphabetic character.\n"
       "t.tdf:2:  Bad statement.\n"
       "t.tdf:3:  Scoped identifier \"x_y.z\" contains invalid character _.\n"
       "t.tdf:3:  Bad statement.\n",
       0, "u"},
      {"INTERFACE i;\nTYPE t = INTEGER;\nTYPE t = BOOLEAN;\nTYPE u = BYTE;\n",
       "t.tdf:3:  type \"t\" already defined on line 2\n\n", 0, "t u"},
      {"INTERFACE i;\nEXCEPTION e;\nEXCEPTION e : INTEGER;\nCONSTANT c : INTEGER = 1;\n"
       "CONSTANT c : INTEGER = 2;\n",
       "t.tdf:3:  exception \"e\" already defined on line 2\n\n"
       "t.tdf:5:  constant \"c\" already defined on line 4\n\n",
       0, " !e =c"},
      {"INTERFACE i;\nTYPE o = OBJECT METHODS\n  ASYNCHRONOUS a () : INTEGER,\n"
       "  ASYNCHRONOUS b () RAISES e END,\n  c (x y),\n  d ()\nEND;\n",
       "t.tdf:3:  method \"a\":  ASYNCHRONOUS methods cannot have return type or exceptions.\n\n"
       "t.tdf:4:  method \"b\":  ASYNCHRONOUS methods cannot have return type or exceptions.\n\n"
       "t.tdf:5:  method \"c\":  Bad argument list.\n\n",
       0, "o:d !e"},
      {"INTERFACE i;\nTYPE r = RECORD END;\nTYPE s = RECORD a : INTEGER b : BYTE END;\n"
       "TYPE t = BYTE;\n",
       "t.tdf:2:  Error on record field definitions.\n"
       "t.tdf:3:  Missing 'End' in record definition\n"
       "t.tdf:3:  Bad statement.\n",
       0, "r t"},
      {"INTERFACE i;\nTYPE u = UNION INTEGER, BOOLEAN;\nTYPE e = ENUMERATION a, b;\n",
       "t.tdf:2:  missing 'END' in Union description.\n"
       "t.tdf:3:  Missing 'END' in enumeration element list.\n",
       0, "u e"},
      {"INTERFACE i;\nTYPE o = OBJECT METHODS m (), END;\nTYPE p = OBJECT METHODS a () 5, END;\n",
       "t.tdf:2:  Trailing comma in list of methods.\n"
       "t.tdf:3:  Bad method definition, possible missing comma.\n",
       0, "o:m p:a"},
      {"INTERFACE i;\nTYPE o = OBJECT METHODS 5, END;\nTYPE p = BYTE;\n",
       "t.tdf:2:  Bad method definition.\n"
       "t.tdf:2:  Bad statement.\n",
       0, "p"},
      {"INTERFACE i;\nTYPE o = OBJECT METHODS m () RAISES 5, END;\nTYPE p = BYTE;\n",
       "t.tdf:2:  Missing END on exception list\n", 0, "o:m p"},
      {"TYPE t = INTEGER;\nmore junk;\nINTERFACE i;\nTYPE u = BYTE;\n",
       "t.tdf:1:  Bad interface description.\n", 0, "u"},
      {"INTERFACE a IMPORTS a END;\nTYPE t = INTEGER;\n",
       "t.tdf:1:  Interface \"a\" may not import itself.\n"
       "t.tdf:1:  Bad interface description.\n",
       0, "-"},
      {"INTERFACE i;\nCONSTANT c : CARDINAL = 4294967296;\n",
       "t.tdf:2:  Number 4294967296 is too large: constants and case values are at most "
       "4294967295.\n",
       0, " =c"},
      {"INTERFACE i;\nTYPE u = UNION BYTE = 99999999999 END END;\n",
       "t.tdf:2:  Number 99999999999 is too large: constants and case values are at most "
       "4294967295.\n",
       0, "u"},
      // A case value cut short by an error leaves no number mode behind: e is a name again.
      {"INTERFACE i;\nTYPE u = UNION a : BYTE = 1 END, b : BYTE = 2;\nTYPE e = BYTE;\n",
       "t.tdf:2:  missing 'END' in Union description.\n", 0, "u e"},
      {"INTERFACE i;\nCONSTANT c : INTEGER = 1\nINTERFACE j;\nTYPE e = BYTE;\n",
       "t.tdf:3:  Bad statement.\n", 0, "e"},
      // Recovery that reaches the end of the input gives up, and the whole file fails.
      {"INTERFACE i;\n", "", 1, "-"},
      {"INTERFACE i;\nTYPE t = INTEGER", "", 1, "-"},
  };
  for (const auto& c : cases) {
    const Parsed parsed = parse_text(c.text);
    EXPECT_EQ(parsed.messages, c.messages) << c.text;
    EXPECT_EQ(parsed.result, c.result) << c.text;
    if (c.result == 0) {
      EXPECT_EQ(survivors(parsed), c.survivors) << c.text;
    }
  }
}

TEST(GrammarErrors, CountEveryErrorButNotWarnings) {
  const int before = tevparser_ErrorsReported();
  parse_text("INTERFACE i;\nTYPE s = SHORT SEQUENCE OF BYTE LIMIT 70000;\n");
  EXPECT_EQ(tevparser_ErrorsReported(), before);
  parse_text("INTERFACE i;\nTYPE = ;\nTYPE t = INTEGER;\n");
  EXPECT_GT(tevparser_ErrorsReported(), before);
}

TEST(GrammarErrors, TheGenericParseErrorIsPrintedOnlyWhenTracing) {
  const char* text = "INTERFACE i;\nTYPE = ;\nTYPE t = INTEGER;\n";
  EXPECT_EQ(parse_text(text).messages, "t.tdf:2:  Bad statement.\n");
  setenv("TDFDEBUG", "1", 1);
  const Parsed traced = parse_text(text);
  unsetenv("TDFDEBUG");
  EXPECT_NE(traced.messages.find("t.tdf:2:  parse error\n"), std::string::npos);
  EXPECT_NE(traced.messages.find("t.tdf:2:  Bad statement.\n"), std::string::npos);
}

// Random token soup, and mutations of a good interface, must end in a result, never in a
// signal or a hang.
TEST(GrammarErrors, NoInputEndsInASignalOrAHang) {
  const std::vector<std::string> pieces = {
      "INTERFACE", "TYPE",    "EXCEPTION", "CONSTANT",    "IMPORTS",  "END",      "OBJECT",
      "METHODS",   "RECORD",  "UNION",     "ENUMERATION", "SEQUENCE", "ARRAY",    "OF",
      "RAISES",    "DEFAULT", "=",         ";",           ",",        ":",        "(",
      ")",         "x",       "a.b",       "7",           "-",        ".",        "e",
      "\"s\"",     "&",       "(*",        "*)",          "SHORT",    "OPTIONAL", "SINK",
      "LIMIT",     "OTHERS",  "TRUE",      "1.5e3",       "#",        "'"};
  std::mt19937 random(4);
  for (int round = 0; round < 400; ++round) {
    std::string text = round % 2 ? "INTERFACE i;\n" : "";
    const int length = 1 + static_cast<int>(random() % 60);
    for (int n = 0; n < length; ++n) text += pieces[random() % pieces.size()] + " ";
    const Parsed parsed = parse_text(text);
    EXPECT_TRUE(parsed.result >= 0 && parsed.result <= 2) << text;
  }
}

}  // namespace
