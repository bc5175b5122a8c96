// TDF text: the input is an interface file, read by the parser with its semantic passes and type
// ids, as the generators and the checker read one. Whatever it holds, the parser reports its
// errors and returns, or ends the tool with status 1 as the tools do; it never crashes or hangs.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "model.h"
#include "tevparser.h"

namespace {

// The parser ends a tool on a fatal error; here that ends only the input's parse.
struct ToolExit {
  int status;
};

std::string interface_path() {
  static const std::string path = [] {
    char directory[] = "/tmp/tev-fuzz-tdf-XXXXXX";
    if (!mkdtemp(directory)) std::abort();
    return std::string(directory) + "/fuzzed.tdf";
  }();
  return path;
}

// Set while an input is parsed: the fuzzer's own exit must stay one.
bool parsing = false;

}  // namespace

extern "C" [[noreturn]] void __real_exit(int status);

extern "C" void __wrap_exit(int status) {
  if (parsing) throw ToolExit{status};
  __real_exit(status);
}

// The parser's model lives as long as the tool, so it is never freed.
extern "C" int __lsan_is_turned_off() {
  return 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = interface_path();
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) std::abort();
  std::fwrite(data, 1, size, file);
  std::fclose(file);
  parsing = true;
  try {
    ParseFile(path.c_str());
  } catch (const ToolExit& exit) {
    if (exit.status != 1) std::abort();
  }
  parsing = false;
  // Each input is parsed afresh, not found among the interfaces read before.
  list_clear(tdf::loaded_interfaces(), 0);
  return 0;
}
