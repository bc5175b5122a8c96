#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "model.h"
#include "tevparser.h"

namespace {

using testing::MatchesRegex;

// The text of the banner of interface.
std::string banner_of(Interface* interface, const char* program, const char* first,
                      const char* other) {
  std::FILE* file = std::tmpfile();
  const char* prefixes[2] = {first, other};
  tevparser_GenerateBoilerplate(file, interface, program, prefixes);
  std::string text(static_cast<size_t>(std::ftell(file)), '\0');
  std::rewind(file);
  text.resize(std::fread(text.data(), 1, text.size(), file));
  std::fclose(file);
  return text;
}

std::string make_file(const std::string& name) {
  const std::string path = testing::TempDir() + name;
  std::ofstream(path) << "x";
  return path;
}

Interface* loaded_interface(const char* name, const std::string& filename) {
  Interface* interface = tdf::new_interface(name);
  interface->filename = tev_strdup(filename.c_str());
  list_insert(tdf::loaded_interfaces(), interface);
  return interface;
}

void add_import(Interface* interface, const char* name) {
  auto* import = static_cast<ImportSpec*>(tevparser_Malloc(sizeof(ImportSpec)));
  import->name = tev_strdup(name);
  import->filename = nullptr;
  list_insert(interface->imports, import);
}

const char* const date = "[A-Z][a-z][a-z] [A-Z][a-z][a-z] [ 1-3][0-9] [0-9:]{8} [0-9]{4}";

std::string with_dates(std::string pattern) {
  for (size_t at; (at = pattern.find("DATE")) != std::string::npos;) pattern.replace(at, 4, date);
  return pattern;
}

TEST(Banner, NamesTheVersionProgramInterfaceAndEveryImportWithTheirDates) {
  const std::string tev_file = make_file("tev.tdf");
  const std::string own_file = make_file("own.tdf");
  const std::string other_file = make_file("other.tdf");
  loaded_interface("tev", tev_file);
  loaded_interface("other", other_file);
  Interface* own = loaded_interface("own", own_file);
  add_import(own, "other");
  add_import(own, "tev");
  const std::string program = make_file("generator");

  const std::string text = banner_of(own, program.c_str(), "/*", " *");
  EXPECT_THAT(text, MatchesRegex(
                        with_dates("/\\* This file was automatically generated with TEV \\(version "
                                   "2\\.0alpha8\\) tools\n"
                                   " \\* at DATE by `nobody'\n"
                                   " \\* running \"" +
                                   program +
                                   "\" of DATE\n"
                                   " \\* on \"" +
                                   own_file +
                                   "\" of DATE,\n"
                                   " \\* and \"" +
                                   other_file +
                                   "\" of DATE,\n"
                                   " \\* and \"" +
                                   tev_file +
                                   "\" of DATE\\.\n"
                                   " \\*\n"
                                   " \\* [^\n]+\n"
                                   " \\* [^\n]+\n")));
  EXPECT_EQ(text.find("/*", 1), std::string::npos);
}

TEST(Banner, SaysSoWhenAFileHasNoDate) {
  const std::string own_file = make_file("alone.tdf");
  Interface* own = loaded_interface("alone", own_file);
  const std::string text = banner_of(own, "/no/such/program", "//", "//");
  EXPECT_NE(text.find("running \"/no/such/program\" of an unknown time\n"), std::string::npos);
}

TEST(Banner, EndsTheProcessWhenAnImportIsNotLoaded) {
  Interface* own = loaded_interface("lonely", make_file("lonely.tdf"));
  add_import(own, "missing");
  EXPECT_EXIT(banner_of(own, "p", "#", "#"), testing::ExitedWithCode(1),
              "Couldn't find interface \"missing\".\n");
}

TEST(Support, CanonicalPathnamesAreAbsolute) {
  char directory[4096];
  ASSERT_NE(getcwd(directory, sizeof directory), nullptr);
  const std::string cwd = directory;
  const struct {
    const char* path;
    std::string expected;
  } cases[] = {
      {"/abs/x.tdf", "/abs/x.tdf"},    {"x.tdf", cwd + "/x.tdf"},      {"./x.tdf", cwd + "/x.tdf"},
      {"sub/../x", cwd + "/sub/../x"}, {"/tmp_mnt/home/x", "/home/x"}, {"", cwd + "/"},
  };
  for (const auto& c : cases) EXPECT_EQ(tevparser_CanonicalPathname(c.path), c.expected) << c.path;
}

TEST(Support, ProgramsAreFoundOnPathThenBesideTheRunningProgram) {
  const std::string directory = testing::TempDir() + "bin";
  std::system(("mkdir -p " + directory).c_str());
  const std::string tool = directory + "/some-tool";
  std::ofstream(tool) << "#!/bin/sh\n";
  ASSERT_EQ(chmod(tool.c_str(), 0755), 0);
  std::ofstream(directory + "/not-executable") << "x";

  setenv("PATH", ("/nonexistent::" + directory).c_str(), 1);
  char* found = tevparser_GetProgramName("some-tool");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(std::string(found), tool);
  EXPECT_EQ(tevparser_GetProgramName("not-executable"), nullptr);
  EXPECT_EQ(tevparser_GetProgramName("no-such-program-anywhere"), nullptr);
  EXPECT_EQ(std::string(tevparser_GetProgramName(tool.c_str())), tool);

  setenv("PATH", "/nonexistent", 1);
  char self[4096] = {};
  ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
  const std::string self_path = self;
  const std::string self_name = self_path.substr(self_path.rfind('/') + 1);
  char* beside = tevparser_GetProgramName(self_name.c_str());
  ASSERT_NE(beside, nullptr);
  EXPECT_EQ(std::string(beside), self_path);
}

TEST(Support, AllocationWrappersEndTheProcessOnMisuse) {
  EXPECT_EXIT(tevparser_Free(nullptr), testing::ExitedWithCode(1),
              "Free:  Null pointer passed for freeing!\n");
  EXPECT_EXIT(tevparser_Realloc(nullptr, 4), testing::ExitedWithCode(1),
              "Realloc:  Null pointer passed!\n");
  // The largest sizes must not wrap around the block's header to a small allocation.
  for (const size_t size : {~size_t{0} / 2, ~size_t{0}, ~size_t{0} - 8}) {
    EXPECT_EXIT(tevparser_Malloc(size), testing::ExitedWithCode(1),
                "Malloc:  Can't malloc [0-9]+ bytes.\n");
    EXPECT_EXIT(tevparser_Realloc(tev_strdup("abc"), size), testing::ExitedWithCode(1),
                "Realloc:  Can't malloc [0-9]+ bytes.\n");
  }
  char* grown = static_cast<char*>(tevparser_Realloc(tev_strdup("abc"), 100000));
  EXPECT_STREQ(grown, "abc");
  tevparser_Free(grown);
  EXPECT_STREQ(tevparser_GetTEVVersionString(), "2.0alpha8");
}

}  // namespace

// The allocation test asks for more memory than exists; the sanitizers' allocators must then
// return NULL as the system's does, not stop the program.
extern "C" const char* __asan_default_options() {
  return "allocator_may_return_null=1";
}
extern "C" const char* __tsan_default_options() {
  return "allocator_may_return_null=1";
}
