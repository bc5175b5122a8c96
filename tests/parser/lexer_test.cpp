/*
 * Runs short texts through tdf::Lexer and compares the tokens, as pairs of a code and its text,
 * with expected lists. tokens_of writes a text to a temporary file, sets both modes before the
 * first token and collects until the end of input, so a text is read from start to end in one
 * mode. The line counter belongs to the caller, and the lexer updates it through a pointer.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "grammar.hpp"
#include "lexer.h"

namespace {

using Token = std::pair<int, std::string>;

struct Modes {
  bool number = false;
  bool union_case = false;
};

// Every token of text, with the line counter after the last one.
std::vector<Token> tokens_of(const std::string& text, Modes modes = {}, long* line = nullptr) {
  std::FILE* file = std::tmpfile();
  std::fwrite(text.data(), 1, text.size(), file);
  // Going from writing to reading on one stream needs a repositioning call in between, and reading
  // has to start at the first byte.
  std::rewind(file);
  long counter = 1;
  tdf::Lexer lexer(file, &counter);
  lexer.set_number_mode(modes.number);
  lexer.set_union_case_mode(modes.union_case);
  std::vector<Token> tokens;
  // The bound ends the loop even if the lexer does not report the end of input, so such a test
  // fails instead of hanging.
  for (int n = 0; n < 10000; ++n) {
    char* token_text = nullptr;
    const int token = lexer.next(&token_text);
    if (token == tdf::token_end_of_input) break;
    tokens.emplace_back(token, token_text);
  }
  std::fclose(file);
  if (line != nullptr) *line = counter;
  return tokens;
}

const Modes number_mode{true, false};
// Both flags are set: number mode alone splits "east" into an exponent mark and "ast", and union
// case mode on top of it keeps the word whole.
const Modes union_case_mode{true, true};

// Keywords match in any case and come back in lower case, while words keep theirs. An "=" inside a
// word does not end it, so "t=INTEGER" is one word. A based number stops at the first digit that
// its base lacks: "0b102" gives "0b10" and "2".
TEST(Lexer, SplitsStatementsIntoKeywordsWordsAndPunctuation) {
  const struct {
    const char* text;
    Modes modes;
    std::vector<Token> expected;
  } cases[] = {
      {"TYPE t = INTEGER;",
       {},
       {{K_TYPE, "type"},
        {T_STRING, "t"},
        {K_EQUALS, "="},
        {K_INTEGER, "integer"},
        {K_SEMICOLON, ";"}}},
      {"Type tYpE type", {}, {{K_TYPE, "type"}, {K_TYPE, "type"}, {K_TYPE, "type"}}},
      {"t=INTEGER", {}, {{T_STRING, "t=INTEGER"}}},
      {"CLASS Object superclasses SuperTypes asynchronous",
       {},
       {{K_OBJECT, "class"},
        {K_OBJECT, "object"},
        {K_SUPERTYPES, "superclasses"},
        {K_SUPERTYPES, "supertypes"},
        {K_ASYNCH, "asynchronous"}}},
      {"a(b)c;d:e,f",
       {},
       {{T_STRING, "a"},
        {K_LEFTPAREN, "("},
        {T_STRING, "b"},
        {K_RIGHTPAREN, ")"},
        {T_STRING, "c"},
        {K_SEMICOLON, ";"},
        {T_STRING, "d"},
        {K_COLON, ":"},
        {T_STRING, "e"},
        {K_COMMA, ","},
        {T_STRING, "f"}}},
      {"I.T a-b x#y+z.", {}, {{T_STRING, "I.T"}, {T_STRING, "a-b"}, {T_STRING, "x#y+z."}}},
      {"-5", {}, {{T_STRING, "-5"}}},
      {"-5", number_mode, {{K_HYPHEN, ""}, {T_NUMBER, "5"}}},
      {"1.5e-3",
       number_mode,
       {{T_NUMBER, "1"},
        {K_PERIOD, ""},
        {T_NUMBER, "5"},
        {K_EXPONENT, ""},
        {K_HYPHEN, ""},
        {T_NUMBER, "3"}}},
      {"+2E4", number_mode, {{K_PLUS, ""}, {T_NUMBER, "2"}, {K_EXPONENT, ""}, {T_NUMBER, "4"}}},
      {"east", number_mode, {{K_EXPONENT, ""}, {T_STRING, "ast"}}},
      {"east END", union_case_mode, {{T_STRING, "east"}, {K_END, "end"}}},
      {"0x 012 0b102 0X1Fg 0o78 0d99",
       {},
       {{T_NUMBER, "0x"},
        {T_NUMBER, "012"},
        {T_NUMBER, "0b10"},
        {T_NUMBER, "2"},
        {T_NUMBER, "0X1F"},
        {T_STRING, "g"},
        {T_NUMBER, "0o7"},
        {T_NUMBER, "8"},
        {T_NUMBER, "0d99"}}},
      {"12ab", {}, {{T_NUMBER, "12"}, {T_STRING, "ab"}}},
      {"&\nx |y",
       {},
       {{tdf::token_undefined, "&"},
        {T_STRING, "x"},
        {tdf::token_undefined, "|"},
        {T_STRING, "y"}}},
      {"a&b", {}, {{T_STRING, "a"}, {tdf::token_undefined, "&"}, {T_STRING, "b"}}},
      {"last", {}, {{T_STRING, "last"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(tokens_of(c.text, c.modes), c.expected) << c.text;
}

// Comments nest, so in "a (* x (* y *) b" one stays open and swallows b. The star that opens a
// comment cannot also close it: in "(*)*)" the first ")" is comment text.
TEST(Lexer, RemovesNestedCommentsEvenInsideWordsAndStrings) {
  const struct {
    const char* text;
    std::vector<Token> expected;
  } cases[] = {
      {"ab(* note *)cd", {{T_STRING, "abcd"}}},
      {"a (* x (* y *) still comment *) b", {{T_STRING, "a"}, {T_STRING, "b"}}},
      {"a (* x (* y *) b", {{T_STRING, "a"}}},
      {"\"x(*y*)z\"", {{T_STRING, "xz"}}},
      {"(a) (*)*) b", {{K_LEFTPAREN, "("}, {T_STRING, "a"}, {K_RIGHTPAREN, ")"}, {T_STRING, "b"}}},
      {"a(*1*)(*2*)b", {{T_STRING, "ab"}}},
      {"(* unterminated", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(tokens_of(c.text), c.expected) << c.text;
}

// A "#" takes two hexadecimal digits, n, r, a quote or another "#". Where the digits are
// incomplete, just the "#" is dropped: "#4z" gives "4z".
TEST(Lexer, ReadsQuotedStringsWithNumberSignEscapes) {
  const struct {
    const char* text;
    std::string expected;
  } cases[] = {
      {"\"x#41#ny\"", "xA\ny"},
      {"'say \"hi\"'", "say \"hi\""},
      {"\"#r#6a#6A\"", "\rjj"},
      {"\"##\"", "#"},
      {"\"#\"\"", "\""},
      {"\"#4z\"", "4z"},
      {"\"#4\"", "4"},
      {"\"open to the end", "open to the end"},
      {"\"a;b,c (d)\"", "a;b,c (d)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tokens_of(c.text), (std::vector<Token>{{T_STRING, c.expected}})) << c.text;
  }
}

TEST(Lexer, CutsTokensAt999Characters) {
  const std::string long_word(1200, 'w');
  EXPECT_EQ(tokens_of(long_word + " x"),
            (std::vector<Token>{{T_STRING, std::string(999, 'w')}, {T_STRING, "x"}}));
  const std::string long_number(1200, '7');
  EXPECT_EQ(tokens_of(long_number), (std::vector<Token>{{T_NUMBER, std::string(999, '7')}}));
  // The character after the 999th of a string is dropped, and the rest is read as tokens.
  const std::string long_string = "\"" + std::string(999, 's') + "Qrest\"";
  // After Q is dropped, rest is an ordinary word, and the closing quote opens a new string that
  // ends at once with the input, hence the empty last token.
  EXPECT_EQ(
      tokens_of(long_string),
      (std::vector<Token>{{T_STRING, std::string(999, 's')}, {T_STRING, "rest"}, {T_STRING, ""}}));
}

TEST(Lexer, CountsLinesIncludingThoseInsideCommentsAndStrings) {
  long line = 0;
  tokens_of("a\n(* one\ntwo *)\n\"x\ny\"\nb", {}, &line);
  // The count starts at 1 and five newlines follow: after a, inside the comment, after it, inside
  // the string and after it.
  EXPECT_EQ(line, 6);
  // A newline that ends a word is pushed back and counted once.
  tokens_of("a\n", {}, &line);
  EXPECT_EQ(line, 2);
}

TEST(Lexer, EndsAtOnceWithoutAFile) {
  long line = 1;
  tdf::Lexer lexer(nullptr, &line);
  char* text = nullptr;
  EXPECT_EQ(lexer.next(&text), tdf::token_end_of_input);
}

}  // namespace
