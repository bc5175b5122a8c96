#pragma once

#include <string>
#include <vector>

#include "platform_window.h"

// What a window is made of, shared by the window layer and the terminal that draws it.
namespace plat {

struct ScrollBar {
  int min = 0, max = 100, pos = 0;
};

struct Caret {
  bool exists = false, visible = false;
  int x = 0, y = 0;
};

struct Window {
  WindowProc proc = nullptr;
  std::string title;
  Rect frame;
  Size client;
  std::vector<char> cells;  // client.width x client.height, row by row
  Rect invalid;             // empty when the window is valid
  bool painting = false;
  bool painted = false;  // begin_paint ran for the paint message being delivered
  Rect clip;             // where text_out may draw while painting
  ScrollBar bars[2];
  Caret caret;
  bool on_terminal = false;

  ScrollBar& bar(Bar which) { return bars[which == Bar::vertical ? 1 : 0]; }
  const ScrollBar& bar(Bar which) const { return bars[which == Bar::vertical ? 1 : 0]; }
  void resize_client(Size size);
};

}  // namespace plat
