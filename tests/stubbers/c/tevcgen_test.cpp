// tevcgen as its users run it: command lines, the files it writes, and how its failures end.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Reads in binary, so comparisons see the exact bytes. A file that cannot be opened gives an empty
// string rather than an error, so a missing output shows up as a failed comparison or search.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The temporary stream is closed at the end of the statement, so the whole text is on disk before
// a command is run. An existing file is replaced.
void write_file(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// A generated file without its banner, which names times, users and paths.
std::string body_of(const std::string& generated) {
  const size_t end = generated.find(" */\n\n");
  return end == std::string::npos ? generated : generated.substr(end + 5);
}

// The result of one command: status is the exit status of tevcgen itself, or -1 if the shell line
// as a whole failed.
struct Outcome {
  int status;
  std::string out;
  std::string err;
};

// Gives each test a directory of its own holding calc.tdf. The command lines run inside it, so
// their relative names, and the names in the expected messages, refer to files there.
class Tevcgen : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The test name makes the directory recognisable, and the random number keeps simultaneous
    // runs of the same test apart.
    dir_ = fs::temp_directory_path() /
           (std::string("tevcgen-") + info->name() + "-" + std::to_string(std::random_device{}()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fs::copy_file(fs::path(GOLDEN_DIR) / "calc.tdf", dir_ / "calc.tdf");
  }
  // Runs after a failed ASSERT in the test body too, so the directory does not outlive the test.
  void TearDown() override { fs::remove_all(dir_); }

  // Runs tevcgen in the test's directory; typed is what it reads at a prompt for arguments.
  Outcome run(const std::string& arguments, const std::string& typed = "") {
    // Written even when nothing is typed: standard input is then an empty file, and a prompt meets
    // its end instead of waiting on a terminal.
    write_file(dir_ / "in.txt", typed);
    // The cd has to come first, because the shell opens the redirected files only when it reaches
    // tevcgen, and so in the new directory. The arguments are left unquoted so that the shell
    // splits them into words.
    const std::string command = "cd '" + dir_.string() + "' && '" TEVCGEN "' " + arguments +
                                " > out.txt 2> err.txt < in.txt; echo $? > status.txt";
    // The shell reports the status of the last command, the echo, so a failing tevcgen does not
    // end up here; its status is in status.txt.
    if (std::system(command.c_str()) != 0) return {-1, "", ""};
    return {std::stoi(read_file(dir_ / "status.txt")), read_file(dir_ / "out.txt"),
            read_file(dir_ / "err.txt")};
  }

  fs::path dir_;
};

TEST_F(Tevcgen, SmallInterfaceMatchesItsGoldenFiles) {
  const Outcome r = run("-dir out calc.tdf");
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* name : {"calc.h", "calc-common.c", "calc-surrogate.c", "calc-true.c"}) {
    const std::string generated = read_file(dir_ / "out" / name);
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test. Just the opening of the banner is fixed; body_of drops the rest before the comparison
    // with the golden file, which is stored without one.
    ASSERT_EQ(generated.rfind("/*\n * This file was automatically generated", 0), 0u) << name;
    EXPECT_EQ(body_of(generated), read_file(fs::path(GOLDEN_DIR) / name)) << name;
  }
}

