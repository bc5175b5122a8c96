// The checker as its users run it: its report, its messages and its exit status.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <random>
#include <string>

#include "parser_fixture.h"
#include "tool_runner.h"

namespace {

using parser_test::Directory;
using parser_test::Outcome;
using ::testing::HasSubstr;

// The path comes from a macro that the build has to define.
const std::filesystem::path fixtures = TEV_PARSER_FIXTURES;

// Without arguments the checker asks for them; an empty line answers.
Outcome tevcheck(const Directory& directory, const std::vector<std::string>& args) {
  // The program runs inside the test's directory, so args can name files relatively. The deadline
  // is the default of run, 20 seconds.
  return parser_test::run(TEVCHECK_PROGRAM, args, directory.path(), "\n");
}

// The search goes on behind the inserted text, so a replacement that contains from is not replaced
// again: "a" to "aa" turns "aba" into "aabaa" and stops. An empty from would never end.
void replace_all(std::string& text, const std::string& from, const std::string& to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// Gives the modification time as ctime writes it, in local time, without the newline ctime puts at
// the end. When the file can't be read, "?" makes the comparison with the report fail visibly.
std::string ctime_of_file(const std::filesystem::path& file) {
  struct stat status {};
  if (stat(file.c_str(), &status) != 0) return "?";
  std::string text = std::ctime(&status.st_mtime);
  text.pop_back();
  return text;
}

// The stored report holds @FILE@ and @TIME@ where the path and the modification time of the copied
// file differ from run to run.
TEST(Tevcheck, ReportsEveryConstructOfAnInterface) {
  Directory directory;
  for (const char* name : {"everything.tdf", "gallery.tdf"})
    std::filesystem::copy_file(fixtures / name, directory.path() / name);
  const Outcome outcome = tevcheck(directory, {"everything.tdf"});
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.err, "");

  const auto file = directory.path() / "everything.tdf";
  std::string expected = parser_test::contents(fixtures / "everything.report");
  replace_all(expected, "@FILE@", file.string());
  replace_all(expected, "@TIME@", ctime_of_file(file));
  // Whatever the program prints before the first interface is left out of the comparison, but from
  // there on every character counts.
  const auto report = outcome.out.find("Interface \"");
  ASSERT_NE(report, std::string::npos) << outcome.out;
  EXPECT_EQ(outcome.out.substr(report), expected);
}

// Each row runs the checker on one small input. Only part of standard error has to match, so
// further messages are allowed. The last row shows that a warning alone leaves the status at 0.
TEST(Tevcheck, BadInputsAreReportedWithTheirLinesAndEndWithStatusOne) {
  const struct {
    const char* text;  // the file a.tdf, or NULL for no file at all
    std::vector<std::string> args;
    const char* message;  // @F@ stands for the file's full path
    int status;
  } cases[] = {
      {nullptr, {}, "Usage:  tevcheck.exe FILENAME\n", 1},
      {nullptr,
       {"nothere"},
       "ParseFile:  couldn't figure full filename for partial name \"nothere\".\n",
       1},
      {"INTERFACE a;\nTYPE t = ;\nTYPE u = BYTE;\n", {"a"}, "@F@:2:  Bad statement.\n", 1},
      {"INTERFACE a;\nTYPE t = BYTE;\nTYPE t = BOOLEAN;\n",
       {"a"},
       "@F@:3:  type \"t\" already defined on line 2\n",
       1},
      {"INTERFACE a;\nTYPE t_x = BYTE;\n",
       {"a"},
       "@F@:2:  Identifier \"t_x\" contains invalid character _.\n",
       1},
      {"INTERFACE a;\nTYPE O = OBJECT METHODS\n ASYNCHRONOUS M () : BYTE END;\n",
       {"a"},
       "@F@:3:  method \"M\":  ASYNCHRONOUS methods cannot have return type or exceptions.\n",
       1},
      {"INTERFACE a;\nCONSTANT c : CARDINAL = 4294967296;\n",
       {"a"},
       "@F@:2:  Number 4294967296",
       1},
      {"INTERFACE a;\nCONSTANT c : INTEGER = 3000000000;\n",
       {"a"},
       "@F@:2:  c: constants of type \"integer\" must be between -2147483648 and 2147483647.\n",
       1},
      {"INTERFACE a;\nTYPE r = RECORD f : Missing END;\n",
       {"a"},
       "Undefined type:  a.Missing\n",
       1},
      {"INTERFACE a;\nTYPE u = REAL UNION x : BYTE END;\n",
       {"a"},
       "Error:  Type \"real\" specified as tag type for a union.",
       1},
      {"INTERFACE a;\nTYPE A = B;\nTYPE B = A;\n",
       {"a"},
       "@F@:2:  type \"A\" is defined in terms of itself.\n",
       1},
      {"INTERFACE a;\nTYPE O = OBJECT SUPERCLASS O;\n",
       {"a"},
       "@F@:2:  object type \"O\" inherits from itself.\n",
       1},
      {"INTERFACE a IMPORTS nowhere END;\nTYPE t = BYTE;\n",
       {"a"},
       "ParseFile:  couldn't figure full filename for partial name \"nowhere.tdf\".\n",
       1},
      {"INTERFACE a;\nTYPE s = SHORT SEQUENCE OF BYTE LIMIT 70000;\n",
       {"a"},
       "@F@:2:  WARNING -- Both a limit and SHORT are used on sequence declaration.  SHORT "
       "dominates.\n",
       0},
  };
  for (const auto& [text, args, message, status] : cases) {
    // A new directory for each row keeps an a.tdf of an earlier row from being found, which
    // matters for the rows that need the file to be absent.
    Directory directory;
    if (text) directory.write("a.tdf", text);
    const Outcome outcome = tevcheck(directory, args);
    std::string expected = message;
    replace_all(expected, "@F@", (directory.path() / "a.tdf").string());
    EXPECT_THAT(outcome.err, HasSubstr(expected)) << (text ? text : "(no file)");
    EXPECT_EQ(outcome.status, status) << (text ? text : "(no file)") << outcome.err;
  }
}

// The refusal is expected on standard output, unlike the messages in the table above, which are
// read from standard error.
TEST(Tevcheck, RefusesInterfaceDefinitionLanguageFiles) {
  Directory directory;
  directory.write("corba.idl", "module m {};\n");
  const Outcome outcome = tevcheck(directory, {"corba.idl"});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_THAT(
      outcome.out,
      HasSubstr("TEV parser:  OMG IDL parsing is only supported on POSIX UNIX platforms.\n"));
}

// Every variant must end by itself, with a status of the checker's own.
void expect_clean_end(const std::string& text, const std::string& what) {
  Directory directory;
  directory.write("m.tdf", text);
  const Outcome outcome = tevcheck(directory, {"m.tdf"});
  // Checked apart from the signal, because run leaves signal at 0 when it killed the program
  // itself at the deadline.
  EXPECT_FALSE(outcome.timed_out) << what;
  EXPECT_EQ(outcome.signal, 0) << what;
  // Also catches status 86 from a sanitizer report and 127 from a program that could not be
  // started.
  EXPECT_TRUE(outcome.status == 0 || outcome.status == 1)
      << what << " ended with " << outcome.status << "\n"
      << outcome.err.substr(0, 2000);
}

// Three kinds of input are tried: the valid file cut off at growing lengths, the valid file with a
// few bytes changed, and texts built to strain one limit each.
TEST(Tevcheck, NoMalformedInputEndsInASignalOrAHang) {
  const std::string valid = parser_test::contents(fixtures / "everything.tdf");
  // Begins with the empty file, then 37 bytes, 74 and so on.
  for (std::size_t length = 0; length < valid.size(); length += 37)
    expect_clean_end(valid.substr(0, length), "first " + std::to_string(length) + " bytes");

  // With a fixed seed the generator yields the same sequence everywhere, and the plain remainder
  // keeps it so, which a standard distribution would not promise. Variant 12 is thus the same text
  // on each run.
  std::mt19937 random(20261229);
  const std::string alphabet = "();:,=.-+#\"'&|!<>*0xeE19aZ \n\t\x01\xff";
  for (int variant = 0; variant < 80; ++variant) {
    // Changes don't pile up from one variant to the next. At most four bytes differ from the valid
    // text, as a position may be drawn twice.
    std::string text = valid;
    for (int change = 0; change < 4; ++change) {
      const std::size_t at = random() % text.size();
      text[at] = alphabet[random() % alphabet.size()];
    }
    expect_clean_end(text, "variant " + std::to_string(variant));
  }

  // One record with 20000 fields, f0 to f19999.
  const std::string record_fields = [] {
    std::string fields = "INTERFACE m;\nTYPE r = RECORD f0 : BYTE";
    for (int i = 1; i < 20000; ++i) fields += ", f" + std::to_string(i) + " : BYTE";
    return fields + " END;\n";
  }();
  // Among these are numbers at the edge of an int, where the implied next value, for b, would be
  // 2147483648. The last entry passes its length, 3 zero bytes plus 9 letters, because a plain C
  // string would end at the first zero.
  const std::string pathological[] = {
      std::string(50000, '('),
      std::string(100000, '(') + "*",
      "INTERFACE m;\nTYPE t = " + std::string(200000, 'x') + ";\n",
      "INTERFACE m;\nCONSTANT c : tev.CString = \"" + std::string(5000, 'q'),
      "INTERFACE m;\nTYPE a = ARRAY 99999999999999999999 OF BYTE;\n",
      "INTERFACE m;\nTYPE e = ENUMERATION a = 2147483647, b END;\n",
      "INTERFACE m;\nTYPE o = OBJECT METHODS a () = 2147483647, b () END;\n",
      "INTERFACE m;\nTYPE u = UNION a : BYTE = #ff END END;\n",
      record_fields,
      std::string("\0\0\0INTERFACE", 12),
  };
  // Only the first 40 characters serve as a label, so a failure does not print a text of 200000.
  for (const auto& text : pathological) expect_clean_end(text, text.substr(0, 40));
}

}  // namespace
