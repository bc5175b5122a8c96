// tevcxxgen: writes the C++ header, code and server-stubs files of each interface of the TDF
// files named on its command line.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "collisions.h"
#include "names.h"
#include "options.h"
#include "output.h"
#include "tevparser.h"
#include "ttyview.h"
#include "ttyview_stdio.h"
#include "writers.h"

namespace cxxgen {

[[noreturn]] void finish(int status);

namespace {

struct Settings {
  std::string directory = ".";
  bool classes = false;
  bool imakefile = false;
  bool serverskeleton = false;
  bool removefirst = false;
  const char* hname = nullptr;
  const char* sname = nullptr;
  const char* cname = nullptr;
  std::string program = "tevcxxgen";
  bool batch = false;
} settings;

void usage() {
  fprintf(
      stderr,
      "Usage:  %s [-dir OUTPUTDIRECTORY] [-imakefile] [-serverskeleton] [-classes] [-renames "
      "NAMESFILE] "
      "[-hname HEADERFILENAME] [-sname STUBSFILENAME] [-removefirst] [-cname CLIENTCOMMONFILENAME] "
      "[-hdrmap INTERFACEHEADERTRANSLATIONFILE ] TDFFILE [TDFFILE ...]\n",
      settings.program.c_str());
}

using Body = void (*)(Interface*, Output&);

// The progress line names the file as "<what> interface <I> to <path>"; a failure to open it as
// "Couldn't open <file> <path>".
void write_generated(Interface* interface, const std::string& path, const char* file_kind,
                     const char* what, Body body) {
  Output text;
  body(interface, text);
  std::FILE* file = std::fopen(path.c_str(), "w");
  if (file == nullptr) {
    fprintf(stderr, "Couldn't open %s %s.\n", file_kind, path.c_str());
    finish(1);
  }
  printf("%s interface %s to %s...\n", what, cplusplus_interface_name(interface), path.c_str());
  const char* prefixes[2] = {"/*", " *"};
  tevparser_GenerateBoilerplate(file, interface, settings.program.c_str(), prefixes);
  std::fputs(" */\n\n", file);
  const bool written =
      std::fwrite(text.text().data(), 1, text.text().size(), file) == text.text().size();
  const bool flushed = std::fflush(file) == 0;
  if (std::fclose(file) != 0 || !written || !flushed) {
    fprintf(stderr, "Couldn't write output file %s.\n", path.c_str());
    finish(1);
  }
}

void generate(Interface* interface) {
  const std::string& dir = settings.directory;
  if (stubs::ensure_output_directory(dir.c_str()) != stubs::DirectoryResult::ok) {
    fprintf(stderr, "Couldn't create output directory %s.\n", dir.c_str());
    finish(1);
  }
  refuse_colliding_names(interface);
  const std::string i = cplusplus_interface_name(interface);
  if (settings.classes) {
    write_generated(interface, dir + "/" + (settings.hname ? settings.hname : i) + ".hh",
                    "output file", "header file", write_cplusplus_header);
    write_generated(interface, dir + "/" + (settings.cname ? settings.cname : i) + ".cpp",
                    "client stubs output file", "code for", write_cplusplus_common);
    write_generated(
        interface, dir + "/" + (settings.sname ? settings.sname : i + "-server-stubs") + ".cpp",
        "server stubs output file", "code for server stubs of", write_cplusplus_server_stubs);
  }
  if (settings.imakefile) {
    const std::string path = dir + "/Imakefile";
    if (!write_file(path, "")) {
      fprintf(stderr, "Couldn't open output file %s.\n", path.c_str());
      finish(1);
    }
    printf("TEV-style Imakefile to %s...\n", path.c_str());
  }
}

bool takes_value(const char* option) {
  for (const char* o : {"-dir", "-renames", "-hname", "-sname", "-cname", "-hdrmap"})
    if (std::strcmp(option, o) == 0) return true;
  return false;
}

[[noreturn]] void invalid_switch(const char* option) {
  fprintf(stderr, "%s:  Invalid switch \"%s\".\n", settings.program.c_str(), option);
  usage();
  finish(1);
}

[[noreturn]] void run(int argc, char** argv) {
  if (char* found = tevparser_GetProgramName(argv[0])) settings.program = found;
  if (argc < 2) {
    usage();
    finish(1);
  }
  const char* renames = nullptr;
  int arg = 1;
  for (; arg < argc && argv[arg][0] == '-'; ++arg) {
    const char* option = argv[arg];
    const char* value = nullptr;
    if (takes_value(option)) {
      if (arg + 1 >= argc) invalid_switch(option);
      value = argv[++arg];
    }
    if (std::strcmp(option, "-dir") == 0)
      settings.directory = value;
    else if (std::strcmp(option, "-imakefile") == 0)
      settings.imakefile = true;
    else if (std::strcmp(option, "-serverskeleton") == 0)
      settings.serverskeleton = true;
    else if (std::strcmp(option, "-renames") == 0)
      renames = value;
    else if (std::strcmp(option, "-classes") == 0)
      settings.classes = true;
    else if (std::strcmp(option, "-removefirst") == 0)
      settings.removefirst = true;
    else if (std::strcmp(option, "-hname") == 0)
      settings.hname = value;
    else if (std::strcmp(option, "-sname") == 0)
      settings.sname = value;
    else if (std::strcmp(option, "-cname") == 0)
      settings.cname = value;
    else if (std::strcmp(option, "-hdrmap") == 0)
      set_header_map_file(value);
    else
      invalid_switch(option);
  }
  if (!settings.serverskeleton && !settings.imakefile && !settings.classes) settings.classes = true;
  if (renames != nullptr && !read_renames_file(renames)) {
    fprintf(stderr, "Couldn't read names file %s.\n", renames);
    finish(1);
  }
  const bool renamed_files = settings.hname || settings.sname || settings.cname;
  int interfaces_written = 0;
  for (int file = 0; arg < argc; ++arg, ++file) {
    if (renamed_files && file > 0) {
      fprintf(stderr, "Can't use -sname -hname or -cname with more than 1 tdf file.\n");
      finish(1);
    }
    ItemList* parsed = ParseFile(argv[arg]);
    if (parsed == nullptr) {
      fprintf(stderr, "Couldn't find or parse %s.\n", argv[arg]);
      finish(1);
    }
    for (ListCell* c = parsed->head; c != nullptr; c = c->next) {
      // The names given for the files hold one interface's output only.
      if (renamed_files && interfaces_written > 0) {
        fprintf(stderr, "Can't use -sname -hname or -cname with more than 1 interface.\n");
        finish(1);
      }
      generate(static_cast<Interface*>(c->data));
      ++interfaces_written;
    }
  }
  finish(tevparser_ErrorsReported() != 0 ? 1 : 0);
}

}  // namespace

void finish(int status) {
  printf("\ntevcxxgen complete\n");
  std::fflush(stdout);
  if (settings.batch && status == 0)
    ttyview_close();
  else
    ttyview_end();
  std::exit(status);
}

}  // namespace cxxgen

int main(int host_argc, char** host_argv) {
  static char text[TTYVIEW_LINE_MAX];
  char* argv[64] = {};
  int argc = 0;
  // The batch word comes first and is not an argument of the generator.
  cxxgen::settings.batch = stubs::take_batch_word(host_argc, host_argv);
  if (ttyview_setmain_argv(host_argc, host_argv, &argc, argv, 64, "C++ Stubber", "tevcxxgen.exe",
                           text) != 1)
    return -1;
  cxxgen::run(argc, argv);
}