TEST_F(Tevcgen, SelectionOptionsWriteTheirFilesInOrder) {
  const struct {
    const char* options;
    std::vector<std::string> files;
  } cases[] = {
      {"-headers", {"calc.h"}},
      {"-true -common", {"calc-common.c", "calc-true.c"}},
      {"", {"calc.h", "calc-common.c", "calc-surrogate.c", "calc-true.c"}},
      // The batch word comes first; what follows it in the same argument is an option.
      {"-batch -headers", {"calc.h"}},
      {"-batch-true", {"calc-true.c"}},
  };
  for (const auto& c : cases) {
    // The cases share one directory, and files left by an earlier case would be counted below.
    fs::remove_all(dir_ / "out");
    const Outcome r = run(std::string(c.options) + " -dir out calc.tdf");
    ASSERT_EQ(r.status, 0) << c.options << r.err;
    std::vector<std::string> progress;
    for (const std::string& file : c.files) {
      EXPECT_TRUE(fs::exists(dir_ / "out" / file)) << c.options << " " << file;
      // A file without a progress line leaves an empty string in its place, so the comparison
      // after the loop shows which one is missing.
      progress.push_back(r.out.find("to out/" + file + "...\n") == std::string::npos ? std::string()
                                                                                     : file);
    }
    EXPECT_EQ(progress, c.files) << r.out;
    // Counting the files catches those that were written without being selected: -headers must
    // leave exactly one.
    size_t written = 0;
    for (const auto& entry : fs::directory_iterator(dir_ / "out"))
      written += entry.is_regular_file();
    EXPECT_EQ(written, c.files.size()) << c.options;
    EXPECT_NE(r.out.find("\ntevcgen complete\n"), std::string::npos);
  }
}

TEST_F(Tevcgen, OptionsWithoutFilesEndNormallyAndWriteNothing) {
  const Outcome r = run("-headers -dir out");
  EXPECT_EQ(r.status, 0) << r.err;
  // With no tdf file named, not even the output directory is made.
  EXPECT_FALSE(fs::exists(dir_ / "out"));
  EXPECT_NE(r.out.find("\ntevcgen complete\n"), std::string::npos);
}

TEST_F(Tevcgen, FailuresEndWithStatusOneAfterTheirMessage) {
  // Two interfaces in one file must be refused like two files when a single output name is given.
  write_file(dir_ / "two.tdf",
             "INTERFACE one;\nTYPE t = INTEGER;\nINTERFACE two;\nTYPE u = BYTE;\n");
  write_file(dir_ / "other.tdf", "INTERFACE other;\nTYPE t = INTEGER;\n");
  // An ordinary file bearing the name that -dir asks for, so the directory cannot be created.
  write_file(dir_ / "plain", "not a directory");
  // Elements are named after the interface and not after their enumeration, so red of a and red of
  // b both become clash_red.
  write_file(dir_ / "clash.tdf",
             "INTERFACE clash;\nTYPE a = ENUMERATION red, green END;\n"
             "TYPE b = ENUMERATION blue, red END;\n");
  write_file(dir_ / "arms.tdf", "INTERFACE arms;\nTYPE u = UNION INTEGER, INTEGER END;\n");
  write_file(dir_ / "broken.tdf", "INTERFACE broken;\nTYPE t = ;\nTYPE u = BYTE;\n");
  const struct {
    const char* arguments;
    const char* message;
  } cases[] = {
      {"-hname x calc.tdf other.tdf",
       "Fatal: Can't use -tname -sname -hname or -cname with more than 1 tdf file.\n"},
      {"-cname x two.tdf",
       "Fatal: Can't use -tname -sname -hname or -cname with more than 1 tdf file.\n"},
      {"-dir plain calc.tdf", "Fatal: Couldn't create output directory \"plain\".\n"},
      {"-bogus calc.tdf", "Fatal: " TEVCGEN ": Invalid switch \"-bogus\".\n"},
      {"-dir", "Fatal: " TEVCGEN ": Invalid switch \"-dir\".\n"},
      {"-renames missing calc.tdf", "Fatal: Couldn't read names file missing.\n"},
      {"nowhere.tdf", "Fatal: Couldn't find or parse nowhere.tdf.\n"},
      {"clash.tdf",
       "Fatal: element red of enumeration a and element red of enumeration b are both called "
       "clash_red in the C code; rename one of them.\n"},
      {"arms.tdf",
       "Fatal: arm integer of union u and arm integer of union u are both called integer in the C "
       "code; rename one of them.\n"},
      {"broken.tdf", "broken.tdf:2:  Bad statement.\n"},
  };
  // Nothing is removed between the cases, so the files they leave can be checked after the loop.
  for (const auto& c : cases) {
    const Outcome r = run(c.arguments);
    EXPECT_EQ(r.status, 1) << c.arguments;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.arguments << "\n" << r.err;
  }
  // The commands behind these two files give no -dir, so their output lies beside the inputs.
  EXPECT_TRUE(fs::exists(dir_ / "x.h"));       // the first file was generated before the refusal
  EXPECT_TRUE(fs::exists(dir_ / "broken.h"));  // recovered errors still give the files
  // Without arguments the console window asks for them; an empty line leaves too few.
  const Outcome bare = run("", "\n");
  EXPECT_EQ(bare.status, 1);
  EXPECT_NE(bare.err.find("Usage: c-stubber [-I TDFDIRECTORY]"), std::string::npos) << bare.err;
}

