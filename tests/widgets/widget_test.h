// The fixture of the widget tests: a fresh window system, a canvas to draw on, debug lines.
#pragma once

#include "gui_test.h"
#include "platform/sys/debug_log.h"

class WidgetTest : public gui_test::GuiTest {
 protected:
  WidgetTest() : canvas(800, 480) {}
  gui_test::Canvas canvas;
  plat::debug_log::LineWaiter lines;
};
