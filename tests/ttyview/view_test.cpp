#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "console_fixture.h"

namespace {

class Window : public Console {
 protected:
  // Lines "line 0" to "line <n-1>", the last one without a newline.
  static void write_lines(int n) {
    for (int i = 0; i < n; ++i) ttyview_printf(i + 1 < n ? "line %d\n" : "line %d", i);
  }
  static int top_line() {
    int n = -1;
    return std::sscanf(row(0).c_str(), "line %d", &n) == 1 ? n : -1;
  }
};

intptr_t silent_paint(ttyview_window, unsigned, uintptr_t, intptr_t) {
  return 0;
}

}  // namespace

TEST_F(Window, OutputKeepsTheInsertionPointInViewAndTheCaretOnIt) {
  const int rows = rows_visible();
  int top = 0, jumps = 0;
  for (int line = 1; line <= 100; ++line) {
    ttyview_printf("line %d\nnext", line - 1);
    const int now = vertical_pos() - 1;
    if (now != top) {
      // Recentred when the line being written left the window: half a window above it.
      EXPECT_EQ(now, line - (rows + 1) / 2) << line;
      ++jumps;
    }
    top = now;
    ASSERT_EQ(row(line - top), "next") << line;
    bool shown = false;
    plat::Rect caret = plat::caret_place(window(), &shown);
    EXPECT_TRUE(shown);
    EXPECT_EQ(caret.left, 4);
    EXPECT_EQ(caret.top, line - top);
    ttyview_printf("\b\b\b\b");
  }
  EXPECT_GE(jumps, 3);
}

TEST_F(Window, ScrollRequestsMoveTheViewWithinTheText) {
  write_lines(100);
  const int page = rows_visible() - 1;
  const struct {
    unsigned code, thumb;
    int top;
  } steps[] = {
      {TTYVIEW_SCROLL_THUMBTRACK, 40, 39},  // thumb position p shows line p - 1
      {TTYVIEW_SCROLL_THUMBPOSITION, 1, 0},
      {TTYVIEW_SCROLL_LINEUP, 0, 0},
      {TTYVIEW_SCROLL_LINEDOWN, 0, 1},
      {TTYVIEW_SCROLL_PAGEDOWN, 0, 1 + page},
      {TTYVIEW_SCROLL_PAGEUP, 0, 1},
      {TTYVIEW_SCROLL_ENDSCROLL, 0, 1},
      {TTYVIEW_SCROLL_BOTTOM, 0, 99},
      {TTYVIEW_SCROLL_LINEDOWN, 0, 99},  // never beyond the line count
      {TTYVIEW_SCROLL_THUMBTRACK, 5000, 99},
      {TTYVIEW_SCROLL_TOP, 0, 0},
  };
  for (const auto& s : steps) {
    scroll(TTYVIEW_MSG_VSCROLL, s.code, s.thumb);
    EXPECT_EQ(top_line(), s.top) << "code " << s.code << " thumb " << s.thumb;
    EXPECT_EQ(vertical_pos(), s.top + 1);
    // The caret shows only while the insertion point, on line 99, is in the window.
    bool shown = true;
    plat::caret_place(window(), &shown);
    EXPECT_EQ(shown, s.top + rows_visible() >= 99) << "code " << s.code;
  }
}

TEST_F(Window, HorizontalScrollingStopsAt126Columns) {
  ttyview_printf("%s", std::string(127, '-').c_str());
  ttyview_printf("\n0123456789");
  scroll(TTYVIEW_MSG_HSCROLL, TTYVIEW_SCROLL_THUMBTRACK, 4);
  EXPECT_EQ(row(1), "3456789");
  for (int i = 0; i < 3; ++i) scroll(TTYVIEW_MSG_HSCROLL, TTYVIEW_SCROLL_BOTTOM);
  EXPECT_EQ(horizontal_pos(), 127);
  EXPECT_EQ(row(0), "-");  // column 126 at the left edge
  scroll(TTYVIEW_MSG_HSCROLL, TTYVIEW_SCROLL_PAGEUP);
  EXPECT_EQ(horizontal_pos(), 127 - (plat::client_size(window()).width - 1) / 2);
}