TEST_F(Tevcgen, AFileThatCannotBeWrittenIsAFatalError) {
  fs::create_directories(dir_ / "full");
  // On Linux /dev/full can be opened, but writing to it fails for lack of space. The failure
  // therefore comes from writing the file, not from opening it.
  fs::create_symlink("/dev/full", dir_ / "full" / "calc.h");
  const Outcome r = run("-dir full -headers calc.tdf");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Fatal: Couldn't write output file full/calc.h.\n"), std::string::npos)
      << r.err;
}

TEST_F(Tevcgen, RenamesAndHeaderMapsChangeNamesExactly) {
  // The last line has no newline and must keep its last character.
  write_file(dir_ / "names",
             "# comment\n\ntype calc.Op Operation\nbogus\nm calc.Calculator.apply Outcome");
  // Maps the interface calc to the header name calc_stubs. This changes the #include line in the
  // common file, while the header itself is still written as calc.h.
  write_file(dir_ / "map", "calc calc_stubs\n");
  const Outcome r = run("-dir out -renames names -hdrmap map calc.tdf");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(
      r.err.find("Error: Warning: Synonyms file names contains bad line <bogus>. Ignoring it.\n"),
      std::string::npos)
      << r.err;
  const std::string header = read_file(dir_ / "out" / "calc.h");
  EXPECT_NE(header.find("} Operation;\n"), std::string::npos);
  EXPECT_NE(read_file(dir_ / "out" / "calc-common.c").find("#include \"calc_stubs.h\"\n"),
            std::string::npos);

  write_file(dir_ / "badmap", "calc\n");
  // A second output directory keeps the files of the first run from satisfying the checks on this
  // one.
  const Outcome bad = run("-dir out2 -hdrmap badmap calc.tdf");
  EXPECT_EQ(bad.status, 0);
  const std::string message = "Couldn't make translations from file badmap - ignoring file";
  const size_t first = bad.err.find(message);
  ASSERT_NE(first, std::string::npos) << bad.err;
  // Searching again from just past the first match proves that the message is given once only.
  EXPECT_EQ(bad.err.find(message, first + 1), std::string::npos);
  // With the map ignored, the include falls back to the interface's own name.
  EXPECT_NE(read_file(dir_ / "out2" / "calc-common.c").find("#include \"calc.h\"\n"),
            std::string::npos);
}

TEST_F(Tevcgen, ReservedWordArgumentsAreRenamedWithAWarning) {
  write_file(dir_ / "words.tdf",
             "INTERFACE words;\nTYPE r = RECORD int : INTEGER END;\n"
             "TYPE o = OBJECT METHODS m (IN char : r) END;\n");
  const Outcome r = run("-dir out words.tdf");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(
      r.err.find("Error: Warning: argument \"char\" will be called \"_char\" in the C stubs, as "
                 "the token \"char\" conflicts with a C reserved word.\n"),
      std::string::npos)
      << r.err;
  const std::string header = read_file(dir_ / "out" / "words.h");
  EXPECT_NE(header.find("\tCORBA_long _int;\n"), std::string::npos);
  // The marshalling code must use the same renamed field as the header, or the generated C would
  // not compile.
  EXPECT_NE(read_file(dir_ / "out" / "words-common.c").find("&_val->_int"), std::string::npos);
}

