/*
 * Runs the stub generator as a child process and judges it by its exit status, its printed
 * messages and the files it leaves. The fixture gives a test its own scratch directory; the test
 * adds any input files there, builds a command line, and reads the results back through body,
 * which drops the varying banner. One interface is compared with golden files, others are searched
 * for fragments, and two tests hand the generated sources to real compilers. Macros such as
 * TEST_DATA and TEVCXXGEN must expand to string literals, because they are pasted next to other
 * literals.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// status is the exit code, or -1 when the command could not be started or did not exit normally.
// No test expects -1, so either case fails the status checks.
struct Outcome {
  int status;
  std::string output;  // standard output and standard error together
};

Outcome run(const std::string& command) {
  Outcome result{-1, ""};
  // The redirections belong to the last command of the string: in "cd X && gen" they apply to gen.
  // Input from /dev/null gives a child that tries to read an immediate end of file instead of
  // letting it wait for a terminal.
  FILE* pipe = popen((command + " </dev/null 2>&1").c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, n);
  // The pipe is read to its end first, so a child that writes more than the pipe holds is not left
  // blocked. pclose then waits for it and returns a wait status, not an exit code.
  const int raw = pclose(pipe);
  // On Linux an exit code of 1 arrives as raw 256 and is decoded to 1. A shell that was itself
  // ended by a signal has no exit code and gives -1.
  result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return result;
}

// A file that cannot be opened yields an empty string, the same as an empty file, so a caller that
// must tell them apart has to check for itself.
std::string read_file(const fs::path& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// The text after the banner, which names times, users and paths.
std::string body(const fs::path& path) {
  // The marker is six characters long: newline, space, star, slash and two newlines, hence the 6
  // added below. Text without the marker is returned whole.
  const std::string text = read_file(path);
  const size_t end = text.find("\n */\n\n");
  return end == std::string::npos ? text : text.substr(end + 6);
}