TEST_F(Window, CursorKeysScrollAsTheirTableSays) {
  write_lines(100);
  ttyview_printf("%s", std::string(100, '=').c_str());
  scroll(TTYVIEW_MSG_HSCROLL, TTYVIEW_SCROLL_THUMBTRACK, 10);
  send(TTYVIEW_MSG_KEYDOWN, TTYVIEW_KEY_HOME);
  EXPECT_EQ(top_line(), 0);
  EXPECT_EQ(horizontal_pos(), 1);
  send(TTYVIEW_MSG_KEYDOWN, TTYVIEW_KEY_DOWN);
  send(TTYVIEW_MSG_KEYDOWN, TTYVIEW_KEY_DOWN);
  EXPECT_EQ(top_line(), 2);
  send(TTYVIEW_MSG_KEYDOWN, TTYVIEW_KEY_UP);
  EXPECT_EQ(top_line(), 1);
  send(TTYVIEW_MSG_KEYDOWN, TTYVIEW_KEY_PAGEDOWN);
  EXPECT_EQ(top_line(), rows_visible());
  send(TTYVIEW_MSG_KEYDOWN, TTYVIEW_KEY_PAGEUP);
  EXPECT_EQ(top_line(), 1);
  send(TTYVIEW_MSG_KEYDOWN, TTYVIEW_KEY_RIGHT);
  send(TTYVIEW_MSG_KEYDOWN, TTYVIEW_KEY_RIGHT);
  EXPECT_EQ(row(0), "ne 1");
  send(TTYVIEW_MSG_KEYDOWN, TTYVIEW_KEY_LEFT);
  EXPECT_EQ(row(0), "ine 1");
  send(TTYVIEW_MSG_KEYDOWN, TTYVIEW_KEY_END);
  EXPECT_EQ(horizontal_pos(), 1);
  EXPECT_EQ(row(0), "line 99" + std::string(100, '='));
}

TEST_F(Window, ASecondOpeningIsRefusedAndChangesNothing) {
  ttyview_printf("kept");
  ttyview_window before = ttyview_hwnd();
  EXPECT_EQ(ttyview_init(nullptr, nullptr, 0, 4096), 0);
  EXPECT_EQ(ttyview_hwnd(), before);
  EXPECT_EQ(row(0), "kept");
}

TEST_F(Window, HandlersCanBeReplacedAndTheDefaultStandsForNone) {
  ttyview_handler painter = wmhandler_get(TTYVIEW_MSG_PAINT);
  EXPECT_EQ(wmhandler_set(TTYVIEW_MSG_PAINT, nullptr), painter);
  ttyview_handler fallback = wmhandler_get(TTYVIEW_MSG_PAINT);
  EXPECT_NE(fallback, nullptr);
  EXPECT_NE(fallback, painter);
  ttyview_printf("not painted");
  EXPECT_EQ(row(0), "");

  // A handler that never paints must not make the window ask for paint for ever.
  EXPECT_EQ(wmhandler_set(TTYVIEW_MSG_PAINT, silent_paint), fallback);
  ttyview_printf(" yet");
  EXPECT_EQ(wmhandler_set(TTYVIEW_MSG_PAINT, painter), silent_paint);
  ttyview_setpaint(1);
  ttyview_yield();
  EXPECT_EQ(row(0), "not painted yet");

  EXPECT_EQ(wmhandler_set(TTYVIEW_HANDLERS, silent_paint), nullptr);
  EXPECT_EQ(wmhandler_get(TTYVIEW_HANDLERS), nullptr);
  wmhandler_init();
  EXPECT_EQ(wmhandler_get(TTYVIEW_MSG_PAINT), fallback);
}

TEST_F(Window, PaintingCanBeTurnedOffAndOn) {
  EXPECT_EQ(ttyview_setpaint(0), 1);
  ttyview_printf("later");
  ttyview_yield();
  EXPECT_EQ(row(0), "");
  EXPECT_EQ(ttyview_setpaint(1), 0);
  ttyview_yield();
  EXPECT_EQ(row(0), "later");
}

TEST_F(Window, TitleKeeps127CharactersAndFontsAreTheThreeFixedOnes) {
  ttyview_settitle(std::string(200, 't').c_str());
  EXPECT_EQ(plat::window_title(window()), std::string(127, 't'));
  for (int font : {TTYVIEW_FONT_OEM_FIXED, TTYVIEW_FONT_ANSI_FIXED, TTYVIEW_FONT_SYSTEM_FIXED})
    EXPECT_EQ(ttyview_setfont(font), 1) << font;
  for (int font : {0, 12, 13, 17, -1}) EXPECT_EQ(ttyview_setfont(font), 0) << font;
}

TEST_F(Window, ClosingByTheUserEndsTheProgramAfterTheCloseFunction) {
  EXPECT_EXIT(
      {
        ttyview_onclose([] { std::fputs("close function ran\n", stderr); });
        send(TTYVIEW_MSG_CLOSE, 0);
        std::exit(9);  // not reached
      },
      testing::ExitedWithCode(0), "close function ran");
}

TEST_F(Window, ClosingFromTheProgramKeepsItRunning) {
  static bool closed = false;
  ttyview_onclose([] { closed = true; });
  ttyview_close();
  EXPECT_TRUE(closed);
  EXPECT_EQ(ttyview_hwnd(), nullptr);
  EXPECT_EQ(ttyview_printf("dropped"), 0);
  EXPECT_EQ(ttyview_setpaint(1), 0);
}

TEST(ClosedWindow, ReopeningInTheSameProcessFindsTheClassTaken) {
  ASSERT_EQ(ttyview_init(nullptr, nullptr, 0, 0), 1);
  ttyview_close();
  testing::internal::CaptureStderr();
  EXPECT_EQ(ttyview_init(nullptr, nullptr, 0, 0), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERROR: Could not create class\n");
}
