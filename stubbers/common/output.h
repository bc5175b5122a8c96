#pragma once

#include <cstdarg>
#include <initializer_list>
#include <string>

namespace stubs {

// The text of one generated file, kept in memory until it is written out whole, so that a file
// that cannot be written (a full disk) is noticed before the run reports success.
class Output {
 public:
  // Appends the formatted text.
  void put(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void vput(const char* format, va_list args) __attribute__((format(printf, 2, 0)));
  // Appends count blanks.
  void blanks(int count);
  void text(const std::string& s) { text_ += s; }

  const std::string& contents() const { return text_; }

  // Writes the text to path, replacing what was there. False when the file cannot be created or
  // written completely.
  bool write_to(const std::string& path) const;

 private:
  std::string text_;
};

// The contents of a C string literal for s: every graphic character other than a double quote or
// a backslash as it is, every other byte as a backslash and three octal digits.
std::string c_literal_text(const char* s);

// The template with each "%s" replaced by the next of the values, in order; for templates that
// come from tables rather than from the code itself.
std::string fill(const char* template_text, std::initializer_list<std::string> values);

// Formats like snprintf into a std::string.
std::string format(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace stubs
