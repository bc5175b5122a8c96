// Finding interface files along the search path, and what ParseFile and GetInterface return.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "parser_fixture.h"

namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using parser_test::Directory;
using parser_test::interface_named;
using parser_test::named;

std::string interface_text(const std::string& name) {
  return "INTERFACE " + name + ";\nTYPE t = INTEGER;\n";
}

// The file the one interface of a successful parse came from.
std::string parsed_from(const char* name) {
  ItemList* interfaces = ParseFile(name);
  if (interfaces == nullptr) return "(not parsed)";
  return static_cast<Interface*>(interfaces->head->data)->filename;
}

class SearchPath : public ::testing::Test {
 protected:
  void SetUp() override { directory_.enter(); }
  std::string at(const std::string& relative) const { return (directory_.path() / relative).string(); }
  Directory directory_;
};

TEST_F(SearchPath, FindsPartialNamesAlongTevpathWhichSplitsAtBothSeparatorsAndEndsAtAnEmptyPiece) {
  directory_.write("a/one.tdf", interface_text("one"));
  directory_.write("b/two.tdf", interface_text("two"));
  directory_.write("b/sub.dir/three", interface_text("three"));
  directory_.write("c/four.tdf", interface_text("four"));
  directory_.write("direct.tdf", interface_text("direct"));
  setenv("TEVPATH", "a;b::c", 1);

  EXPECT_EQ(parsed_from("one"), at("a/one.tdf"));
  EXPECT_EQ(parsed_from("two.tdf"), at("b/two.tdf"));
  EXPECT_EQ(parsed_from("sub.dir/three"), at("b/sub.dir/three"));  // a period: no extension added
  EXPECT_EQ(parsed_from("./direct.tdf"), at("direct.tdf"));
  EXPECT_EQ(parsed_from(at("direct.tdf").c_str()), at("direct.tdf"));

  ::testing::internal::CaptureStderr();
  EXPECT_EQ(ParseFile("four"), nullptr);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "ParseFile:  couldn't figure full filename for partial name \"four\".\n");
}

TEST_F(SearchPath, SearchesTheCurrentDirectoryFirstWithoutTevpath) {
  unsetenv("TEVPATH");
  directory_.write("here.tdf", interface_text("here"));
  EXPECT_EQ(parsed_from("here"), at("here.tdf"));
}

TEST_F(SearchPath, FindsTheShippedInterfacesLastEvenWhenTevpathIsSet) {
  directory_.write("lib/user.tdf", "INTERFACE user;\nTYPE Name = tev.CString;\n");
  setenv("TEVPATH", "lib", 1);
  ItemList* interfaces = ParseFile("user");
  ASSERT_NE(interfaces, nullptr);
  Interface* tev = GetInterface("tev", nullptr);
  ASSERT_NE(tev, nullptr);
  EXPECT_THAT(tev->filename, EndsWith("share/tev/tev.tdf"));

  directory_.write("lib/tev.tdf", interface_text("tev"));  // too late: tev is loaded once
  EXPECT_EQ(GetInterface("tev", nullptr), tev);
}

TEST_F(SearchPath, RegisteredDirectoriesComeFirstAndTevpathIsAppendedToThem) {
  directory_.write("first/a.tdf", interface_text("a"));
  directory_.write("second/a.tdf", interface_text("a"));
  directory_.write("second/b.tdf", interface_text("b"));
  directory_.write("c.tdf", interface_text("c"));
  setenv("TEVPATH", "second", 1);

  ItemList* directories = list_insert(tevparser_new_list(), tev_strdup("first"));
  tevparser_RegisterInterfaceDirectories(directories);
  ASSERT_GE(list_size(directories), 2);
  EXPECT_STREQ(static_cast<char*>(list_ref(directories, 1)), "second");

  EXPECT_EQ(parsed_from("a"), at("first/a.tdf"));
  EXPECT_EQ(parsed_from("b"), at("second/b.tdf"));
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(ParseFile("c"), nullptr);  // "." is no longer on the path
  ::testing::internal::GetCapturedStderr();
}

TEST(ParseFile, ReportsFilesThatCannotBeOpenedOrParsed) {
  Directory directory;
  directory.enter();
  directory.write("junk.tdf", "INTERFACE junk;\nTYPE t = INTEGER;\n)))\n");
  const std::string missing = (directory.path() / "missing.tdf").string();

  ::testing::internal::CaptureStderr();
  EXPECT_EQ(ParseFile("./missing.tdf"), nullptr);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "ParseFile:  Error opening file \"" + missing + "\" for read.\n");

  ::testing::internal::CaptureStderr();
  EXPECT_EQ(ParseFile("junk"), nullptr);
  EXPECT_THAT(::testing::internal::GetCapturedStderr(),
              HasSubstr((directory.path() / "junk.tdf").string() + ":4:  parse error 1\n"));
}

TEST(ParseFile, EndsTheProcessForInterfaceDefinitionLanguageFiles) {
  Directory directory;
  directory.enter();
  directory.write("corba.idl", "module m {};\n");
  EXPECT_EXIT(ParseFile("corba.idl"), ::testing::ExitedWithCode(1), "");
}

TEST(ParseFile, ReturnsTheInterfacesThatPassAndDropsTheOthers) {
  Directory directory;
  directory.enter();
  directory.write("pair.tdf", R"(INTERFACE good;
TYPE Thing = OBJECT METHODS Ping () END;
TYPE Other = OBJECT SUPERTYPES Thing END;
INTERFACE bad;
CONSTANT c : BYTE = 256;
)");
  ::testing::internal::CaptureStderr();
  ItemList* interfaces = ParseFile("pair");
  EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr("must be less than 255"));
  ASSERT_NE(interfaces, nullptr);
  ASSERT_EQ(list_size(interfaces), 1);
  Interface* good = interface_named(interfaces, "good");
  ASSERT_NE(good, nullptr);
  EXPECT_EQ(list_size(good->classes), 2);
  EXPECT_EQ(GetInterface("good", nullptr), good);
  EXPECT_EQ(GetInterface("bad", "pair.tdf"), nullptr);
  EXPECT_EQ(GetInterface(nullptr, nullptr), nullptr);
}

TEST(ParseFile, GetInterfaceParsesTheFileOfAnInterfaceOnce) {
  Directory directory;
  directory.enter();
  unsetenv("TEVPATH");
  directory.write("lone.tdf", interface_text("lone"));
  directory.write("elsewhere.tdf", interface_text("moved"));
  Interface* lone = GetInterface("lone", nullptr);
  ASSERT_NE(lone, nullptr);
  EXPECT_EQ(GetInterface("lone", nullptr), lone);
  EXPECT_NE(GetInterface("moved", "elsewhere"), nullptr);
}

TEST(ParseFile, CountsErrorsThatItRecoveredFromButNotWarnings) {
  Directory directory;
  directory.enter();
  directory.write("warned.tdf", "INTERFACE warned;\nTYPE s = SHORT SEQUENCE OF BYTE LIMIT 70000;\n");
  directory.write("mended.tdf", "INTERFACE mended;\nTYPE t = ;\nTYPE u = BYTE;\n");
  ::testing::internal::CaptureStderr();
  EXPECT_NE(ParseFile("warned"), nullptr);
  EXPECT_EQ(tevparser_ErrorsReported(), 0);
  ItemList* mended = ParseFile("mended");
  ::testing::internal::GetCapturedStderr();
  ASSERT_NE(mended, nullptr);
  EXPECT_NE(named<NamedType>(interface_named(mended, "mended")->types, "u"), nullptr);
  EXPECT_GT(tevparser_ErrorsReported(), 0);
}

}  // namespace
