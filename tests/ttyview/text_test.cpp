#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "console_fixture.h"

using TextBuffer = Console;

TEST_F(TextBuffer, LibraryMessagesReachTheWindowOnlyFromItsOwnThread) {
  testing::internal::CaptureStderr();
  std::thread([] { ttyview_message(stderr, "from a worker\n"); }).join();
  EXPECT_EQ(row(0), "");
  ttyview_message(stderr, "from the window's thread\n");
  EXPECT_EQ(row(0), "from the window's thread");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "from a worker\nfrom the window's thread\n");
}

TEST(ClosedConsole, OutputIsDroppedAndInputIsAbsent) {
  testing::internal::CaptureStdout();
  EXPECT_EQ(ttyview_printf("lost %d\n", 1), 0);
  EXPECT_EQ(ttyview_puts("lost"), 0);
  EXPECT_EQ(ttyview_fputchar('x'), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  char line[TTYVIEW_LINE_MAX];
  EXPECT_EQ(ttyview_gets(line), nullptr);
  EXPECT_EQ(ttyview_fgetchar(), 0);
  EXPECT_EQ(ttyview_kbhit(), 0);
}

TEST(ClosedConsole, LibraryMessagesGoToTheProcessStream) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(ttyview_message(stderr, "kept %d\n", 7), 7);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "kept 7\n");
}

TEST_F(TextBuffer, InterpretsControlBytesAsTheWriterDefines) {
  const struct {
    const char* text;
    const char* row0;
    const char* row1;
  } cases[] = {
      {"a\tb", "a       b", ""},
      {"\t\tx", "                x", ""},
      {"ab\bc", "abc", ""},        // no input start before the first newline
      {"x\nab\b\b\bc", "x", "c"},  // erases to the start of the line, no further
      {"x\nabc\x1b"
       "d",
       "x", "d"},                            // escape goes back to the start of the line
      {"a\x01\x7f\xc3\xa9z", "a\x7fz", ""},  // other controls and bytes above 127 vanish
  };
  for (const auto& c : cases) {
    ttyview_clear();
    ttyview_printf("%s", c.text);
    EXPECT_EQ(row(0), c.row0) << c.text;
    EXPECT_EQ(row(1), c.row1) << c.text;
  }
}

TEST_F(TextBuffer, LongLinesWrapAfter127Characters) {
  ttyview_printf("%s", std::string(200, 'w').c_str());
  EXPECT_EQ(vertical_max(), 2);  // range 1 .. line count + 1
  scroll(TTYVIEW_MSG_HSCROLL, TTYVIEW_SCROLL_TOP);
  scroll(TTYVIEW_MSG_VSCROLL, TTYVIEW_SCROLL_TOP);
  EXPECT_EQ(row(1), std::string(73, 'w'));
  EXPECT_EQ(row(0), std::string(plat::client_size(window()).width, 'w'));
}

TEST_F(TextBuffer, OutputIsMirroredUncutToTheProcessStreamsOffScreen) {
  const std::string long_text(5000, 'm');
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_EQ(ttyview_printf("%s", long_text.c_str()), 4095);
  EXPECT_EQ(ttyview_fprintf(stderr, "to %s\n", "stderr"), 10);
  EXPECT_EQ(ttyview_puts("p\nq"), 0);
  EXPECT_EQ(ttyview_fputchar('\n'), '\n');
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "to stderr\n");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), long_text + "p\nq\n\n");
}

TEST_F(TextBuffer, PutsLeavesTheCallersTextAlone) {
  char text[] = "one\ntwo\tthree\b";
  const std::string before = text;
  ttyview_puts(text);
  EXPECT_EQ(text, before);
}

TEST_F(TextBuffer, FilesAreWrittenByTheCLibraryNotTheWindow) {
  FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(ttyview_fprintf(file, "file %d", 42), 7);
  std::rewind(file);
  char back[16] = {};
  ASSERT_NE(std::fgets(back, sizeof back, file), nullptr);
  EXPECT_STREQ(back, "file 42");
  EXPECT_EQ(row(0), "");
  std::fclose(file);
}

