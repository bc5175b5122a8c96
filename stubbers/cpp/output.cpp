/*
 * Builds generated text in memory through printf-style formatting and literal escaping, and writes
 * a finished text to disk in one go.
 */
#include "output.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace cxxgen {

void Output::f(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  // The measuring pass uses up args, so the formatting pass needs its own copy.
  va_copy(again, args);
  const int length = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  if (length > 0) {
    std::vector<char> buffer(static_cast<size_t>(length) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), format, again);
    text_.append(buffer.data(), static_cast<size_t>(length));
  }
  va_end(again);
}

void Output::escaped_char(unsigned char c, char quote) {
  // Three octal digits end the escape, so a digit that follows stays separate: byte 7 and then '1'
  // give \0071.
  if (c < 32 || c > 126)
    f("\\%03o", c);
  else if (c == static_cast<unsigned char>(quote) || c == '\\')
    f("\\%c", c);
  else
    text_.push_back(static_cast<char>(c));
}

void Output::string_literal(const char* text) {
  text_.push_back('"');
  for (const char* p = text; *p != '\0'; ++p) escaped_char(static_cast<unsigned char>(*p), '"');
  text_.push_back('"');
}

bool write_file(const std::string& path, const std::string& text) {
  std::FILE* file = std::fopen(path.c_str(), "w");
  if (file == nullptr) return false;
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  const bool flushed = std::fflush(file) == 0;
  // fclose stands first so that the file is closed even when the write or flush failed.
  return (std::fclose(file) == 0) && written && flushed;
}

}  // namespace cxxgen
