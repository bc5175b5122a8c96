// Characters come from the pushback stack first, then from the file; comments vanish as the
// characters are read, so they can interrupt words and quoted strings alike.
#include "lexer.h"

#include <cctype>
#include <cstring>
#include <iterator>
#include <string>

#include "grammar.hpp"
#include "support.h"

namespace tdf {
namespace {

// Splits a TDF file into tokens for the grammar. The first graphic character after blanks and
// comments decides in next whether a quoted string, punctuation, a number or a word follows, and
// the scan functions collect the rest. They read through read, which drops comments, and hand the
// character that ended a number or word back through push_back. Both directions adjust the
// caller's line counter, so it matches the characters consumed. The two mode flags change how
// signs, periods and the letter e are read. The limit here is the longest text a token keeps.
constexpr size_t longest_token = 999;

struct Keyword {
  const char* text;
  int token;
};

constexpr Keyword keywords[] = {
    {"interface", K_INTERFACE},
    {"imports", K_IMPORTS},
    {"from", K_FROM},
    {"type", K_TYPE},
    {"short", K_SHORT},
    {"long", K_LONG},
    {"integer", K_INTEGER},
    {"cardinal", K_CARDINAL},
    {"real", K_REAL},
    {"byte", K_BYTE},
    {"boolean", K_BOOLEAN},
    {"character", K_CHARACTER},
    {"enumeration", K_ENUMERATION},
    {"union", K_UNION},
    {"default", K_DEFAULT},
    {"others", K_OTHERS},
    {"array", K_ARRAY},
    {"sequence", K_SEQUENCE},
    {"limit", K_LIMIT},
    {"of", K_OF},
    {"record", K_RECORD},
    {"optional", K_OPTIONAL},
    {"end", K_END},
    {"source", K_SOURCE},
    {"sink", K_SINK},
    {"exception", K_EXCEPTION},
    {"typeid", K_TYPEID},
    {"class", K_OBJECT},
    {"object", K_OBJECT},
    {"brand", K_BRAND},
    {"superclass", K_SUPERCLASS},
    {"superclasses", K_SUPERTYPES},
    {"supertypes", K_SUPERTYPES},
    {"authentication", K_AUTHENTICATION},
    {"functional", K_FUNCTIONAL},
    {"asynchronous", K_ASYNCH},
    {"methods", K_METHODS},
    {"in", K_IN},
    {"out", K_OUT},
    {"inout", K_INOUT},
    {"sibling", K_SIBLING},
    {"singleton", K_SINGLETON},
    {"collectible", K_COLLECTIBLE},
    {"raises", K_RAISES},
    {"documentation", K_DOCUMENTATION},
    {"constant", K_CONSTANT},
    {"true", K_TRUE},
    {"false", K_FALSE},
};
// Adding or removing a keyword means changing this count too.
static_assert(std::size(keywords) == 48);

struct Punctuation {
  char character;
  int token;
};

constexpr Punctuation punctuation[] = {
    {'(', K_LEFTPAREN}, {')', K_RIGHTPAREN}, {';', K_SEMICOLON},
    {':', K_COLON},     {',', K_COMMA},      {'=', K_EQUALS},
};

bool is_graphic(int c) {
  return c != EOF && std::isgraph(static_cast<unsigned char>(c));
}

// Characters that cannot begin a token; they are consumed as the undefined token.
bool is_undefined_start(int c) {
  return c != EOF && std::strchr("&|!<>", c) != nullptr;
}

// A period does not end a word, so a scoped name such as I.T arrives as one token.
bool ends_word(int c) {
  return !is_graphic(c) || std::strchr("&|!()<>\"';:,", c) != nullptr;
}

bool is_hex(int c) {
  return c != EOF && std::isxdigit(static_cast<unsigned char>(c));
}

// Expects a character that passed is_hex: '7' gives 7, and 'c' or 'C' gives 12.
int hex_value(int c) {
  return std::isdigit(c) ? c - '0' : std::tolower(c) - 'a' + 10;
}

int radix_of(int letter) {
  switch (std::tolower(letter)) {
    case 'b':
      return 2;
    case 'o':
      return 8;
    case 'x':
      return 16;
    default:
      return 10;
  }
}

// The range test works for radixes up to 10, for example '0' to '7' for radix 8; radix 16 needs
// the letters as well.
bool is_digit_of(int c, int radix) {
  if (c == EOF) return false;
  if (radix == 16) return is_hex(c);
  return c >= '0' && c < '0' + radix;
}

int yield(const std::string& text, int token, char** out) {
  *out = tev_strdup(text.c_str());
  return token;
}

}  // namespace

int Lexer::read_raw() {
  int c;
  if (!pushback_.empty()) {
    c = pushback_.back();
    pushback_.pop_back();
  } else {
    c = std::fgetc(file_);
  }
  if (c == '\n') ++*line_;
  return c;
}

// Takes back the line count of a newline, because read_raw counts it again on the next read. EOF
// is not stored; reading on simply meets the end of the file again.
void Lexer::push_back(int c) {
  if (c == EOF) return;
  if (c == '\n') --*line_;
  pushback_.push_back(c);
}

int Lexer::read() {
  for (;;) {
    const int c = read_raw();
    if (c != '(') return c;
    const int after = read_raw();
    if (after != '*') {
      // The caller may push back the returned parenthesis as well, so two characters can be
      // waiting. In "foo(x" the x goes back first and then the parenthesis, and the stack returns
      // them in file order.
      push_back(after);
      return c;
    }
    skip_comment();
  }
}

// Entered after the opening pair is consumed, so depth starts at 1 and nested comments must each
// be closed. An unclosed comment runs to the end of the file.
void Lexer::skip_comment() {
  int depth = 1;
  while (depth > 0) {
    const int c = read_raw();
    if (c == EOF) return;
    if (c != '(' && c != '*') continue;
    const int after = read_raw();
    if (c == '(' && after == '*') {
      ++depth;
    } else if (c == '*' && after == ')') {
      --depth;
    } else {
      // The second character may itself begin a pair: in "**)" the second asterisk must be read
      // again to close the comment.
      push_back(after);
    }
  }
}

int Lexer::next(char** text) {
  *text = nullptr;
  if (file_ == nullptr) return token_end_of_input;
  int c = read();
  while (c != EOF && !is_graphic(c)) c = read();
  if (c == EOF) return token_end_of_input;

  if (c == '"' || c == '\'') return scan_quoted(c, text);
  for (const Punctuation& p : punctuation) {
    if (c == p.character) return yield(std::string(1, p.character), p.token, text);
  }
  // Outside number mode these characters begin a word, so "-5" is one T_STRING; in number mode it
  // is K_HYPHEN followed by the number 5.
  if (number_mode_) {
    if (c == '-') return yield("", K_HYPHEN, text);
    if (c == '+') return yield("", K_PLUS, text);
    if (c == '.') return yield("", K_PERIOD, text);
    // In union case mode a label that begins with e must remain a whole word.
    if ((c == 'e' || c == 'E') && !union_case_mode_) return yield("", K_EXPONENT, text);
  }
  if (std::isdigit(c)) return scan_number(c, text);
  if (is_undefined_start(c))
    return yield(std::string(1, static_cast<char>(c)), token_undefined, text);
  return scan_word(c, text);
}

int Lexer::scan_quoted(int quote, char** text) {
  std::string content;
  for (;;) {
    int c = read();
    if (c == EOF || c == quote) break;
    if (content.size() == longest_token) break;  // this character is dropped
    if (c == '#') {
      const int escaped = read();
      if (escaped == EOF) break;
      // Two hex digits form one character code, so "#41" gives 4 * 16 + 1 = 65, an 'A'. This test
      // precedes the letter escapes, and a single hex digit stands for itself.
      if (is_hex(escaped)) {
        const int low = read();
        if (is_hex(low)) {
          c = hex_value(escaped) * 16 + hex_value(low);
        } else {
          push_back(low);
          c = escaped;
        }
      } else if (escaped == 'n') {
        c = '\n';
      } else if (escaped == 'r') {
        c = '\r';
      } else {
        // Lets a quote or the escape character itself stand in the string.
        c = escaped;
      }
    }
    content += static_cast<char>(c);
  }
  return yield(content, T_STRING, text);
}

int Lexer::scan_number(int first, char** text) {
  std::string digits(1, static_cast<char>(first));
  int radix = 10;
  // The radix prefix stays in the token text: "0x1F" is returned whole, with digits read in radix
  // 16.
  if (first == '0') {
    const int letter = read();
    if (letter != EOF && std::strchr("bBdDoOxX", letter) != nullptr) {
      digits += static_cast<char>(letter);
      radix = radix_of(letter);
    } else {
      push_back(letter);
    }
  }
  for (;;) {
    const int c = read();
    if (!is_digit_of(c, radix)) {
      push_back(c);
      break;
    }
    // Digits past the limit are consumed but not kept, so they do not start another token.
    if (digits.size() < longest_token) digits += static_cast<char>(c);
  }
  return yield(digits, T_NUMBER, text);
}

int Lexer::scan_word(int first, char** text) {
  std::string word(1, static_cast<char>(first));
  for (;;) {
    const int c = read();
    if (ends_word(c)) {
      push_back(c);
      break;
    }
    if (word.size() < longest_token) word += static_cast<char>(c);
  }
  for (const Keyword& keyword : keywords) {
    // Keywords match in either case, and the token text is the table's spelling: "INTEGER" yields
    // "integer".
    if (tev_strcasecmp(word.c_str(), keyword.text) == 0)
      return yield(keyword.text, keyword.token, text);
  }
  return yield(word, T_STRING, text);
}

}  // namespace tdf