TEST_F(TextBuffer, AFullBufferKeepsTheLatestLinesAndCountsThemRight) {
  for (int i = 0; i < 10000; ++i) ttyview_printf("line %d\n", i);
  scroll(TTYVIEW_MSG_VSCROLL, TTYVIEW_SCROLL_TOP);
  int oldest = -1;
  ASSERT_EQ(std::sscanf(row(0).c_str(), "line %d", &oldest), 1);
  EXPECT_GT(oldest, 9000);
  // The lines that remain follow each other, and the bar counts them and the empty last one.
  for (int r = 1; r < rows_visible(); ++r) EXPECT_EQ(row(r), "line " + std::to_string(oldest + r));
  EXPECT_EQ(vertical_max(), 10000 - oldest + 1);
}

class SmallTextBuffer : public Console {
  int buffer_size() const override { return 100; }  // raised to the least size, 1024
};

TEST_F(SmallTextBuffer, WritesLargerThanTheBufferStayInsideIt) {
  ttyview_printf("%s", std::string(3000, '\t').c_str());
  ttyview_printf("\n%s\nend", std::string(3000, 'x').c_str());
  scroll(TTYVIEW_MSG_VSCROLL, TTYVIEW_SCROLL_BOTTOM);
  EXPECT_EQ(row(0), "end");
  scroll(TTYVIEW_MSG_VSCROLL, TTYVIEW_SCROLL_LINEUP);
  EXPECT_EQ(row(0), std::string(3000 % 127, 'x'));
  EXPECT_LE(vertical_max(), 1024 / 127 + 2);
}

TEST_F(TextBuffer, ClearEmptiesTheTextAndTheView) {
  for (int i = 0; i < 100; ++i) ttyview_printf("line %d\n", i);
  ttyview_clear();
  ttyview_yield();
  EXPECT_EQ(row(0), "");
  EXPECT_EQ(vertical_max(), 1);
  EXPECT_EQ(vertical_pos(), 1);
  ttyview_printf("fresh");
  EXPECT_EQ(row(0), "fresh");
}

using TypeAhead = Console;

TEST_F(TypeAhead, EnterReadsAsNewlineAndCtrlZAsTheEnd) {
  type("a\r\x1a");
  EXPECT_TRUE(ttyview_kbhit());
  EXPECT_EQ(ttyview_fgetchar(), 'a');
  EXPECT_EQ(ttyview_fgetchar(), '\n');
  EXPECT_EQ(ttyview_fgetchar(), -1);
  EXPECT_FALSE(ttyview_kbhit());
  EXPECT_EQ(row(0), "a");  // echoed; the end of input is not
}

TEST_F(TypeAhead, TheRingHolds255Characters) {
  std::string typed;
  for (int i = 0; i < 300; ++i) typed += static_cast<char>('a' + i % 26);
  type(typed);
  std::string read;
  while (ttyview_kbhit()) read += static_cast<char>(ttyview_fgetchar());
  EXPECT_EQ(read, typed.substr(0, 255));
}

TEST_F(TypeAhead, GetsEditsTheLineAndStopsAtTheEndOfInput) {
  char line[TTYVIEW_LINE_MAX];
  ttyview_printf("prompt> ");
  type("xy\bz\r");
  ASSERT_EQ(ttyview_gets(line), line);
  EXPECT_STREQ(line, "xz");
  EXPECT_EQ(row(0), "prompt> xz");

  type("gone\x1bkept\r");
  ASSERT_NE(ttyview_gets(line), nullptr);
  EXPECT_STREQ(line, "kept");
  EXPECT_EQ(row(1), "kept");

  type("\b\b\bq\r");  // backspace stops at the start of the line being read
  ASSERT_NE(ttyview_gets(line), nullptr);
  EXPECT_STREQ(line, "q");
  EXPECT_EQ(row(2), "q");

  type("\x1a");
  EXPECT_EQ(ttyview_gets(line), nullptr);
}

TEST_F(TypeAhead, BackspaceAcrossAWrappedLineKeepsTheTextAndCountsRight) {
  char line[TTYVIEW_LINE_MAX];
  const std::string long_line(130, 'k');
  type(long_line + "\b\b\b\b\b\r");
  ASSERT_NE(ttyview_gets(line), nullptr);
  EXPECT_EQ(std::string(line), std::string(125, 'k'));
  scroll(TTYVIEW_MSG_VSCROLL, TTYVIEW_SCROLL_TOP);
  scroll(TTYVIEW_MSG_HSCROLL, TTYVIEW_SCROLL_TOP);
  EXPECT_EQ(row(0), std::string(plat::client_size(window()).width, 'k'));
  EXPECT_EQ(row(1), "");
  EXPECT_EQ(vertical_max(), 2);  // the line read and the empty one after it
}
