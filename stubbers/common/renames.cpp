#include "renames.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "output.h"

namespace stubs {
namespace {

struct Synonym {
  SynonymKind kind;
  std::string key;
  std::string value;
};

std::vector<Synonym>& synonyms() {
  static std::vector<Synonym> list;
  return list;
}

constexpr struct {
  const char* word;
  SynonymKind kind;
} kind_words[] = {
    {"method", SynonymKind::method},       {"type", SynonymKind::type},
    {"constant", SynonymKind::constant},   {"exception", SynonymKind::exception},
    {"interface", SynonymKind::interface},
};

// The kind whose word begins with `word` (so an empty word selects a method), or nothing.
const SynonymKind* kind_of_word(const std::string& word) {
  for (const auto& entry : kind_words)
    if (std::strncmp(entry.word, word.c_str(), word.size()) == 0) return &entry.kind;
  return nullptr;
}

void read_line(std::string line, const char* path, const char* bad_line_format,
               const WarningSink& warn) {
  // Only a newline is removed: the last line of a file need not have one.
  if (!line.empty() && line.back() == '\n') line.pop_back();
  if (line.empty() || line[0] == '#') return;
  const size_t first_blank = line.find(' ');
  const std::string word = line.substr(0, first_blank);
  const SynonymKind* kind = first_blank == std::string::npos ? nullptr : kind_of_word(word);
  const size_t second_blank =
      first_blank == std::string::npos ? std::string::npos : line.find(' ', first_blank + 1);
  if (kind == nullptr || second_blank == std::string::npos) {
    warn(fill(bad_line_format, {path, word}));
    return;
  }
  synonyms().push_back({*kind, line.substr(first_blank + 1, second_blank - first_blank - 1),
                        line.substr(second_blank + 1)});
}

}  // namespace

bool read_renames(const char* path, const char* bad_line_format, const WarningSink& warn) {
  std::FILE* file = std::fopen(path, "r");
  if (file == nullptr) return false;
  synonyms().clear();
  char buffer[2000];
  while (std::fgets(buffer, sizeof buffer, file) != nullptr)
    read_line(buffer, path, bad_line_format, warn);
  std::fclose(file);
  return true;
}

const char* lookup_synonym(SynonymKind kind, const char* interface, const char* name,
                           const char* method) {
  if (synonyms().empty()) return nullptr;
  std::string key = interface != nullptr ? interface : "";
  if (kind == SynonymKind::method) {
    key += format(".%s.%s", name != nullptr ? name : "", method != nullptr ? method : "");
  } else if (kind != SynonymKind::interface) {
    key += format(".%s", name != nullptr ? name : "");
  }
  for (const Synonym& synonym : synonyms())
    if (synonym.kind == kind && synonym.key == key) return synonym.value.c_str();
  return nullptr;
}

}  // namespace stubs
