// The TDF lexer: tokens, comments and the line counter of the file being parsed.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

namespace tdf {

// Token numbers that the grammar has no name for.
constexpr int token_end_of_input = -1;
constexpr int token_undefined = 257;

class Lexer {
 public:
  // Reads file; line is the caller's line counter, which the lexer keeps current.
  Lexer(std::FILE* file, long* line) : file_(file), line_(line) {}

  // The next token number, with its text (a fresh copy from tev_strdup) in *text;
  // token_end_of_input when the file ends before a token starts, or when there is no file.
  int next(char** text);

  void set_number_mode(bool on) { number_mode_ = on; }
  void set_union_case_mode(bool on) { union_case_mode_ = on; }

 private:
  int read_raw();
  void push_back(int c);
  int read();
  void skip_comment();
  int scan_quoted(int quote, char** text);
  int scan_number(int first, char** text);
  int scan_word(int first, char** text);

  std::FILE* file_;
  long* line_;
  std::vector<int> pushback_;
  bool number_mode_ = false;
  bool union_case_mode_ = false;
};

}  // namespace tdf
