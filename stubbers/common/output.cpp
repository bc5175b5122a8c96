#include "output.h"

#include <cstdio>
#include <vector>

namespace stubs {

void Output::vput(const char* format, va_list args) {
  va_list again;
  va_copy(again, args);
  char small[512];
  const int length = std::vsnprintf(small, sizeof small, format, args);
  if (length < 0) {
    va_end(again);
    return;
  }
  if (static_cast<size_t>(length) < sizeof small) {
    text_.append(small, static_cast<size_t>(length));
  } else {
    std::vector<char> large(static_cast<size_t>(length) + 1);
    std::vsnprintf(large.data(), large.size(), format, again);
    text_.append(large.data(), static_cast<size_t>(length));
  }
  va_end(again);
}

void Output::put(const char* format, ...) {
  va_list args;
  va_start(args, format);
  vput(format, args);
  va_end(args);
}

void Output::blanks(int count) {
  if (count > 0) text_.append(static_cast<size_t>(count), ' ');
}

bool Output::write_to(const std::string& path) const {
  std::FILE* file = std::fopen(path.c_str(), "w");
  if (file == nullptr) return false;
  const bool written = std::fwrite(text_.data(), 1, text_.size(), file) == text_.size();
  const bool flushed = std::fflush(file) == 0;
  const bool closed = std::fclose(file) == 0;
  return written && flushed && closed;
}

std::string c_literal_text(const char* s) {
  std::string out;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(s); p != nullptr && *p != 0;
       ++p) {
    const bool graphic = *p > ' ' && *p < 0x7f;
    if (graphic && *p != '"' && *p != '\\') {
      out += static_cast<char>(*p);
    } else {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\%03o", *p);
      out += escaped;
    }
  }
  return out;
}

std::string fill(const char* template_text, std::initializer_list<std::string> values) {
  std::string out;
  auto value = values.begin();
  for (const char* p = template_text; *p != 0; ++p) {
    if (p[0] == '%' && p[1] == 's' && value != values.end()) {
      out += *value++;
      ++p;
    } else {
      out += *p;
    }
  }
  return out;
}

std::string format(const char* format, ...) {
  Output out;
  va_list args;
  va_start(args, format);
  out.vput(format, args);
  va_end(args);
  return out.contents();
}

}  // namespace stubs
