// tevcgen: writes the C header, common, surrogate and true files of TDF interfaces.
#include <cstdio>
#include <string>

#include "collisions.h"
#include "files.h"
#include "header_map.h"
#include "items.h"
#include "names.h"
#include "options.h"
#include "renames.h"
#include "report.h"
#include "ttyview.h"

namespace cgen {
namespace {

// Turns a command line into C stub files: run reads the options into one Settings, loads the
// renames and the header map, then parses each TDF file and passes its interfaces to
// generate_interface. That function walks the generated_files table, and generate_file writes one
// output for each row the settings select. The text of an output is collected in memory and goes
// to disk in one step after its body function has finished. Problems that stop the work go through
// fatal_report, while main sets up the window and turns the result of run into the exit status.
constexpr const char* usage_format =
    "Usage: %s [-I TDFDIRECTORY] [-dir OUTPUTDIRECTORY] [-true] [-surrogate] [-headers] [-common] "
    "[-renames NAMESFILE] [-tname TRUEFILENAME] [-sname SURROGATEFILENAME] [-hname "
    "HEADERFILENAME] [-removefirst] [-cname COMMONFILENAME] [-hdrmap "
    "INTERFACEHEADERTRANSLATIONFILE ] TDFFILE [TDFFILE ...]\n";

// The const char* fields keep the pointers the option reader hands over and own nothing, so the
// argument text must outlive the run.
struct Settings {
  std::string directory = ".";
  ItemList* interface_directories = tevparser_new_list();
  bool header = false, common = false, surrogate = false, true_stubs = false;
  const char* renames = nullptr;
  const char* header_map = nullptr;
  const char* tname = nullptr;
  const char* sname = nullptr;
  const char* hname = nullptr;
  const char* cname = nullptr;
  bool remove_first = false;
  // This name shows only in the usage text of a call without arguments; otherwise run replaces it
  // before any option is read.
  std::string program = "c-stubber";
  int interfaces_generated = 0;

  // One override is enough to limit the run to a single interface, since a fixed name could not
  // serve two.
  bool overridden() const { return tname || sname || hname || cname; }
};

// One kind of output. The member pointers let a table row name its flag and its override in
// whatever Settings it is applied to, so a new kind needs a row and no new branch.
struct GeneratedFile {
  bool Settings::*selected;
  const char* Settings::*override_name;
  const char* default_template;  // with the directory and I
  const char* open_failure;
  const char* progress;
  void (*body)(Context&);
};

// Rows are handled in this order, so the header comes first. With directory out and interface Foo,
// the second row gives out/Foo-common.c.
constexpr GeneratedFile generated_files[] = {
    {&Settings::header, &Settings::hname, "%s/%s.h", "Couldn't open output file %s.\n",
     "header file for interface %s to %s...\n", write_header},
    {&Settings::common, &Settings::cname, "%s/%s-common.c",
     "Couldn't open client stubs output file %s.\n", "common code for interface %s to %s...\n",
     write_common},
    {&Settings::surrogate, &Settings::sname, "%s/%s-surrogate.c",
     "Couldn't open surrogate stubs output file %s.\n",
     "code for surrogate stubs of interface %s to %s...\n", write_surrogate},
    {&Settings::true_stubs, &Settings::tname, "%s/%s-true.c",
     "Couldn't open true stubs output file %s.\n", "code for true stubs of interface %s to %s...\n",
     write_true},
};

// The banner of the parser library, which writes it to a stream.
std::string banner(Interface* interface, const std::string& program) {
  std::FILE* scratch = std::tmpfile();
  if (scratch == nullptr) fatal_report("Couldn't make a scratch file for the banner.\n");
  // The prefixes fit the block comment that generate_file opens before the banner and closes after
  // it.
  const char* prefixes[2] = {" *", " *"};
  tevparser_GenerateBoilerplate(scratch, interface, program.c_str(), prefixes);
  std::string text;
  // A stream opened for update must be repositioned between writing and reading.
  std::rewind(scratch);
  char chunk[1024];
  // The chunk is appended by its count, as fread adds no terminator; a count of 0 ends the loop.
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, scratch)) > 0;) text.append(chunk, n);
  std::fclose(scratch);
  return text;
}

void generate_file(const Settings& settings, const GeneratedFile& file, Interface* interface) {
  const char* i = c_interface_name(interface);
  const char* override_name = settings.*file.override_name;
  // An override replaces only the base name: -hname foo with directory out gives out/foo.h, and
  // the other three kinds get .c.
  const std::string final_path =
      override_name != nullptr
          ? settings.directory + "/" + override_name + (file.body == write_header ? ".h" : ".c")
          : stubs::fill(file.default_template, {settings.directory, i});
  // Opening for writing shows at once whether the path can be used, before any text is generated.
  // It also empties an existing file, so the old content is gone from here on.
  std::FILE* probe = std::fopen(final_path.c_str(), "w");
  if (probe == nullptr) fatal_report("%s", stubs::fill(file.open_failure, {final_path}).c_str());
  std::fclose(probe);
  ttyview_message(stdout, "%s", stubs::fill(file.progress, {i, final_path}).c_str());
  stubs::Output out;
  // The current file points at the local out, so it is reset below before out goes out of scope.
  set_current_file(&out, final_path);
  out.put("/*\n");
  out.text(banner(interface, settings.program));
  out.put(" */\n\n");
  Context context{interface, out};
  file.body(context);
  set_current_file(nullptr, "");
  if (!out.write_to(final_path))
    fatal_report("Couldn't write output file %s.\n", final_path.c_str());
}

