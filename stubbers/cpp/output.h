// The text of one generated file, built in memory and written out at the end so that a failed
// write (a full disk) is seen and reported.
#pragma once

#include <string>
#include <string_view>

namespace cxxgen {

class Output {
 public:
  void put(std::string_view text) { text_.append(text); }
  void f(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // A character of a C++ literal, escaped for the quote character quote.
  void escaped_char(unsigned char c, char quote);
  // A C++ string literal of text, quotes included.
  void string_literal(const char* text);
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// Writes text to path; false when the file cannot be opened or the write or close fails.
bool write_file(const std::string& path, const std::string& text);

}  // namespace cxxgen
