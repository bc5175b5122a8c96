#include "text.hh"

#include <cctype>
#include <cstdlib>

namespace {

int lower(char c) {
  return std::tolower(static_cast<unsigned char>(c));
}

int base_of_prefix(char letter) {
  switch (letter) {
    case 'b':
    case 'B':
      return 2;
    case 'd':
    case 'D':
      return 10;
    case 'o':
    case 'O':
      return 8;
    case 'x':
    case 'X':
      return 16;
    default:
      return 0;
  }
}

}  // namespace

long _tev_ParseInteger(const char* text, const char** end) {
  const char* p = text;
  long sign = 1;
  if (*p == '-') {
    sign = -1;
    ++p;
  } else if (*p == '+') {
    ++p;
  }
  int base = 10;
  if (p[0] == '0' && base_of_prefix(p[1]) != 0) {
    base = base_of_prefix(p[1]);
    p += 2;
  }
  char* stop = nullptr;
  const long value = std::strtol(p, &stop, base);
  *end = stop == p ? text : stop;
  return value * sign;
}

int _tev_StrCaseCmp(const char* a, const char* b) {
  for (;; ++a, ++b) {
    const int ca = lower(*a);
    const int cb = lower(*b);
    if (ca != cb) return ca < cb ? -1 : 1;
    if (ca == 0) return 0;
  }
}

int _tev_StrNCaseCmp(const char* a, const char* b, unsigned long n) {
  for (unsigned long i = 0; i < n; ++i) {
    const int ca = lower(a[i]);
    const int cb = lower(b[i]);
    if (ca != cb) return ca < cb ? -1 : 1;
    if (ca == 0) return 0;
  }
  return 0;
}