void generate_interface(Settings& settings, Interface* interface) {
  // One TDF file can hold several interfaces, which the check in run can't see. The count is
  // tested before it is raised, so the first interface passes and the second ends the run, with
  // the first one's files already written.
  if (settings.overridden() && settings.interfaces_generated > 0)
    fatal_report("Can't use -tname -sname -hname or -cname with more than 1 tdf file.\n");
  ++settings.interfaces_generated;
  if (stubs::ensure_output_directory(settings.directory.c_str()) != stubs::DirectoryResult::ok)
    fatal_report("Couldn't create output directory \"%s\".\n", settings.directory.c_str());
  // This comes before the loop so that the names are checked before any file of the interface is
  // opened.
  refuse_colliding_names(interface);
  for (const GeneratedFile& file : generated_files)
    if (settings.*file.selected) generate_file(settings, file, interface);
}

void usage_and_end(const Settings& settings) {
  ttyview_message(stderr, usage_format, settings.program.c_str());
  finish_run();
  std::exit(1);
}

// Returns the exit status of a run that did not end through a fatal report.
int run(int argc, char** argv) {
  Settings settings;
  if (argc < 2) usage_and_end(settings);
  char* found = tevparser_GetProgramName(argv[0]);
  settings.program = found != nullptr ? found : "tevcgen";
  // Both helpers return a setter that refers to a field of settings, which is declared before
  // specs and so outlives it.
  auto set = [](const char*& field) { return [&field](const char* value) { field = value; }; };
  auto flag = [](bool& field) { return [&field](const char*) { field = true; }; };
  // The boolean says whether the option takes a value; flag ignores the value it is called with.
  const stubs::OptionSpec specs[] = {
      {"-I", true,
       [&](const char* value) { list_insert(settings.interface_directories, tev_strdup(value)); }},
      {"-dir", true, [&](const char* value) { settings.directory = value; }},
      {"-true", false, flag(settings.true_stubs)},
      {"-surrogate", false, flag(settings.surrogate)},
      {"-headers", false, flag(settings.header)},
      {"-common", false, flag(settings.common)},
      {"-renames", true, set(settings.renames)},
      {"-tname", true, set(settings.tname)},
      {"-sname", true, set(settings.sname)},
      {"-hname", true, set(settings.hname)},
      {"-cname", true, set(settings.cname)},
      {"-removefirst", false, flag(settings.remove_first)},
      {"-hdrmap", true, set(settings.header_map)},
  };
  const stubs::OptionsRead read =
      stubs::read_options(argc, argv, specs, static_cast<int>(std::size(specs)));
  if (read.bad_option != nullptr) {
    ttyview_message(stderr, usage_format, settings.program.c_str());
    fatal_report("%s: Invalid switch \"%s\".\n", settings.program.c_str(), read.bad_option);
  }
  // Choosing no kind means all four. An override name selects nothing by itself: -hname foo alone
  // still writes all four files, and only the header is named foo.
  if (!settings.header && !settings.common && !settings.surrogate && !settings.true_stubs)
    settings.header = settings.common = settings.surrogate = settings.true_stubs = true;
  // A bad line only causes a message and is skipped; a file that can't be read ends the run.
  if (settings.renames != nullptr &&
      !stubs::read_renames(settings.renames,
                           "Warning: Synonyms file %s contains bad line <%s>. Ignoring it.\n",
                           [](const std::string& message) { error_report("%s", message.c_str()); }))
    fatal_report("Couldn't read names file %s.\n", settings.renames);
  stubs::set_header_map_file(settings.header_map);
  tevparser_RegisterInterfaceDirectories(settings.interface_directories);
  for (int index = read.first_file; index < argc; ++index) {
    // This stops at the second file name before it is parsed, though the outputs of the first
    // already exist.
    if (settings.overridden() && index > read.first_file)
      fatal_report("Can't use -tname -sname -hname or -cname with more than 1 tdf file.\n");
    ItemList* interfaces = ParseFile(argv[index]);
    if (interfaces == nullptr) fatal_report("Couldn't find or parse %s.\n", argv[index]);
    for (Interface* interface : stubs::Items<Interface>(interfaces))
      generate_interface(settings, interface);
  }
  // Errors the parser recovered from still make the run a failure.
  return tevparser_ErrorsReported() != 0 ? 1 : 0;
}

}  // namespace
}  // namespace cgen

int main(int host_argc, char** host_argv) {
  // A command line that begins with -batch closes the window after a successful run.
  const bool batch = stubs::take_batch_word(host_argc, host_argv);
  static char text[TTYVIEW_LINE_MAX];
  char* argv[64] = {};
  int argc = 0;
  // Any result but 1 ends the program before a Settings exists or an option is read.
  if (ttyview_setmain_argv(host_argc, host_argv, &argc, argv, 64, "C Stubber", "tevcgen.exe",
                           text) != 1)
    return -1;
  const int status = cgen::run(argc, argv);
  ttyview_message(stdout, "\ntevcgen complete\n");
  // A batch run with a nonzero status takes the other branch, just like a run without the word.
  if (batch && status == 0) {
    ttyview_close();
  } else {
    ttyview_end();
  }
  return status;
}
