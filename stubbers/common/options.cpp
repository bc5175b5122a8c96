#include "options.h"

#include <cstring>

#include "platform_directories.h"

namespace stubs {

OptionsRead read_options(int argc, char** argv, const OptionSpec* specs, int spec_count) {
  int i = 1;
  for (; i < argc && argv[i][0] == '-'; ++i) {
    const OptionSpec* spec = nullptr;
    for (int s = 0; s < spec_count && spec == nullptr; ++s)
      if (std::strcmp(argv[i], specs[s].name) == 0) spec = &specs[s];
    if (spec == nullptr || (spec->takes_value && i + 1 >= argc)) return {i, argv[i]};
    if (spec->takes_value) {
      spec->apply(argv[i + 1]);
      ++i;
    } else {
      spec->apply(nullptr);
    }
  }
  return {i, nullptr};
}

bool take_batch_word(int& argc, char**& argv) {
  constexpr size_t word = 6;
  if (argc < 2 || std::strncmp(argv[1], "-batch", word) != 0) return false;
  if (argv[1][word] != '\0') {
    argv[1] += word;
    return true;
  }
  argv[1] = argv[0];
  --argc;
  ++argv;
  return true;
}

DirectoryResult ensure_output_directory(const char* path) {
  return plat::ensure_directory(path) ? DirectoryResult::ok : DirectoryResult::failed;
}

}  // namespace stubs