class Generator : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep tests that run at the same time in separate processes out
    // of each other's directories.
    dir = fs::temp_directory_path() /
          ("tevcxxgen-" + std::to_string(getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Process ids are reused, so a directory left by an interrupted run could have this name; its
    // old files would be taken for fresh output.
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  // remove_all deletes symbolic links without following them, so a link to a device placed in dir
  // is removed and the device stays.
  void TearDown() override { fs::remove_all(dir); }

  // Runs in the data directory, where the interfaces find what they import.
  Outcome generate(const std::string& arguments) {
    // The cd happens in the child shell and leaves the test's own working directory alone. The
    // arguments are split by that shell, so paths in them must not contain spaces.
    return run("cd " TEST_DATA " && " TEVCXXGEN " -batch " + arguments);
  }

  fs::path dir;
};

TEST_F(Generator, SmallInterfaceMatchesItsGoldenFiles) {
  const Outcome r = generate("-dir " + dir.string() + " " TEST_DATA "/shapes.tdf");
  ASSERT_EQ(r.status, 0) << r.output;
  for (const char* name : {"shapes.hh", "shapes.cpp", "shapes-server-stubs.cpp"}) {
    const std::string golden = read_file(fs::path(TEST_GOLDEN) / (std::string(name) + ".golden"));
    // A missing golden file reads as empty and would equal the body of a missing output file, so
    // emptiness is ruled out before the comparison.
    ASSERT_FALSE(golden.empty()) << name;
    EXPECT_EQ(body(dir / name), golden) << name << " differs from its golden file";
  }
  // Progress lines, in the order the files are written.
  const size_t header = r.output.find("header file interface shapes to ");
  const size_t code = r.output.find("code for interface shapes to ");
  const size_t stubs = r.output.find("code for server stubs of interface shapes to ");
  EXPECT_TRUE(header < code && code < stubs) << r.output;
  EXPECT_NE(r.output.find("\ntevcxxgen complete\n"), std::string::npos);
}

TEST_F(Generator, OptionsChooseFilesAndNames) {
  // With no options the three class files are written. Asking for -imakefile alone turns them off,
  // and -classes brings them back beside it.
  const struct {
    const char* options;
    std::vector<const char*> files;
  } cases[] = {
      {"", {"shapes.hh", "shapes.cpp", "shapes-server-stubs.cpp"}},
      {"-imakefile", {"Imakefile"}},
      {"-classes -imakefile", {"shapes.hh", "shapes.cpp", "shapes-server-stubs.cpp", "Imakefile"}},
      {"-hname h -cname c -sname s", {"h.hh", "c.cpp", "s.cpp"}},
      {"-serverskeleton -removefirst -imakefile", {"Imakefile"}},
      // The flag is taken but writes nothing, and it keeps the classes from being implied.
      {"-serverskeleton", {}},
  };
  for (const auto& c : cases) {
    const fs::path out = dir / "out";  // made by the generator
    // The cases share one path, so the files of the previous case must go before the directory is
    // listed.
    fs::remove_all(out);
    const Outcome r =
        generate(std::string(c.options) + " -dir " + out.string() + " " TEST_DATA "/shapes.tdf");
    ASSERT_EQ(r.status, 0) << c.options << "\n" << r.output;
    std::vector<std::string> found;
    // The case that expects no files may leave no directory at all, and directory_iterator would
    // throw on a missing path.
    if (fs::exists(out))
      for (const auto& entry : fs::directory_iterator(out))
        found.push_back(entry.path().filename().string());
    // Directory order is unspecified, so both lists are sorted before they are compared.
    std::sort(found.begin(), found.end());
    std::vector<std::string> expected(c.files.begin(), c.files.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found, expected) << c.options;
    if (fs::exists(out / "Imakefile")) {
      EXPECT_EQ(fs::file_size(out / "Imakefile"), 0u) << c.options;
    }
  }
}

TEST_F(Generator, FailuresEndWithStatusOneAndSayWhy) {
  // A regular file where a directory is wanted makes creation fail even for a privileged user,
  // which removing permissions would not ensure.
  std::ofstream(dir / "plain") << "not a directory";
  std::ofstream(dir / "two.tdf")
      << "INTERFACE one;\nTYPE a = INTEGER;\nINTERFACE two;\nTYPE b = INTEGER;\n";
  // A full disk: the header's path leads to a device that takes no bytes.
  fs::create_directories(dir / "full");
  // Opening /dev/full succeeds and writing to it fails, so this case reaches the error handling of
  // the write and not that of the open.
  fs::create_symlink("/dev/full", dir / "full" / "shapes.hh");
  // An unknown switch followed by a file is expected to be named in the message, while the same
  // switch alone is expected to bring up the usage text.
  const struct {
    std::string arguments;
    const char* message;
  } cases[] = {
      {"-bogus " TEST_DATA "/shapes.tdf", "Invalid switch \"-bogus\"."},
      {"-dir", "Invalid switch \"-dir\"."},
      {"-bogus", "tevcxxgen [-dir OUTPUTDIRECTORY] [-imakefile] [-serverskeleton] [-classes] "},
      {"-dir " + (dir / "plain").string() + " " TEST_DATA "/shapes.tdf",
       "Couldn't create output directory"},
      {"-renames " + (dir / "missing").string() + " " TEST_DATA "/shapes.tdf",
       "Couldn't read names file"},
      {"-dir " + dir.string() + " " + (dir / "missing.tdf").string(), "Couldn't find or parse"},
      {"-dir " + dir.string() + " -hname x " TEST_DATA "/shapes.tdf " TEST_DATA "/shapes.tdf",
       "Can't use -sname -hname or -cname with more than 1 tdf file."},
      // One file of two interfaces: the second would overwrite the first one's files.
      {"-dir " + dir.string() + " -cname x " + (dir / "two.tdf").string(),
       "Can't use -sname -hname or -cname with more than 1 interface."},
      {"-dir " + (dir / "full").string() + " " TEST_DATA "/shapes.tdf",
       "Couldn't write output file"},
  };
  for (const auto& c : cases) {
    const Outcome r = generate(c.arguments);
    EXPECT_EQ(r.status, 1) << c.arguments << "\n" << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << c.arguments << "\n" << r.output;
    // The completion line is expected after failures too, so it is no sign of success; the exit
    // status is what tells the two apart.
    EXPECT_NE(r.output.find("tevcxxgen complete"), std::string::npos) << c.arguments;
  }
}

TEST_F(Generator, RenamesAndHeaderMapsChangeNamesAndIncludes) {
  // One valid line of each sort is mixed with a comment, a blank line and the malformed line
  // "bad". The interface line comes last and has no newline, and the t and m lines still use the
  // old interface name.
  std::ofstream(dir / "renames")
      << "# comment\n\nt shapes.Point Spot\nm shapes.Shape.area surface\nbad\ni shapes Figures";
  // The header map is keyed by the new name: shapes becomes Figures through the renames, and
  // Figures then selects figures-header in the include line checked below.
  std::ofstream(dir / "map") << "Figures figures-header\n";
  const Outcome r = generate("-dir " + dir.string() + " -renames " + (dir / "renames").string() +
                             " -hdrmap " + (dir / "map").string() + " " TEST_DATA "/shapes.tdf");
  // The bad line is reported but does not fail the run, and the line after it still takes effect.
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(
      r.output.find("Synonyms file " + (dir / "renames").string() + " contains bad line <bad>."),
      std::string::npos)
      << r.output;
  // The last line has no newline and keeps its last character.
  const std::string header = body(dir / "Figures.hh");
  EXPECT_NE(header.find("typedef struct _Spot_record Spot;"), std::string::npos);
  EXPECT_NE(header.find("virtual tev_Real surface (FiguresStatus *_status);"), std::string::npos);
  EXPECT_NE(body(dir / "Figures.cpp").find("#include \"figures-header.hh\""), std::string::npos);
}

TEST_F(Generator, ReservedWordsAreRenamedEverywhere) {
  std::ofstream(dir / "words.tdf")
      << "INTERFACE words;\n"
         "TYPE R = RECORD register : INTEGER, auto : BOOLEAN END;\n"
         "TYPE O = OBJECT METHODS new (delete : INTEGER, this : R) : INTEGER END;\n";
  const Outcome r = generate("-dir " + dir.string() + " " + (dir / "words.tdf").string());
  ASSERT_EQ(r.status, 0) << r.output;
  // Each reserved word gets the prefix tev: register becomes tevregister as a field, new becomes
  // tevnew as a method, and delete and this change as arguments.
  const std::string header = body(dir / "words.hh");
  for (const char* text : {"\ttev_Integer tevregister;", "\ttev_Boolean tevauto;",
                           "virtual tev_Integer tevnew (wordsStatus *_status, tev_Integer "
                           "tevdelete, words_T_R * tevthis);"})
    EXPECT_NE(header.find(text), std::string::npos) << text;
  EXPECT_NE(r.output.find("argument \"register\" will be called \"tevregister\""),
            std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("TEV method \"O:new\" will be called \"tevnew\""), std::string::npos)
      << r.output;
}

TEST_F(Generator, NamesThatWouldMeetInTheCodeAreRefusedNamingBoth) {
  // In the first case the hyphens become underscores, so enumeration a with b-c and enumeration
  // a-b with c both give c_T_a_b_c. The other cases collide because a reserved word gains the tev
  // prefix and meets a name already written that way.
  const struct {
    const char* body;
    const char* message;
  } cases[] = {
      {"TYPE a = ENUMERATION b-c END;\nTYPE a-b = ENUMERATION c END;\n",
       "element b-c of enumeration a and element c of enumeration a-b are both called c_T_a_b_c"},
      // Reserved words are renamed into names that the interface may use as well.
      {"TYPE u = BOOLEAN UNION int : INTEGER = TRUE END, tevint : BYTE = FALSE END END;\n",
       "arm int of union u and arm tevint of union u are both called tevint"},
      {"TYPE r = RECORD register : INTEGER, tevregister : BYTE END;\n",
       "field register of record r and field tevregister of record r are both called tevregister"},
      {"TYPE o = OBJECT METHODS new (), tevnew () END;\n",
       "method new of object type o and method tevnew of object type o are both called tevnew"},
      {"TYPE o = OBJECT METHODS m (this : INTEGER, tevthis : INTEGER) END;\n",
       "argument this of method m and argument tevthis of method m are both called tevthis"},
  };
  for (const auto& c : cases) {
    // The stream is a temporary, closed at the end of the statement, so the generator reads a
    // complete file. Opening it again truncates the text of the previous case.
    std::ofstream(dir / "c.tdf") << "INTERFACE c;\n" << c.body;
    const Outcome r = generate("-dir " + dir.string() + " " + (dir / "c.tdf").string());
    EXPECT_EQ(r.status, 1) << c.body << r.output;
    EXPECT_NE(r.output.find(std::string(c.message) + " in the C++ code; rename one of them."),
              std::string::npos)
        << c.body << r.output;
    // The refusal must come before any output. The directory is shared by the cases, so a header
    // written in one would show up in the later ones as well.
    EXPECT_FALSE(fs::exists(dir / "c.hh")) << c.body;
  }
}

// Compiles the generated files of kinds and shapes in dir, and header_only.cpp, with each compiler
// and standard: no diagnostics beyond unused labels and variables, the header clean under -Wextra.
// False when no compiler was found.
bool compiles_everywhere(const fs::path& dir, const std::string& includes) {
  int compilers = 0;
  for (const char* compiler : {TEST_GXX, TEST_CLANGXX}) {
    // A compiler macro that expands to an empty string means there is none to run.
    if (*compiler == '\0') continue;
    ++compilers;
    for (const char* standard : {"c++17", "c++20"}) {
      // -fsyntax-only checks the code without writing object files, and -Werror turns a warning
      // into a failing status. With both compilers present this makes 2 x 2 x 5 = 20 runs: four
      // sources and one header check per standard.
      const std::string base = std::string(compiler) + " -std=" + standard +
                               " -fsyntax-only -Werror -Wall " + includes + " -I" + dir.string() +
                               " ";
      for (const char* file :
           {"kinds.cpp", "kinds-server-stubs.cpp", "shapes.cpp", "shapes-server-stubs.cpp"}) {
        const Outcome c =
            run(base + "-Wno-unused-label -Wno-unused-variable " + (dir / file).string());
        EXPECT_EQ(c.status, 0) << compiler << " " << standard << " " << file << "\n" << c.output;
      }
      const Outcome h = run(base + "-Wextra " + (dir / "header_only.cpp").string());
      EXPECT_EQ(h.status, 0) << compiler << " " << standard << " header\n" << h.output;
    }
  }
  // Without a compiler the loops check nothing, so the caller is told and can skip the test
  // instead of passing it.
  return compilers > 0;
}

// Every interface that the generator accepts compiles with each compiler and standard, without
// diagnostics beyond unused labels and variables; the header alone is clean under -Wextra.
TEST_F(Generator, EveryKindCompilesWithEachCompilerAndStandard) {
  const Outcome r = generate("-dir " + dir.string() + " kinds.tdf base.tdf shapes.tdf");
  ASSERT_EQ(r.status, 0) << r.output;
  std::ofstream(dir / "header_only.cpp") << "#include \"kinds.hh\"\n#include \"shapes.hh\"\n";
  // Diamond inheritance: the shared ancestor is offered once.
  const std::string code = body(dir / "kinds.cpp");
  const size_t cast = code.find("void * kinds_T_Everything::TEVCastDown");
  // The slice runs from the head of the function to its final else. If the function is absent,
  // substr throws std::out_of_range and the test fails.
  const std::string cast_body = code.substr(cast, code.find("else return (NULL);", cast) - cast);
  EXPECT_NE(cast_body.find("kinds_T_Base::TEVClassRecord"), std::string::npos);
  // The first and last occurrence being at the same place means that there is exactly one.
  EXPECT_EQ(cast_body.find("kinds_T_Base::TEVClassRecord"),
            cast_body.rfind("kinds_T_Base::TEVClassRecord"));
  // Imported interfaces are initialised first, so that their exceptions exist when named.
  EXPECT_LT(code.find("  base__Initialize();\n"), code.find("exns[0] = base_E_Refused;"));
  if (!compiles_everywhere(dir, TEST_RUNTIME_INCLUDES)) GTEST_SKIP() << "no C++ compiler found";
}

// The interfaces of the every-type suite, against the runtime's own header.
TEST_F(Generator, TheEveryTypeInterfacesCompileAgainstTheRuntimeWithEachCompilerAndStandard) {
  // These interfaces live in a directory of their own, so the command is built here and not by
  // generate, which changes to TEST_DATA.
  const Outcome r = run("cd " TEST_EVERYTYPE " && " TEVCXXGEN " -batch -dir " + dir.string() +
                        " kinds.tdf shapes.tdf");
  ASSERT_EQ(r.status, 0) << r.output;
  std::ofstream(dir / "header_only.cpp") << "#include \"kinds.hh\"\n#include \"shapes.hh\"\n";
  if (!compiles_everywhere(dir, TEST_RUNTIME_INCLUDES)) GTEST_SKIP() << "no C++ compiler found";
}

}  // namespace
