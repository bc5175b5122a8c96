#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform_window.h"
#include "ttyview.h"

// The console, opened off-screen, seen through its window's grid.
class Console : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(ttyview_init(nullptr, nullptr, 0, buffer_size()), 1); }
  virtual int buffer_size() const { return 0; }

  static plat::Window* window() { return reinterpret_cast<plat::Window*>(ttyview_hwnd()); }

  // A row of the client area without its trailing blanks.
  static std::string row(int r) {
    std::string text = plat::client_row(window(), r);
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  }

  static void send(unsigned message, uintptr_t wparam) {
    ttyview_WndProc(ttyview_hwnd(), message, wparam, 0);
  }
  static void type(const std::string& keys) {
    for (unsigned char c : keys) send(TTYVIEW_MSG_CHAR, c);
  }
  static void scroll(unsigned message, unsigned code, unsigned thumb = 0) {
    send(message, code | (thumb << 16));
  }
  static int vertical_pos() { return plat::scroll_pos(window(), plat::Bar::vertical); }
  static int horizontal_pos() { return plat::scroll_pos(window(), plat::Bar::horizontal); }
  static int vertical_max() { return plat::scroll_range(window(), plat::Bar::vertical).right; }
  // Text rows shown: the client height less the horizontal bar.
  static int rows_visible() { return plat::client_size(window()).height - plat::scroll_bar_size; }
};