// The C type of each role and the signature letters follow the kind of the value, as the tables
// of the C mapping give them.
TEST_F(Tevcgen, ParameterTypesAndSignaturesFollowKindAndRole) {
  // R and V are both records, but V holds a sequence: its result is roles_V* and its OUT
  // roles_V**, where R has roles_R and roles_R*. The arrays A and AV make the same contrast.
  write_file(dir_ / "roles.tdf", R"(INTERFACE roles;
TYPE R = RECORD a : INTEGER END;
TYPE Ints = SEQUENCE OF INTEGER;
TYPE V = RECORD s : Ints END;
TYPE S = SEQUENCE OF SHORT CHARACTER;
TYPE A = ARRAY OF 3 INTEGER;
TYPE AV = ARRAY OF 2 Ints;
TYPE O = OPTIONAL INTEGER;
TYPE E = ENUMERATION x, y END;
TYPE T = OBJECT METHODS
  r (IN a : R, OUT b : R, INOUT c : R) : R,
  v (IN a : V, OUT b : V, INOUT c : V) : V,
  q (IN a : Ints, OUT b : Ints, INOUT c : Ints) : Ints,
  s (IN a : S, OUT b : S, INOUT c : S) : S,
  ar (IN a : A, OUT b : A, INOUT c : A) : A,
  av (IN a : AV, OUT b : AV, INOUT c : AV) : AV,
  o (IN a : O, OUT b : O, INOUT c : O) : O,
  e (IN a : E, OUT b : E, INOUT c : E) : E
END;
)");
  const Outcome r = run("-dir out roles.tdf");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string header = read_file(dir_ / "out" / "roles.h");
  const std::string surrogate = read_file(dir_ / "out" / "roles-surrogate.c");
  // The signatures of r and v differ only after the colon, zz against yy, as do their result and
  // OUT types. For ar it is yz: its result is a slice pointer, while its OUT is the plain array.
  const struct {
    const char* method;
    const char* result;     // Return
    const char* arguments;  // In, Out, InOut
    const char* signature;
  } cases[] = {
      {"r", "roles_R", "roles_R*, roles_R*, roles_R*", "zZ:zzZ"},
      {"v", "roles_V*", "roles_V*, roles_V**, roles_V*", "zZ:yyZ"},
      {"q", "roles_Ints*", "roles_Ints*, roles_Ints**, roles_Ints*", "zZ:yyZ"},
      {"s", "roles_S", "roles_S, roles_S*, roles_S*", "qQ:qqQ"},
      {"ar", "roles_A_slice *", "roles_A, roles_A, roles_A", "zZ:yzZ"},
      {"av", "roles_AV_slice *", "roles_AV, roles_AV_slice **, roles_AV", "zZ:yyZ"},
      {"o", "roles_O", "roles_O, roles_O*, roles_O*", "zZ:zzZ"},
      {"e", "roles_E", "roles_E, roles_E*, roles_E*", "oO:ooO"},
  };
  for (const auto& c : cases) {
    // Layout counts too. For e the text sought is "extern roles_E", a newline, two spaces, then
    // "roles_T_e (roles_T, roles_E, roles_E*, roles_E*, TEV_C_ENVIRONMENT *);".
    const std::string prototype = std::string("extern ") + c.result + "\n  roles_T_" + c.method +
                                  " (roles_T, " + c.arguments + ", TEV_C_ENVIRONMENT *);\n";
    EXPECT_NE(header.find(prototype), std::string::npos) << prototype;
    EXPECT_NE(surrogate.find(std::string("_status, \"") + c.signature + "\""), std::string::npos)
        << c.method;
  }
}

}  // namespace
