// tevcheck: parses one interface file and reports what it defines.
#include "report.h"
#include "tevparser.h"
#include "ttyview_stdio.h"

namespace {

int check(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "Usage:  %s FILENAME\n", argv[0]);
    return 1;
  }
  ItemList* interfaces = ParseFile(argv[1]);
  bool first = true;
  for (ListCell* cell = interfaces != nullptr ? interfaces->head : nullptr; cell != nullptr;
       cell = cell->next) {
    if (!first) printf("\n\n");
    tdf::report_interface(static_cast<Interface*>(cell->data));
    first = false;
  }
  // make must stop on a file that was not found or parsed, or that the parser recovered in.
  return interfaces == nullptr || tevparser_ErrorsReported() != 0 ? 1 : 0;
}

}  // namespace

int main(int host_argc, char** host_argv) {
  static char text[TTYVIEW_LINE_MAX];
  char* argv[3] = {};
  int argc = 0;
  if (ttyview_setmain_argv(host_argc, host_argv, &argc, argv, 3, "TDF Scan", "tevcheck.exe", text) != 1)
    return -1;
  const int result = check(argc, argv);
  printf("\ntevcheck complete\n");
  ttyview_end();
  return result;
}
