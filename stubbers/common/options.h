#pragma once

#include <functional>

namespace stubs {

struct OptionSpec {
  const char* name;  // with its leading "-"
  bool takes_value;
  std::function<void(const char* value)> apply;  // value is NULL for a flag
};

struct OptionsRead {
  int first_file;          // index of the first argument that is not an option (argc when none)
  const char* bad_option;  // the unknown option, or the option whose value is missing; else NULL
};

// Reads the options from argv[1] on while an argument begins with "-".
OptionsRead read_options(int argc, char** argv, const OptionSpec* specs, int spec_count);

// Takes the batch word off a command line that begins with "-batch" and answers whether it did;
// what follows the six characters in the same argument stays as the first argument.
bool take_batch_word(int& argc, char**& argv);

enum class DirectoryResult { ok, failed };

// Makes sure path names a directory, creating it (one level) when nothing is there.
DirectoryResult ensure_output_directory(const char* path);

}  // namespace stubs
